#include "shell/tloginform.h"

#include "common/orlixsettings.h"
#include "common/orlixu.h"
#include "common/widgets/promptservice.h"

#include <QComboBox>
#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const QString kUsers = QStringLiteral("Users");
const QString kFirstUser = QStringLiteral("User");
} // namespace

TLoginForm::TLoginForm(TOrlixSettings &settings, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_settings(settings)
{
    setObjectName(QStringLiteral("LoginForm"));
    setWindowTitle(QStringLiteral("Orlix Login"));

    auto *heading = new QLabel(QStringLiteral("Login"), this);
    QFont headingFont = heading->font();
    headingFont.setBold(true);
    headingFont.setPointSizeF(headingFont.pointSizeF() * 1.5);
    heading->setFont(headingFont);
    auto *prompt = new QLabel(QStringLiteral("Enter your name:"), this);
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setEditable(true);
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    prompt->setBuddy(ComboBox1);
    OKButton = new QPushButton(QStringLiteral("&OK"), this);
    OKButton->setDefault(true);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addWidget(prompt);
    layout->addWidget(ComboBox1);
    layout->addWidget(OKButton, 0, Qt::AlignRight);

    connect(OKButton, &QPushButton::clicked, this, &TLoginForm::OKButtonClick);
}

void TLoginForm::showEvent(QShowEvent *event)
{
    if (!m_filled)
        FillUsers();
    QDialog::showEvent(event);
}

void TLoginForm::FillUsers()
{
    m_filled = true;
    ComboBox1->clear();
    QStringList users = m_settings.ReadUsers();
    if (users.isEmpty()) {
        // The first login ever: offer a default user and keep it in the list.
        m_settings.ini().AppendToList(kUsers, kFirstUser);
        if (!m_settings.ini().UpdateFile())
            PromptService::messageDlg(SettingsNotWrittenText(m_settings.ini()), mtError, {mbOK},
                                      this);
        users << kFirstUser;
    }
    ComboBox1->addItems(users);
    const int last = users.indexOf(m_settings.ReadLastUser());
    ComboBox1->setCurrentIndex(last >= 0 ? last : 0);
}

void TLoginForm::OKButtonClick()
{
    const QString name = ComboBox1->currentText();
    // The name becomes a section of the settings file: a "/" or "\" would nest
    // it under another section and an empty one would be the key itself.
    if (!TOrlixSettings::IsValidUserName(name)) {
        PromptService::messageDlg(
            QStringLiteral("\"%1\" is not a valid user name. Enter a name that is not empty "
                           "and holds neither \"/\" nor \"\\\".")
                .arg(name),
            mtError, {mbOK}, this);
        return;
    }
    Orlixu::SetUserName(name);
    // A known user's "Last User" is written when the main window closes.
    if (ComboBox1->findText(name, Qt::MatchFixedString | Qt::MatchCaseSensitive) < 0 &&
        !m_settings.AddUser(name))
        PromptService::messageDlg(SettingsNotWrittenText(m_settings.ini()), mtError, {mbOK}, this);
    accept();
}
