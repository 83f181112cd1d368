#include "shell/toptdlg.h"

#include "common/widgets/captionfit.h"
#include "shell/tmainform.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

TOptDlg::TOptDlg(TMainform *owner) : QDialog(owner), m_owner(owner)
{
    setObjectName(QStringLiteral("OptDlg"));
    setWindowTitle(tr("Start Matlab"));
    auto *layout = new QVBoxLayout(this);
    auto *group = new QGroupBox(tr(" Start Matlab as a "), this);
    auto *groupLayout = new QVBoxLayout(group);
    LocalServerBtn = new QRadioButton(tr("Local Server"), group);
    LocalServerBtn->setChecked(true);
    RemoteServerBtn = new QRadioButton(tr("Remote Server"), group);
    groupLayout->addWidget(LocalServerBtn);
    groupLayout->addWidget(RemoteServerBtn);
    layout->addWidget(group);
    auto *label = new QLabel(tr("Remote Server Name (DCOM)"), this);
    RemoteServerEdit = new QLineEdit(this);
    // Wide enough for a machine's name and the caption.
    RemoteServerEdit->setMinimumWidth(fontMetrics().horizontalAdvance(QLatin1Char('M')) * 24);
    label->setBuddy(RemoteServerEdit);
    layout->addWidget(label);
    layout->addWidget(RemoteServerEdit);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &TOptDlg::OKBtnClick);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    ReserveCaptionWidth(this, layout);
    // A dialog border: the size its contents and its caption need.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TOptDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    (m_owner->bLocalMatlabServer ? LocalServerBtn : RemoteServerBtn)->setChecked(true);
    RemoteServerEdit->setText(m_owner->remoteMatlabServer);
}

void TOptDlg::OKBtnClick()
{
    m_owner->bLocalMatlabServer = LocalServerBtn->isChecked();
    m_owner->remoteMatlabServer = RemoteServerEdit->text();
    accept();
}
