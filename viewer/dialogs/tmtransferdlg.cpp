/*
 * Builds the dialog for exporting frames to MATLAB: four exclusive channel buttons, a frame range,
 * a base array name with its first extension, and a choice of workspace. InitGUI and
 * InitGUIForVideo adapt the dialog before each modal show, either to a document's frames or to its
 * behaviour video. Edit1Change keeps the preview label in step with the name edit and the
 * extension spin box, and SelectedCh reads the channel back. Anything the init functions do not
 * touch keeps its value from the last use.
 */
#include "viewer/dialogs/tmtransferdlg.h"

#include "common/widgets/captionfit.h"
#include "common/widgets/elidedlabel.h"
#include "common/widgets/windowplacement.h"
#include "datafile/tjovfile.h"
#include "viewer/dialogs/dialogsupport.h"
#include "viewer/dialogs/optiondialogs_p.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

MadeAtFirstUse<TMTransferDlg> MTransferDlg;

TMTransferDlg::TMTransferDlg(QWidget *parent) : QDialog(parent)
{
    setFont(DialogFont());
    setWindowTitle(tr("Export Frames to Matlab"));
    auto *layout = new QVBoxLayout(this);
    // The four radio buttons share this one parent, so Qt's auto-exclusivity lets only one of them
    // be checked at a time.
    auto *channels = new QWidget(this); // one exclusive group
    auto *channelLayout = new QVBoxLayout(channels);
    channelLayout->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < 4; ++i) {
        RadioButtons[std::size_t(i)] = new QRadioButton(tr("Imaging Ch %1").arg(i + 1), channels);
        channelLayout->addWidget(RadioButtons[std::size_t(i)]);
    }
    // Channel 1 starts checked, so SelectedCh finds a checked button even before InitGUI runs.
    RadioButtons[0]->setChecked(true);
    layout->addWidget(channels);

    auto *form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight);
    SpinEdit1 = new QSpinBox(this);
    SpinEdit2 = new QSpinBox(this);
    for (QSpinBox *edit : {SpinEdit1, SpinEdit2}) {
        // This wide range only holds until InitGUI or InitGUIForVideo narrows the maximum to a
        // frame count.
        edit->setRange(1, 1000000);
        edit->setValue(1);
    }
    Edit1 = new QLineEdit(QStringLiteral("Frame"), this);
    SpinEdit3 = new QSpinBox(this);
    SpinEdit3->setRange(1, 1000000);
    SpinEdit3->setValue(1);
    Label6 = new ElidedLabel(this); // the name typed
    QFont bold = Label6->font();
    bold.setBold(true);
    Label6->setFont(bold);
    form->addRow(tr("From Frame"), SpinEdit1);
    form->addRow(tr("To Frame"), SpinEdit2);
    form->addRow(tr("Base Frame Name"), Edit1);
    form->addRow(tr("Extension starts at"), SpinEdit3);
    form->addRow(tr("First Frame Name:"), Label6);
    layout->addLayout(form);

    layout->addWidget(new QLabel(tr("Matlab Workspace"), this));
    ListBox1 = new QListWidget(this);
    ListBox1->addItems({QStringLiteral("Default"), QStringLiteral("Global")});
    ListBox1->setCurrentRow(0);
    // The list is kept to the height of its two entries plus its frame and 4 pixels. For example,
    // rows of 16 pixels and a frame of 1 give 16 * 2 + 2 + 4 = 38.
    ListBox1->setMaximumHeight(ListBox1->sizeHintForRow(0) * 2 + 2 * ListBox1->frameWidth() + 4);
    layout->addWidget(ListBox1);

    auto *buttons = OptionDialogs::OKCancelRow(this, BitBtn1, BitBtn2);
    layout->addStretch();
    layout->addLayout(buttons);

    connect(Edit1, &QLineEdit::textChanged, this, &TMTransferDlg::Edit1Change);
    // Both the name and the extension feed the preview, so changing either one updates Label6.
    connect(SpinEdit3, &QSpinBox::valueChanged, this, &TMTransferDlg::Edit1Change);
    // Label6 shows "Frame_1" before anything is typed.
    Edit1Change();
    ResizeForCaption(this, 255, 359);
    // Centred on the screen below the main window at each show.
    KeepCentredInPlacementArea(this, size());
}

void TMTransferDlg::Edit1Change()
{
    // For example, the name "Frame" with extension 3 gives "Frame_3".
    Label6->setText(Edit1->text() + QStringLiteral("_") + QString::number(SpinEdit3->value()));
}

void TMTransferDlg::InitGUI(const TJovFile *afile)
{
    // With no file, the dialog is left exactly as it was.
    if (!afile)
        return;
    // Shows the channel buttons again in case InitGUIForVideo hid them.
    for (QRadioButton *b : RadioButtons)
        b->setVisible(true);
    Edit1->setText(QStringLiteral("Frame"));
    // Called explicitly because setText emits no textChanged when the text is already "Frame".
    Edit1Change();
    const int d = afile->DefaultImagingCh();
    // A default channel outside 0..3 leaves the previously checked button checked.
    if (d >= 0 && d < 4)
        RadioButtons[std::size_t(d)]->setChecked(true);
    // With only one scanning channel, every button is disabled.
    const bool single = afile->ScanningChsCount() == 1;
    for (int c = 0; c < 4; ++c)
        RadioButtons[std::size_t(c)]->setEnabled(!single && afile->GetScanningChsEnabled(c));
    // At least 1, so the maximum never drops below the spin boxes' minimum. A document with 0
    // frames gives a maximum of 1.
    const int frames = std::max(afile->FrameCount(), 1);
    // From Frame keeps its last value, pulled down to the new maximum if it lies above it.
    SpinEdit1->setMaximum(frames);
    SpinEdit2->setMaximum(frames);
    SpinEdit2->setValue(frames);
}

void TMTransferDlg::InitGUIForVideo(const TJovFile *afile)
{
    if (!afile)
        return;
    for (QRadioButton *b : RadioButtons)
        b->setVisible(false);
    Edit1->setText(QStringLiteral("VideoFrame"));
    Edit1Change();
    const int frames = std::max(afile->StreamingVideoFrameCount(), 1);
    // Here the whole range is set, not just the maximum; unlike InitGUI, From Frame is also reset
    // to 1 below.
    for (QSpinBox *edit : {SpinEdit1, SpinEdit2})
        edit->setRange(1, frames);
    SpinEdit1->setValue(1);
    SpinEdit2->setValue(frames);
}

int TMTransferDlg::SelectedCh() const
{
    // Buttons are checked in order 0..3; hidden buttons still count if they are checked.
    for (int c = 0; c < 4; ++c)
        if (RadioButtons[std::size_t(c)]->isChecked())
            return c;
    return 0;
}
