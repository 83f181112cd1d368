#include "shell/tcloudsettingsdlg.h"

#include "common/widgets/elidedlabel.h"
#include "common/widgets/modalscope.h"
#include "common/widgets/promptservice.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

TCloudSettingsDlg::TCloudSettingsDlg(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(tr("Cloud Storage Settings"));
    auto *grid = new QGridLayout(this);
    Label3 = new ElidedLabel(this); // the user's name
    AmazonRadio = new QRadioButton(tr("Amazon S3"), this);
    AmazonRadio->setChecked(true);
    AzureRadio = new QRadioButton(tr("Microsoft Azure"), this);
    Label1 = new QLabel(this);
    Edit1 = new QLineEdit(this);
    Label2 = new QLabel(this);
    Edit2 = new QLineEdit(this);
    // The secret never goes to the clipboard or a drag.
    Edit2->setContextMenuPolicy(Qt::NoContextMenu);
    Edit2->setDragEnabled(false);
    ShowCheck = new QCheckBox(tr("Show"), this);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    grid->addWidget(Label3, 0, 0, 1, 3);
    grid->addWidget(AmazonRadio, 1, 0);
    grid->addWidget(AzureRadio, 1, 1);
    grid->addWidget(Label1, 2, 0);
    grid->addWidget(Edit1, 2, 1, 1, 2);
    grid->addWidget(Label2, 3, 0);
    grid->addWidget(Edit2, 3, 1);
    grid->addWidget(ShowCheck, 3, 2);
    grid->addWidget(buttons, 4, 0, 1, 3);
    grid->setColumnMinimumWidth(1, 260);
    connect(AmazonRadio, &QRadioButton::toggled, this, &TCloudSettingsDlg::updateLabels);
    connect(ShowCheck, &QCheckBox::toggled, this, &TCloudSettingsDlg::updateMasking);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    updateLabels();
    updateMasking();
}

void TCloudSettingsDlg::updateLabels()
{
    const bool amazon = AmazonRadio->isChecked();
    Label1->setText(amazon ? tr("Access Key ID") : tr("Account Name"));
    Label2->setText(amazon ? tr("Secret Access Key") : tr("Account Key"));
}

void TCloudSettingsDlg::updateMasking()
{
    Edit2->setEchoMode(ShowCheck->isChecked() ? QLineEdit::Normal : QLineEdit::Password);
}

void TCloudSettingsDlg::Load(const QString &userName, const QString &serviceName,
                             const QString &accountName, const QString &accountID)
{
    Label3->setText(userName);
    (serviceName == QLatin1String("S3") ? AmazonRadio : AzureRadio)->setChecked(true);
    updateLabels();
    ShowCheck->setChecked(false);
    updateMasking();
    Edit1->setText(accountName);
    Edit2->clear();
    Edit2->setPlaceholderText(accountID.isEmpty() ? QString() : tr("(stored)"));
}

void TCloudSettingsDlg::Apply(QString &serviceName, QString &accountName, QString &accountID) const
{
    serviceName = AmazonRadio->isChecked() ? QStringLiteral("S3") : QStringLiteral("Azure");
    accountName = Edit1->text();
    if (!Edit2->text().isEmpty())
        accountID = Edit2->text();
    else if (Edit1->text().isEmpty())
        accountID.clear();
}

void TCloudSettingsDlg::accept()
{
    // Kept now rather than when the program closes, so that a refusal is told
    // while the user still sees the account.
    if (m_keepSecret && !Edit2->text().isEmpty() && !m_keepSecret(Edit2->text()))
        PromptService::messageDlg(tr("no keyring: the key is kept until Orlix closes"), mtWarning,
                                  {mbOK}, this);
    QDialog::accept();
}

bool TCloudSettingsDlg::Execute(const QString &userName, QString &serviceName,
                                QString &accountName, QString &accountID)
{
    Load(userName, serviceName, accountName, accountID);
    const bool ok = execGuarded(*this) == QDialog::Accepted;
    if (ok)
        Apply(serviceName, accountName, accountID);
    Edit2->clear(); // typed secrets do not stay in the hidden dialog
    return ok;
}
