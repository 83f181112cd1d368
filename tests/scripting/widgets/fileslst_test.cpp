// The recently used scripts: the numbered settings values, the menu's items
// and the order kept across a run of the program.

#include "platform/settings/tregistryinifile.h"
#include "scripting/widgets/fileslst.h"

#include "testsupport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QMenu>

#include <memory>

using Fileslst::TFileList;

namespace {

// Each test gets a fresh scratch folder and ini file. Recent-file items go into menu, and clicked
// gathers the names the item callback resolves.
class RecentScripts : public ::testing::Test
{
protected:
    orlix::test::ScratchDir dir;
    QString ini() const { return dir.file("Orlix.ini"); }
    QMenu menu;
    QStringList clicked;

    QString script(const QString &name)
    {
        const QString path = dir.file(name);
        EXPECT_TRUE(orlix::test::writeFile(path, "x"));
        return path;
    }
    // Entry i is written as key Scripts(i+1) in section "alice". A null string skips its key, and
    // the file is saved once at the end.
    void setValues(const QStringList &values)
    {
        TRegistryIniFile file = TRegistryIniFile::atPath(ini());
        for (int i = 0; i < values.size(); ++i)
            if (!values[i].isNull())
                file.WriteString("alice", QStringLiteral("Scripts%1").arg(i + 1), values[i]);
        file.UpdateFile();
    }
    // Reads keys 1 to 5 with "-" as the default, so "-" in an expectation means the key is absent.
    QStringList values() const
    {
        const TRegistryIniFile file = TRegistryIniFile::atPath(ini());
        QStringList out;
        for (int i = 1; i <= 5; ++i)
            out << file.ReadString("alice", QStringLiteral("Scripts%1").arg(i), "-");
        return out;
    }
    // The callback reads list, so an item may only be triggered after make()'s result is stored
    // there.
    std::unique_ptr<TFileList> make()
    {
        return std::make_unique<TFileList>(TRegistryIniFile::atPath(ini()), "alice", "Scripts",
                                           &menu, [this](QAction *item) {
                                               clicked << list->GetFileName(item);
                                           });
    }
    QStringList captions() const
    {
        QStringList out;
        for (const QAction *a : menu.actions())
            out << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return out;
    }
    std::unique_ptr<TFileList> list;
};

TEST_F(RecentScripts, EmptyValuesAreSkippedAndItemsNumberedFromOne)
{
    menu.addAction("Run");
    // The empty second value is dropped, and three.QSCRPT becomes item 2.
    setValues({"/s/one.QSCRPT", "", "/s/three.QSCRPT"});
    list = make();
    EXPECT_EQ(captions(), (QStringList{"Run", "-", "&1 one.QSCRPT", "&2 three.QSCRPT"}));
    // Index 1 is the second shown item, three.QSCRPT, not the third settings value.
    list->Items()[1]->trigger();
    EXPECT_EQ(clicked, QStringList{"/s/three.QSCRPT"});
    QAction other;
    EXPECT_TRUE(list->GetFileName(&other).isEmpty());
    // At the end values 1 and 2 hold the entries; 3 no longer revives an old entry.
    list.reset();
    EXPECT_EQ(values(), (QStringList{"/s/one.QSCRPT", "/s/three.QSCRPT", "-", "-", "-"}));
    EXPECT_EQ(captions(), QStringList{"Run"});
}

TEST_F(RecentScripts, OpenedFilesGoFirstUnlessListedAndTheListKeepsFive)
{
    QStringList paths;
    // script() writes real files, so each opened path names an existing file.
    for (int i = 1; i <= 6; ++i)
        paths << script(QStringLiteral("s%1.QSCRPT").arg(i));
    setValues(paths.mid(0, 5));
    list = make();
    // The new path goes first, and the fifth old one falls off the end.
    list->OnFileOpened(paths[5]);
    EXPECT_EQ(list->Files(), (QStringList{paths[5], paths[0], paths[1], paths[2], paths[3]}));
    // A file already second stays second, also when named another way.
    list->OnFileOpened(dir.file("./s1.QSCRPT"));
    EXPECT_EQ(list->Files()[1], paths[0]);
    EXPECT_EQ(list->Files().size(), 5);
    // With no items of its own the menu starts with the list's separator, followed by five
    // entries: six captions.
    EXPECT_EQ(captions().first(), "-");
    EXPECT_EQ(captions()[1], "&1 s6.QSCRPT");
    EXPECT_EQ(captions().size(), 6);
}

TEST_F(RecentScripts, PathsCompareExactly)
{
    // Two files whose names differ only in case are two scripts.
    const QString lower = script("a.QSCRPT");
    const QString upper = script("A.QSCRPT");
    list = make();
    list->OnFileOpened(lower);
    list->OnFileOpened(upper);
    // Newest first, and both are kept.
    EXPECT_EQ(list->Files(), (QStringList{upper, lower}));
}

TEST_F(RecentScripts, TwoFilesReadIntoAnEmptyListAreWrittenNewestFirst)
{
    const QString first = script("first.QSCRPT");
    const QString second = script("second & more.QSCRPT");
    list = make();
    // An empty list adds nothing to the menu, not even a separator.
    EXPECT_EQ(captions(), QStringList{});
    list->OnFileOpened(first);
    list->OnFileOpened(second);
    // The "&" of the name shows as it stands.
    EXPECT_EQ(captions(), (QStringList{"-", "&1 second && more.QSCRPT", "&2 first.QSCRPT"}));
    list.reset();
    EXPECT_EQ(values(), (QStringList{second, first, "-", "-", "-"}));
}

// A save that fails says so, and the list is written once the file can be.
TEST_F(RecentScripts, ASaveThatFailsIsReportedAndTriedAgainWhenTheListGoes)
{
    const QString opened = script("opened.QSCRPT");
    list = make();
    list->OnFileOpened(opened);
    // A folder at the ini path makes the write fail.
    ASSERT_TRUE(QDir().mkpath(ini()));
    EXPECT_FALSE(list->Save());
    EXPECT_EQ(list->IniFile().lastError(), "Not a regular file");
    // With the folder gone, the save run when the list is destroyed succeeds.
    ASSERT_TRUE(QDir().rmdir(ini()));
    list.reset();
    EXPECT_EQ(values(), (QStringList{opened, "-", "-", "-", "-"}));
}

TEST_F(RecentScripts, ItemsOfADisabledMenuAreDisabled)
{
    setValues({"/s/one.QSCRPT"});
    menu.setEnabled(false);
    list = make();
    EXPECT_FALSE(list->Items()[0]->isEnabled());
}

} // namespace
