/*
 * Builds the Plot ROI dialog (an ROI index list, a tick box to create an ROI without plotting, and
 * a frame range) and holds the program's one instance behind PlotROIDlg, SetPlotROIDlg and
 * SetPlotROIDlgMaker. The caller fills the list and the range, shows the dialog modally and reads
 * the controls afterwards. CheckBox1Click disables the frame edits while the box is ticked. The
 * dialog has a fixed size and is centred again at each show.
 */
#include "viewer/dialogs/tplotroidlg.h"

#include "common/madeatfirstuse.h"
#include "common/widgets/windowplacement.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {
// The anonymous namespace makes the three functions below the only way to reach this holder.
MadeAtFirstUse<TPlotROIDlg> g_plotROIDlg;
}

// Get makes the dialog through the registered maker on the first call.
TPlotROIDlg *PlotROIDlg()
{
    return g_plotROIDlg.Get();
}

void SetPlotROIDlg(TPlotROIDlg *dialog)
{
    g_plotROIDlg.Set(dialog);
}

void SetPlotROIDlgMaker(std::function<TPlotROIDlg *()> maker)
{
    g_plotROIDlg.SetMaker(std::move(maker));
}

TPlotROIDlg::TPlotROIDlg(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("Plot ROI"));
    setObjectName(QStringLiteral("PlotROIDlg"));
    auto *top = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    grid->addWidget(new QLabel(QStringLiteral("Index of ROI"), this), 0, 0);
    grid->addWidget(ComboBox1, 0, 1);
    CheckBox1 = new QCheckBox(QStringLiteral("Create ROI but do not plot"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    grid->addWidget(CheckBox1, 1, 0, 1, 2);
    SpinEdit1 = new QSpinBox(this);
    SpinEdit1->setObjectName(QStringLiteral("SpinEdit1"));
    SpinEdit2 = new QSpinBox(this);
    SpinEdit2->setObjectName(QStringLiteral("SpinEdit2"));
    // Both frame edits start at 1 with a wide range; the caller sets the actual range.
    for (QSpinBox *s : {SpinEdit1, SpinEdit2}) {
        s->setRange(1, 1000000);
        s->setValue(1);
    }
    grid->addWidget(new QLabel(QStringLiteral("Plot From Frame"), this), 2, 0);
    grid->addWidget(SpinEdit1, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("To Frame"), this), 3, 0);
    grid->addWidget(SpinEdit2, 3, 1);
    // The rows share the designed height instead of leaving it blank below them.
    for (int row = 0; row < grid->rowCount(); ++row)
        grid->setRowStretch(row, 1);
    top->addLayout(grid, 1);
    auto *buttons = new QHBoxLayout;
    OKButton = new QPushButton(QStringLiteral("&OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("&Cancel"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    buttons->addStretch(1);
    buttons->addWidget(OKButton);
    buttons->addWidget(CancelButton);
    top->addLayout(buttons);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // clicked fires only for the user's clicks, not for setChecked, so a caller that ticks the box
    // in code must call CheckBox1Click itself.
    connect(CheckBox1, &QCheckBox::clicked, this, &TPlotROIDlg::CheckBox1Click);
    // 293 x 208 at the design font, more when the desktop's font needs it.
    setFixedSize(QSize(293, 208).expandedTo(sizeHint()));
}

void TPlotROIDlg::showEvent(QShowEvent *event)
{
    // Centring happens before the base show, so the dialog appears directly at its final position.
    CentreInPlacementArea(this);
    QDialog::showEvent(event);
}

void TPlotROIDlg::CheckBox1Click()
{
    // A ticked box disables both frame edits, since no plot is made.
    SpinEdit1->setEnabled(!CheckBox1->isChecked());
    SpinEdit2->setEnabled(!CheckBox1->isChecked());
}
