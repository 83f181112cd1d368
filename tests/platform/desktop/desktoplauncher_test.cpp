// The launcher is found only in PATH's absolute folders, runs in the home
// folder and gets the file by its absolute name, whatever folder the program
// works in and whatever the file is called.

#include "platform/desktop/desktoplauncher.h"

#include "tests/support/testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>

#include <gtest/gtest.h>

using orlix::test::ScopedEnv;
using orlix::test::ScratchDir;

namespace {

bool writeProgram(const QString &path, const QByteArray &script)
{
    return orlix::test::writeFile(path, script) &&
           QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

struct Outcome
{
    bool shown = false;
    QString reason;
};

Outcome open(const QString &path)
{
    Outcome outcome;
    QObject context;
    QEventLoop loop;
    orlix::desktop::openFile(path, &context, std::chrono::milliseconds::zero(),
                             [&](bool shown, const QString &reason) {
                                 outcome = {shown, reason};
                                 loop.quit();
                             });
    loop.exec();
    return outcome;
}

TEST(DesktopLauncher, RunsTheSystemsLauncherAtHomeWithTheAbsoluteName)
{
    ScratchDir work, bin, home;
    // A launcher in the working folder, reached only through a "." in PATH.
    ASSERT_TRUE(writeProgram(work.file("xdg-open"),
                             "#!/bin/sh\n: > '" + work.file("planted-ran").toUtf8() + "'\n"));
    ASSERT_TRUE(
        writeProgram(bin.file("xdg-open"), "#!/bin/sh\n{ pwd; printf '%s\\n' \"$@\"; } > '" +
                                               bin.file("log").toUtf8() + "'\n"));
    ScopedEnv env;
    env.set("HOME", home.path());
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(work.path()));
    struct Row
    {
        const char *path;
        QString bin;
        bool shown;
    } rows[] = {
        {"-n.md", QStringLiteral(".:") + bin.path(), true},
        {"--help", bin.path() + QStringLiteral(":."), true},
        {"-n.md", QStringLiteral("."), false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.bin.toStdString());
        QFile::remove(bin.file("log"));
        env.set("PATH", row.bin);
        const Outcome outcome = open(QString::fromLatin1(row.path));
        EXPECT_EQ(outcome.shown, row.shown) << outcome.reason.toStdString();
        const QStringList log = QString::fromUtf8(orlix::test::readFile(bin.file("log")))
                                    .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        if (row.shown)
            EXPECT_EQ(log, (QStringList{home.path(), work.file(QString::fromLatin1(row.path))}));
        else
            EXPECT_TRUE(outcome.reason.contains(QLatin1String("no launcher")))
                << outcome.reason.toStdString();
        EXPECT_FALSE(QFile::exists(work.file("planted-ran")));
    }
    QDir::setCurrent(before);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
