// The object browser over a bare tree under the offscreen platform: the
// program's own library, library files compiled by widl (the typelib fuzz
// corpus's valid library, and a restricted copy of it), files that are no
// library, "Copy Definition" and the type texts.

#include "common/widgets/promptservice.h"
#include "scripting/widgets/tobjectbrowser.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// The corpus folder comes from a macro set by the build.
const QString Corpus = QStringLiteral(ORLIX_TYPELIB_CORPUS);

// Column-0 texts of the direct children, in tree order.
QStringList childTexts(const QTreeWidgetItem *item)
{
    QStringList texts;
    for (int i = 0; i < item->childCount(); ++i)
        texts << item->child(i)->text(0);
    return texts;
}

// Returns the first child whose text matches exactly, or null, so callers check the result before
// use.
QTreeWidgetItem *child(QTreeWidgetItem *item, const QString &text)
{
    for (int i = 0; i < item->childCount(); ++i)
        if (item->child(i)->text(0) == text)
            return item->child(i);
    return nullptr;
}

// The tree belongs to owner, and the browser fills it. Members are built in declaration order, so
// browser exists before m_spy connects to it. The tests read the message boxes and dialogs that
// prompts records.
class ObjectBrowser : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // No registry: the program's own library is not registered.
        ASSERT_TRUE(dir.isValid());
        // Points the data folder at the empty temporary folder, so no earlier registration is
        // found.
        qputenv("XDG_DATA_HOME", dir.path().toUtf8());
    }

    // EXPECT rather than ASSERT, because gtest's ASSERT only works in functions returning void.
    // Returns the full path for the browser to open.
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }

    QByteArray corpusFile(const QString &name)
    {
        QFile f(Corpus + u'/' + name);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
        return f.readAll();
    }

    // The values the browser signalled for "Copy Definition", oldest first.
    std::vector<bool> signalled() { return std::exchange(m_signalled, {}); }

    QTemporaryDir dir;
    QWidget owner;
    QTreeWidget *tree = new QTreeWidget(&owner);
    TObjectBrowser browser{tree, &owner};
    ScriptedPrompts prompts;

private:
    std::vector<bool> m_signalled;
    QMetaObject::Connection m_spy =
        QObject::connect(&browser, &TObjectBrowser::copyDefinitionEnabledChanged,
                         [this](bool enabled) { m_signalled.push_back(enabled); });
};

// Unregistered, the program's own library still shows (from the running program).
TEST_F(ObjectBrowser, OwnLibraryTree)
{
    browser.LoadOwnTypeLibrary();
    EXPECT_TRUE(prompts.records().empty());
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem *root = tree->topLevelItem(0);
    EXPECT_EQ(root->text(0), "Orlix (Orlix Type Library)");
    EXPECT_TRUE(root->isExpanded());
    EXPECT_EQ(tree->currentItem(), root);
    // Loading selects the root and signals exactly once, with false.
    EXPECT_EQ(signalled(), std::vector<bool>{false});
    EXPECT_EQ(childTexts(root),
              (QStringList{"QELFile (QELFile Object)",
                           "Application : Application Object (Orlix Application Object)",
                           "QELFrame (QELFrame Object)"}));
    // Node data: the type's index in the library, the member's in its interface.
    QTreeWidgetItem *app = root->child(1);
    EXPECT_EQ(app->data(0, Qt::UserRole).toInt(), 4);

    QTreeWidgetItem *workspaces =
        child(app, "Workspaces : Method (The collection of workspace objects)");
    QTreeWidgetItem *files = child(app, "QELFiles : Property Get (Array of opened files)");
    QTreeWidgetItem *open = child(app, "OpenQELFile : Method");
    ASSERT_TRUE(workspaces && files && open);
    EXPECT_EQ(workspaces->data(0, Qt::UserRole).toInt(), 6);
    EXPECT_EQ(childTexts(workspaces),
              (QStringList{"wk :Automation interface", "wkIndex :Integer long (4 byte signed)"}));
    EXPECT_EQ(childTexts(child(app, "Quit : Method (Immediately terminates script)")),
              QStringList());

    QTreeWidgetItem *frame = root->child(2);
    // The put's value parameter has no name and shows as " :" plus its type.
    EXPECT_EQ(
        childTexts(child(frame, "Pixel : Property Put (Get/Set pixel value at coordinates x,y)")),
        (QStringList{"x :Integer long (4 byte signed)", "y :Integer long (4 byte signed)",
                     " :Integer long (4 byte signed)"}));
    // The get lists its result parameter first, before x and y.
    EXPECT_EQ(childTexts(child(frame, "Pixel : Property Get")),
              (QStringList{"pixelVal :Integer long (4 byte signed)",
                           "x :Integer long (4 byte signed)", "y :Integer long (4 byte signed)"}));
    EXPECT_EQ(childTexts(child(frame, "Width : Property Get (The width of the frame)")),
              QStringList{"Value :Integer long (4 byte signed)"});
    EXPECT_EQ(childTexts(child(root->child(0),
                               "ReadFrame : Method (Read frame data of chIndex at frameIndex)")),
              (QStringList{"data :Array of Integer short (2 byte signed)",
                           "chIndex :Integer long (4 byte signed)",
                           "frameIndex :Integer long (4 byte signed)"}));
    EXPECT_EQ(childTexts(open),
              (QStringList{"dataFile :Automation interface", "Filename :String"}));
}

TEST_F(ObjectBrowser, CopyDefinitionTakesTheNameOfClassesAndMembers)
{
    browser.LoadOwnTypeLibrary();
    QTreeWidgetItem *root = tree->topLevelItem(0);
    QTreeWidgetItem *app = root->child(1);
    QTreeWidgetItem *workspaces =
        child(app, "Workspaces : Method (The collection of workspace objects)");
    const struct
    {
        QTreeWidgetItem *node;
        bool enabled;
        QString definition;
    } cases[] = {
        {root, false, {}},
        {app, true, "Application"},
        {workspaces, true, "Workspaces"},
        {workspaces->child(0), false, {}},
    };
    // Drops the signal sent by loading, so each case sees only its own.
    signalled();
    for (const auto &c : cases) {
        tree->setCurrentItem(c.node);
        // Each key release makes the browser report its state once, even when that state is
        // unchanged.
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier);
        QApplication::sendEvent(tree, &release);
        EXPECT_EQ(signalled(), std::vector<bool>{c.enabled}) << c.node->text(0).toStdString();
        EXPECT_EQ(browser.CanCopyDefinition(), c.enabled);
        EXPECT_EQ(browser.Definition(), c.definition);
    }
    // A mouse release on the tree's view says the same.
    tree->setCurrentItem(app);
    // A release on the viewport, not on the tree widget, is what the browser watches for clicks.
    QMouseEvent click(QEvent::MouseButtonRelease, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(tree->viewport(), &click);
    EXPECT_EQ(signalled(), std::vector<bool>{true});
}

// A library compiled by widl, opened by its path: the creatable classes that
// are neither hidden nor controls, their default interfaces' members that
// are neither hidden nor restricted, with parameters and their options.
TEST_F(ObjectBrowser, CompiledLibraryOpenedByPath)
{
    const QString path = writeFile("widgets.tlb", corpusFile("valid_widgets.tlb"));
    EXPECT_TRUE(browser.OpenTypeLibraryFile(path));
    EXPECT_TRUE(prompts.records().empty());
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem *root = tree->topLevelItem(0);
    EXPECT_EQ(root->text(0), "Widgets (Widget Library)");
    EXPECT_TRUE(root->isExpanded());
    EXPECT_EQ(childTexts(root), (QStringList{"Widget (A widget)", "App : Application Object"}));
    QTreeWidgetItem *widget = root->child(0);
    EXPECT_EQ(childTexts(widget),
              (QStringList{"Draw : Method (Draws it)", "Name : Property Get", "Name : Property Put",
                           "Child : Property Put", "Data : Method", "Tint : Method"}));
    // Optional parameters get the suffix " ,Optional" after their type text.
    EXPECT_EQ(childTexts(widget->child(0)),
              (QStringList{"x :Integer long (4 byte signed)", "y :Variant ,Optional",
                           "z :Integer long (4 byte signed) ,Optional"}));
    EXPECT_EQ(childTexts(widget->child(1)), QStringList{"value :String"});
    EXPECT_EQ(childTexts(widget->child(4)),
              (QStringList{"result :Array of Integer short (2 byte signed)",
                           "values :Array of Double (8 byte floating-point)"}));
    EXPECT_EQ(
        childTexts(widget->child(5)),
        (QStringList{"g :Automation interface", "c :Integer long (4 byte signed)", "when :Date"}));
    EXPECT_EQ(childTexts(root->child(1)), QStringList{"Spin : Method"});
    EXPECT_EQ(childTexts(root->child(1)->child(0)), QStringList{"fast :Boolean"});
}

// Files that give no library leave the tree with the library shown before;
// the box names the file without its folder, with the reason when one is known.
TEST_F(ObjectBrowser, FilesThatAreNoLibraryKeepTheTree)
{
    browser.LoadOwnTypeLibrary();
    QByteArray restricted = corpusFile("valid_widgets.tlb");
    restricted[0x1C] = 1; // the library's restricted flag
    const struct
    {
        QString file;
        QByteArray bytes;
        QString message;
    } cases[] = {
        {"notes.tlb", "These are notes, not a library.\n",
         "Cannot open\r\nnotes.tlb\r\nas a valid type library."},
        {"cycle.TLB", corpusFile("impltype_cycle.tlb"),
         "Cannot open\r\ncycle.TLB\r\nas a valid type library.\r\n"
         "The function could not read from the file."},
        {"old.olb", corpusFile("sltg_format.tlb"),
         "Cannot open\r\nold.olb\r\nas a valid type library.\r\n"
         "The type library has an unsupported format."},
        {"restricted.tlb", restricted, {}},
    };
    // Every case must fail, add exactly one error box, and leave the own library's root shown and
    // current.
    for (const auto &c : cases) {
        const QString path = writeFile(c.file, c.bytes);
        const std::size_t before = prompts.records().size();
        EXPECT_FALSE(browser.OpenTypeLibraryFile(path));
        ASSERT_EQ(prompts.records().size(), before + 1);
        const PromptRecord &box = prompts.records().back();
        EXPECT_EQ(box.type, mtError);
        // Unlike the other messages, the restricted case names the full path.
        EXPECT_EQ(box.text, c.message.isEmpty() ? "Cannot display type library\r\n" + path +
                                                      "\r\nAccess is restricted."
                                                : c.message);
        ASSERT_EQ(tree->topLevelItemCount(), 1);
        EXPECT_EQ(tree->topLevelItem(0)->text(0), "Orlix (Orlix Type Library)");
        EXPECT_EQ(tree->currentItem(), tree->topLevelItem(0));
    }
}

TEST_F(ObjectBrowser, OpenDialogAsksForTypeAndObjectLibraries)
{
    const QString path = writeFile("widgets.tlb", corpusFile("valid_widgets.tlb"));
    // A cancelled dialog loads nothing. The second call is answered with the file, and both
    // dialogs are recorded.
    prompts.cancel();
    browser.OpenTypeLibrary();
    EXPECT_EQ(tree->topLevelItemCount(), 0);
    prompts.answerFile(path);
    browser.OpenTypeLibrary();
    ASSERT_EQ(prompts.records().size(), 2u);
    const PromptRecord &dialog = prompts.records().back();
    EXPECT_EQ(dialog.kind, PromptKind::OpenFile);
    EXPECT_EQ(dialog.caption, "Open Type Library");
    EXPECT_EQ(dialog.text, "Type Library files (*.TLB);;Object Library files (*.OLB)");
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), "Widgets (Widget Library)");
}

// Numbers without a text give " :", and an array of such an element gives "Array of " with nothing
// after it. 0x2000 is the VT_ARRAY bit.
TEST(ObjectBrowserTypeText, VariantTypeNumbers)
{
    const struct
    {
        unsigned vt;
        const char *text;
    } cases[] = {
        {0, " :Empty"},
        {2, " :Integer short (2 byte signed)"},
        {9, " :Automation interface"},
        {13, " :Interface"},
        {14, " :"},
        {15, " :"},
        {21, " :64-bit Integer(8 byte unsigned)"},
        {26, " :Object or Pointer to Return Value"},
        {31, " :Wide String"},
        {32, " :"},
        {0x2000 | 8, " :Array of String"},
        {0x2000 | 12, " :Array of Variant"},
        {0x2000 | 40, " :Array of "},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TObjectBrowser::VT_To_String(c.vt), c.text) << c.vt;
}

} // namespace
