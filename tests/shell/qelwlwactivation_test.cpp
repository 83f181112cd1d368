// The program's start makes the blog bridge installed beside it startable by
// the bus: its activation file is written when missing or naming another
// program, and left alone otherwise.

#include "platform/combus/busserver.h"
#include "shell/qelwlw.h"

#include "testsupport.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace orlix::test;

namespace {

class BridgeActivation : public ::testing::Test
{
protected:
    void SetUp() override
    {
        env.set("XDG_DATA_HOME", dir.file("data"));
        env.set("XDG_DATA_DIRS", dir.file("shared"));
        // No bus to ask: only the files are looked at.
        env.unset("DBUS_SESSION_BUS_ADDRESS");
        ASSERT_TRUE(writeFile(dir.file("bin/qelwlw"), "#!/bin/sh\n"));
        QFile(dir.file("bin/qelwlw"))
            .setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        bridge = QFileInfo(dir.file("bin/qelwlw")).canonicalFilePath();
        expected = orlix::combus::activationFileText("qelwlw.qelwlw", bridge).toUtf8();
    }
    QString userFile() const { return dir.file("data/dbus-1/services/qelwlw.qelwlw.service"); }

    ScratchDir dir;
    ScopedEnv env;
    QString bridge;
    QByteArray expected;
};

TEST_F(BridgeActivation, WrittenWhenMissingOrDifferentAndOtherwiseLeftAlone)
{
    QString error;
    ASSERT_TRUE(RefreshQELWLWActivation(dir.file("bin"), &error)) << error.toStdString();
    EXPECT_EQ(readFile(userFile()), expected);
    EXPECT_TRUE(expected.contains("Exec=\"" + bridge.toUtf8() + "\" -Embedding\n"));

    // The same file is not written again.
    const QDateTime old = QDateTime::currentDateTime().addDays(-1);
    {
        QFile f(userFile());
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(old, QFileDevice::FileModificationTime));
    }
    ASSERT_TRUE(RefreshQELWLWActivation(dir.file("bin")));
    EXPECT_EQ(QFileInfo(userFile()).lastModified(), old);

    // A file naming another program (an older installation) is replaced.
    ASSERT_TRUE(writeFile(userFile(), orlix::combus::activationFileText(
                                          "qelwlw.qelwlw", "/opt/old/qelwlw")
                                          .toUtf8()));
    ASSERT_TRUE(RefreshQELWLWActivation(dir.file("bin")));
    EXPECT_EQ(readFile(userFile()), expected);
}

TEST_F(BridgeActivation, NothingWithoutABridgeOrWhenASharedFolderHasIt)
{
    // No bridge beside the program, or one that cannot run: nothing is written.
    ASSERT_TRUE(RefreshQELWLWActivation(dir.file("elsewhere")));
    QFile(dir.file("bin/qelwlw")).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    ASSERT_TRUE(RefreshQELWLWActivation(dir.file("bin")));
    EXPECT_FALSE(QFile::exists(userFile()));
    QFile(dir.file("bin/qelwlw"))
        .setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // Registered for every user already: the user needs no file of their own.
    ASSERT_TRUE(writeFile(dir.file("shared/dbus-1/services/qelwlw.qelwlw.service"), expected));
    ASSERT_TRUE(RefreshQELWLWActivation(dir.file("bin")));
    EXPECT_FALSE(QFile::exists(userFile()));
}

TEST_F(BridgeActivation, AFolderThatCannotBeMadeIsReported)
{
    ASSERT_TRUE(writeFile(dir.file("plain"), "x"));
    env.set("XDG_DATA_HOME", dir.file("plain/data"));
    QString error;
    EXPECT_FALSE(RefreshQELWLWActivation(dir.file("bin"), &error));
    EXPECT_TRUE(error.contains("cannot be made")) << error.toStdString();
}

} // namespace
