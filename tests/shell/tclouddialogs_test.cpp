// The preferences, the cloud settings and the About box.
#include "common/orlixu.h"
#include "datafile/zq_ippi.h"
#include "shell/tfilemngr.h"
#include "shell/tmainform.h"
#include "shellfixture.h"
#include "shell/taboutform.h"
#include "shell/tcloudsettingsdlg.h"
#include "shell/tprefdlg.h"
#include "common/widgets/promptservice.h"
#include "platform/secrets/tmemorysecretstore.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QTimer>

namespace {

// Answers the next modal dialog: accept or reject once it shows.
void answerNextDialog(QDialog &dialog, bool accept, const std::function<void()> &before = {})
{
    QTimer::singleShot(0, &dialog, [&dialog, accept, before] {
        if (before)
            before();
        accept ? dialog.accept() : dialog.reject();
    });
}

TEST(PrefDlg, OkCopiesBackCancelKeeps)
{
    TPrefDlg dialog;
    bool tiff = true, motion = false;
    answerNextDialog(dialog, false, [&] { dialog.VerboseTIFFCheck->setChecked(false); });
    EXPECT_FALSE(dialog.Execute(tiff, motion));
    EXPECT_TRUE(tiff);
    answerNextDialog(dialog, true, [&] {
        EXPECT_TRUE(dialog.VerboseTIFFCheck->isChecked()); // each showing starts from the fields
        dialog.VerboseTIFFCheck->setChecked(false);
        dialog.VerboseMotionCheck->setChecked(true);
    });
    EXPECT_TRUE(dialog.Execute(tiff, motion));
    EXPECT_FALSE(tiff);
    EXPECT_TRUE(motion);
}

// The exports read the preference from the program, which follows the dialog.
TEST_F(ShellTest, PreferencesReachTheTIFFExports)
{
    TMainform form;
    const bool before = form.bVerboseTIFF;
    answerNextDialog(*form.PrefDlg(), true, [&] { form.PrefDlg()->VerboseTIFFCheck->setChecked(!before); });
    form.PreferencesClick();
    EXPECT_EQ(form.bVerboseTIFF, !before);
    EXPECT_EQ(Orlixu::VerboseTIFF(), !before);
    answerNextDialog(*form.PrefDlg(), false, [&] { form.PrefDlg()->VerboseTIFFCheck->setChecked(before); });
    form.PreferencesClick();
    EXPECT_EQ(Orlixu::VerboseTIFF(), !before);
}

TEST(CloudSettingsDlg, ServiceChoosesTheLabels)
{
    TCloudSettingsDlg dialog;
    dialog.Load(QStringLiteral("ann"), QStringLiteral("Azure"), QStringLiteral("acct"), {});
    EXPECT_TRUE(dialog.AzureRadio->isChecked());
    EXPECT_EQ(dialog.Label1->text(), QStringLiteral("Account Name"));
    EXPECT_EQ(dialog.Label2->text(), QStringLiteral("Account Key"));
    EXPECT_EQ(dialog.Label3->text(), QStringLiteral("ann"));
    dialog.AmazonRadio->setChecked(true);
    EXPECT_EQ(dialog.Label1->text(), QStringLiteral("Access Key ID"));
    EXPECT_EQ(dialog.Label2->text(), QStringLiteral("Secret Access Key"));
}

// The stored secret never reaches the box; OK keeps it unless a new one was
// typed; emptying both boxes forgets it.
TEST(CloudSettingsDlg, StoredSecretIsNeverShown)
{
    const QString stored = QStringLiteral("s3cr3t-stored");
    const struct
    {
        const char *name;
        const char *typedName;
        const char *typedSecret;
        const char *expectedSecret;
    } cases[] = {
        {"nothing typed keeps it", "AKID", "", "s3cr3t-stored"},
        {"a new secret replaces it", "AKID", "new-one", "new-one"},
        {"both emptied forget it", "", "", ""},
    };
    for (const auto &c : cases) {
        TCloudSettingsDlg dialog;
        dialog.Load(QStringLiteral("ann"), QStringLiteral("S3"), QStringLiteral("AKID"), stored);
        EXPECT_TRUE(dialog.Edit2->text().isEmpty()) << c.name;
        EXPECT_EQ(dialog.Edit2->placeholderText(), QStringLiteral("(stored)"));
        EXPECT_EQ(dialog.Edit2->echoMode(), QLineEdit::Password);
        dialog.ShowCheck->setChecked(true);
        EXPECT_EQ(dialog.Edit2->echoMode(), QLineEdit::Normal);
        EXPECT_FALSE(dialog.Edit2->displayText().contains(stored));
        dialog.Edit1->setText(QLatin1String(c.typedName));
        dialog.Edit2->setText(QLatin1String(c.typedSecret));
        QString service, name, secret = stored;
        dialog.Apply(service, name, secret);
        EXPECT_EQ(service, QStringLiteral("S3"));
        EXPECT_EQ(secret, QLatin1String(c.expectedSecret)) << c.name;
    }
}

TEST(CloudSettingsDlg, CancelChangesNothingAndForgetsTyping)
{
    TCloudSettingsDlg dialog;
    QString service = QStringLiteral("S3"), name = QStringLiteral("AKID"), secret;
    answerNextDialog(dialog, false, [&] {
        dialog.AzureRadio->setChecked(true);
        dialog.Edit1->setText(QStringLiteral("other"));
        dialog.Edit2->setText(QStringLiteral("typed"));
    });
    EXPECT_FALSE(dialog.Execute(QStringLiteral("ann"), service, name, secret));
    EXPECT_EQ(service, QStringLiteral("S3"));
    EXPECT_EQ(name, QStringLiteral("AKID"));
    EXPECT_TRUE(secret.isEmpty());
    EXPECT_TRUE(dialog.Edit2->text().isEmpty());
}

TEST(AboutForm, VersionLines)
{
    TAboutForm about;
    EXPECT_EQ(about.windowTitle(), QStringLiteral("About Orlix"));
    EXPECT_TRUE(about.Label3->text().contains(QRegularExpression(QStringLiteral("^Version \\d+\\.\\d+\\.\\d+\\.\\d+$"))))
        << about.Label3->text().toStdString();
    EXPECT_EQ(about.Label7->text(), QStringLiteral("64-bit version"));
    EXPECT_EQ(about.Label8->text(), ippiLibraryVersionText());
    EXPECT_FALSE(about.Label8->text().isEmpty());
}

// "No border icons": a title and a single border, nothing to minimise,
// maximise or resize.
TEST(AboutForm, HasNoBorderIconsAndASingleBorder)
{
    TAboutForm about;
    about.show();
    QApplication::processEvents();
    const Qt::WindowFlags flags = about.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
    for (const Qt::WindowType icon : {Qt::WindowMinimizeButtonHint, Qt::WindowMaximizeButtonHint,
                                      Qt::WindowCloseButtonHint, Qt::WindowSystemMenuHint})
        EXPECT_FALSE(flags.testFlag(icon)) << icon;
    EXPECT_EQ(about.minimumSize(), about.maximumSize());
}

// Under a real display (ORLIX_SCREENSHOT_DIR set), a picture of the three dialogs.
TEST(ShellDialogs, Screenshot)
{
    const QByteArray dir = qgetenv("ORLIX_SCREENSHOT_DIR");
    if (dir.isEmpty() || QGuiApplication::platformName() == QLatin1String("offscreen"))
        GTEST_SKIP() << "no display asked for";
    QWidget owner; // the main window, as in the program
    owner.resize(10, 10);
    owner.show();
    TPrefDlg pref(&owner);
    TCloudSettingsDlg cloud(&owner);
    cloud.Load(QStringLiteral("User"), QStringLiteral("S3"), QStringLiteral("AKIDEXAMPLE"), QStringLiteral("stored"));
    TAboutForm about(&owner);
    pref.move(20, 20);
    cloud.move(20, 250);
    about.move(500, 20);
    for (QDialog *d : {static_cast<QDialog *>(&pref), static_cast<QDialog *>(&cloud), static_cast<QDialog *>(&about)})
        d->show();
    QTest::qWait(1500);
    EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromUtf8(dir) + QStringLiteral("/shelldialogs.png")));
}

class CloudSettingsThroughMainform : public ShellTest
{
};

// The secret typed into the settings reaches the keyring when OK is pressed
// (and again when the main window closes), never the settings file.
TEST_F(CloudSettingsThroughMainform, SecretGoesToTheStoreOnly)
{
    auto form = std::make_unique<TMainform>(m_secrets);
    ScriptedPrompts prompts;
    answerNextDialog(*form->CloudSettingsDlg(), true, [&] {
        form->CloudSettingsDlg()->AzureRadio->setChecked(true);
        form->CloudSettingsDlg()->Edit1->setText(QStringLiteral("labaccount"));
        form->CloudSettingsDlg()->Edit2->setText(QStringLiteral("dG9wc2VjcmV0"));
    });
    form->CustomItem10Click();
    EXPECT_EQ(form->cloudServiceName, QStringLiteral("Azure"));
    EXPECT_EQ(form->cloudAccountID, QStringLiteral("dG9wc2VjcmV0"));
    EXPECT_EQ(m_secrets.ReadSecret(QStringLiteral("Cloud Account ID")), QStringLiteral("dG9wc2VjcmV0"));
    EXPECT_TRUE(prompts.records().empty()); // a keyring took it: nothing to say
    form->close();
    const QByteArray ini = iniText();
    EXPECT_TRUE(ini.contains("labaccount"));
    EXPECT_FALSE(ini.contains("dG9wc2VjcmV0"));
    EXPECT_EQ(m_secrets.ReadSecret(QStringLiteral("Cloud Account ID")).value_or(QString()),
              QStringLiteral("dG9wc2VjcmV0"));
}

// A desktop without a keyring, as the keyring store behaves then: what is
// written lasts only for the session. It counts how often it is asked for a key.
class NoKeyring final : public TSecretStore
{
public:
    int reads = 0;
    std::optional<QString> ReadSecret(const QString &key) override
    {
        ++reads;
        return m_session.ReadSecret(key);
    }
    bool WriteSecret(const QString &key, const QString &secret) override { return m_session.WriteSecret(key, secret); }
    bool DeleteSecret(const QString &key) override { return m_session.DeleteSecret(key); }
    bool isSessionOnly() const override { return true; }

private:
    TMemorySecretStore m_session;
};

// Without a keyring, OK says so while the dialog is up; the key serves the
// session (the account fields, the store) and never reaches the settings file.
TEST_F(CloudSettingsThroughMainform, WithoutAKeyringTheKeyLastsForTheSession)
{
    NoKeyring keyring;
    auto form = std::make_unique<TMainform>(keyring);
    ScriptedPrompts prompts;
    bool dialogUp = false;
    prompts.whileShown([&](const PromptRecord &) { dialogUp = form->CloudSettingsDlg()->isVisible(); });
    answerNextDialog(*form->CloudSettingsDlg(), true, [&] {
        form->CloudSettingsDlg()->AmazonRadio->setChecked(true);
        form->CloudSettingsDlg()->Edit1->setText(QStringLiteral("AKIDEXAMPLE"));
        form->CloudSettingsDlg()->Edit2->setText(QStringLiteral("wJalrXUtnFEMIK7MDENG"));
    });
    form->CustomItem10Click();
    ASSERT_EQ(prompts.records().size(), 1u);
    EXPECT_EQ(prompts.records()[0].text, QStringLiteral("no keyring: the key is kept until Orlix closes"));
    EXPECT_TRUE(dialogUp);
    EXPECT_EQ(form->cloudAccountName, QStringLiteral("AKIDEXAMPLE"));
    EXPECT_EQ(form->cloudAccountID, QStringLiteral("wJalrXUtnFEMIK7MDENG"));
    EXPECT_EQ(keyring.ReadSecret(QStringLiteral("Cloud Account ID")), QStringLiteral("wJalrXUtnFEMIK7MDENG"));

    // Shown again, the key stands as stored; OK without a new one says nothing.
    answerNextDialog(*form->CloudSettingsDlg(), true, [&] {
        EXPECT_EQ(form->CloudSettingsDlg()->Edit2->placeholderText(), QStringLiteral("(stored)"));
    });
    form->CustomItem10Click();
    EXPECT_EQ(prompts.records().size(), 1u);
    EXPECT_EQ(form->cloudAccountID, QStringLiteral("wJalrXUtnFEMIK7MDENG"));
    form->close();
    const QByteArray ini = iniText();
    EXPECT_TRUE(ini.contains("AKIDEXAMPLE"));
    EXPECT_FALSE(ini.contains("wJalrXUtnFEMIK7MDENG"));
}

// "Download" with an incomplete account asks for it; cancelled, it stops
// without opening the browser.
TEST_F(CloudSettingsThroughMainform, DownloadStopsWhenTheSettingsAreCancelled)
{
    auto form = std::make_unique<TMainform>(m_secrets);
    form->cloudAccountName.clear();
    form->cloudAccountID = QString();
    TFileMngr mngr;
    mngr.SetMainform(form.get());
    int dialogsShown = 0;
    std::function<void()> closeModal = [&] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            ++dialogsShown;
            if (auto *d = qobject_cast<QDialog *>(modal))
                d->reject();
        }
    };
    QTimer::singleShot(100, closeModal);
    QTimer::singleShot(1500, closeModal); // would close a browser opened by mistake
    mngr.TeSpeedButton5Click();
    QTest::qWait(1700);
    EXPECT_EQ(dialogsShown, 1);
    EXPECT_TRUE(form->cloudAccountName.isEmpty());
}

// The keyring is asked for the account key at the key's first use, once, not
// while the main window is made; closing keeps the stored key whether or not
// it was used.
TEST_F(CloudSettingsThroughMainform, TheKeyIsReadAtItsFirstUse)
{
    const QString key = QStringLiteral("Cloud Account ID");
    for (const bool used : {false, true}) {
        NoKeyring keyring;
        keyring.WriteSecret(key, QStringLiteral("stored-key"));
        auto form = std::make_unique<TMainform>(keyring);
        EXPECT_EQ(keyring.reads, 0) << used;
        if (used) {
            EXPECT_EQ(form->CloudAccountID(), QStringLiteral("stored-key"));
            EXPECT_EQ(form->CloudAccountID(), QStringLiteral("stored-key"));
            EXPECT_EQ(keyring.reads, 1);
        }
        form->close();
        EXPECT_EQ(keyring.ReadSecret(key), QStringLiteral("stored-key")) << used;
        EXPECT_FALSE(iniText().contains("stored-key")) << used;
    }
}

} // namespace
