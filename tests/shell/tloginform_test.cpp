/*
 * Tests the login dialog against a settings file the fixture writes. On its first show the combo
 * box fills from the [Users] section and selects "Last User", or the first entry when that name is
 * not listed. OK accepts a name: a known one changes nothing on disk, while a new one is stored as
 * the next numbered value and as the last user. Each test builds its own TOrlixSettings over the
 * fixture's secrets before the form, then shows it before touching the combo box.
 */
#include "common/orlixsettings.h"
#include "common/widgets/promptservice.h"
#include "shell/tloginform.h"

#include "shellfixture.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

namespace {

class LoginTest : public ShellTest
{
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        // "%20" is the escaped space in the key read back as "Last User". This gives every test
        // three users with Bob last; tests needing other contents rewrite or remove the file.
        writeIni("[Users]\n1=Ann\n2=Bob\n3=Cy\nLast%20User=Bob\n");
    }
    // Shows the login (its first show fills the list), types name and presses OK.
    bool login(const QString &name)
    {
        TOrlixSettings settings(QString{}, m_secrets);
        TLoginForm form(settings);
        form.show();
        form.ComboBox1->setEditText(name);
        form.OKButton->click();
        // A refused name leaves the dialog's result at Rejected, so this returns false.
        return form.result() == QDialog::Accepted;
    }
};

TEST_F(LoginTest, ShowsTheWindowAndTheStoredUsersWithTheLastOneSelected)
{
    TOrlixSettings settings(QString{}, m_secrets);
    TLoginForm form(settings);
    form.show();
    EXPECT_EQ(form.windowTitle(), "Orlix Login");
    EXPECT_TRUE(form.windowFlags() & Qt::FramelessWindowHint);
    QStringList labels;
    for (const QLabel *l : form.findChildren<QLabel *>())
        labels << l->text();
    EXPECT_EQ(labels, (QStringList{"Login", "Enter your name:"}));
    EXPECT_EQ(form.OKButton->text(), "&OK");
    QStringList items;
    for (int i = 0; i < form.ComboBox1->count(); ++i)
        items << form.ComboBox1->itemText(i);
    EXPECT_EQ(items, (QStringList{"Ann", "Bob", "Cy"}));
    EXPECT_EQ(form.ComboBox1->currentText(), "Bob");
}

TEST_F(LoginTest, FirstLoginEverOffersUser)
{
    // With no file at all the form seeds a single "User" as value 1 and selects it.
    ASSERT_TRUE(QFile::remove(iniPath()));
    TOrlixSettings settings(QString{}, m_secrets);
    TLoginForm form(settings);
    form.show();
    ASSERT_EQ(form.ComboBox1->count(), 1);
    EXPECT_EQ(form.ComboBox1->currentText(), "User");
    EXPECT_EQ(ini().ReadString("Users", "1", ""), "User");
}

TEST_F(LoginTest, ALastUserNotInTheListSelectsTheFirst)
{
    writeIni("[Users]\n1=Ann\n2=Bob\nLast%20User=Gone\n");
    TOrlixSettings settings(QString{}, m_secrets);
    TLoginForm form(settings);
    form.show();
    EXPECT_EQ(form.ComboBox1->currentText(), "Ann");
}

TEST_F(LoginTest, AKnownUserIsChosenWithoutWriting)
{
    // Comparing the whole file's bytes shows that picking Cy does not even rewrite Last User,
    // which stays Bob.
    const QByteArray before = iniText();
    EXPECT_TRUE(login("Cy"));
    EXPECT_EQ(Orlixu::UserName(), "Cy");
    EXPECT_EQ(iniText(), before);
}

TEST_F(LoginTest, ANewUserIsStoredAsTheNextValueAndTheLastUser)
{
    EXPECT_TRUE(login("Dee"));
    EXPECT_EQ(Orlixu::UserName(), "Dee");
    // Three users are stored, so Dee takes key 4.
    EXPECT_EQ(ini().ReadString("Users", "4", ""), "Dee");
    EXPECT_EQ(ini().ReadString("Users", "Last User", ""), "Dee");
}

// Two instances of the program on one home, both at their login: each new
// name is kept, the first login's "User" once, whichever logs in first.
TEST_F(LoginTest, NewUsersOfTwoInstancesAtOnceAreAllKept)
{
    for (const bool firstEver : {false, true}) {
        SCOPED_TRACE(firstEver ? "first login ever" : "users stored");
        if (firstEver)
            ASSERT_TRUE(QFile::remove(iniPath()));
        const QStringList before = firstEver ? QStringList{"User"} : QStringList{"Ann", "Bob", "Cy"};
        // Both settings objects exist before either login, so Eve's save must keep Dee, giving
        // Ann, Bob, Cy, Dee, Eve.
        TOrlixSettings one(QString{}, m_secrets), two(QString{}, m_secrets);
        TLoginForm first(one), second(two);
        first.show();
        first.ComboBox1->setEditText("Dee");
        first.OKButton->click();
        second.show();
        second.ComboBox1->setEditText("Eve");
        second.OKButton->click();
        EXPECT_EQ(TOrlixSettings(QString{}, m_secrets).ReadUsers(),
                  before + QStringList({"Dee", "Eve"}));
        EXPECT_EQ(ini().ReadString("Users", "Last User", ""), "Eve");
    }
}

TEST_F(LoginTest, InvalidNamesAreRefusedWithAMessage)
{
    const QByteArray before = iniText();
    for (const QString &name : {QString("a/b"), QString(""), QString("a\\b")}) {
        SCOPED_TRACE(name.toStdString());
        // A fresh recorder per name, so each name must yield exactly one error box.
        ScriptedPrompts prompts;
        EXPECT_FALSE(login(name));
        ASSERT_EQ(prompts.records().size(), 1u);
        EXPECT_EQ(prompts.records()[0].type, mtError);
        EXPECT_TRUE(prompts.records()[0].text.contains("not a valid user name"));
        EXPECT_EQ(Orlixu::UserName(), "");
        EXPECT_EQ(iniText(), before);
    }
}

} // namespace
