// The lab notebook (offscreen): its set-up by a first log entry, entries kept
// as text, pictures written as QXN files, the close step's post, the
// formatting commands, and the program's close keeping the entry as a draft.

#include "shell/tlabnotebook.h"

#include "common/bmpfile.h"
#include "common/errors.h"
#include "common/labnotebook.h"
#include "common/orlixu.h"
#include "common/widgets/promptservice.h"
#include "shell/tshellwindows.h"

#include "shellfixture.h"
#include "tests/viewer/scope/scopefixture.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>
#include <QUrl>

#include <stdexcept>

#include <unistd.h>

namespace {

// One call to BlogThisSnippet, with its arguments kept for checks.
struct PostRecord
{
    QString title, url, comment, snippet;
    std::uint16_t preserveImages = 0;
};

// A bridge that records what it is given and answers result.
class RecordingBridge : public IQELWLW
{
public:
    // Holds posts by reference, so the vector must outlive every bridge; the fixture's m_posts
    // does.
    RecordingBridge(std::vector<PostRecord> &posts, HRESULT result) : m_posts(posts), m_result(result) {}
    HRESULT BlogThisSnippet(const QString &Title, const QString &Url, const QString &Comment,
                            const QString &SnippetContents, std::uint16_t PreserveImages,
                            QString *error) override
    {
        // Records the call before looking at the result, so failing calls are recorded too.
        m_posts.push_back({Title, Url, Comment, SnippetContents, PreserveImages});
        // The error text is filled only when a failure is configured and the caller passed a
        // pointer. AFailedPostReachesTheCloseStep looks for this text in the exception message.
        if (FAILED(m_result) && error)
            *error = QStringLiteral("disk on fire");
        return m_result;
    }

private:
    std::vector<PostRecord> &m_posts;
    HRESULT m_result;
};

class LabNotebookTest : public ShellTest
{
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        // "tester" is the ini section where UpdateBlog stores the Blog URL, which the post test
        // reads back.
        Orlixu::SetUserName(QStringLiteral("tester"));
        // Starts with no blog address, so the address field shows its placeholder.
        Orlixu::SetBlogURL({});
        // Picture files (QXN*.tmp) are created in this data folder.
        Orlixu::SetDataDirectory(m_dir.file("data"));
        QDir().mkpath(m_dir.file("data"));
        useBridge(S_OK);
    }
    void TearDown() override
    {
        // An empty creator selects the real bridge again, so no recording bridge that points at
        // this fixture's m_posts survives the test.
        SetQELWLWCreator({});
        ShellTest::TearDown();
    }
    void useBridge(HRESULT result)
    {
        // Each bridge made gets m_posts and the result. The lambda captures this, which is why
        // TearDown replaces it.
        SetQELWLWCreator([this, result] { return std::make_unique<RecordingBridge>(m_posts, result); });
    }
    static QStringList blockTexts(const QTextDocument &doc)
    {
        QStringList out;
        // One string per paragraph. A line break inside a paragraph (QChar::LineSeparator) stays
        // within that block's text.
        for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
            out << b.text();
        return out;
    }
    QStringList pictureFiles() const
    {
        // Lists only the picture files in the data folder, not other files there.
        return QDir(m_dir.file("data")).entryList({QStringLiteral("QXN*.tmp")}, QDir::Files);
    }
    static QImage picture(QColor colour)
    {
        // A 5 x 3 picture, whose size the identify checks read back.
        QImage image(5, 3, QImage::Format_RGB32);
        image.fill(colour);
        return image;
    }

    std::vector<PostRecord> m_posts;
};

// The entry heading: two-digit day, a month word, four-digit year and a time to the second.
const QRegularExpression kHeading(QStringLiteral("^\\d\\d \\S+ \\d{4} \\d\\d:\\d\\d:\\d\\d$"));

} // namespace

TEST_F(LabNotebookTest, AFirstLogEntrySetsUpThePageHiddenAndKeepsItsText)
{
    TLabNotebook notebook;
    // The constructor writes the start line into Memo1, but builds no page document until the
    // first entry.
    EXPECT_TRUE(notebook.Memo1->toPlainText().startsWith(QStringLiteral("Orlix started at ")));
    EXPECT_EQ(notebook.Edit1->text(), QStringLiteral("<Enter blog URL>"));
    EXPECT_EQ(notebook.doc, nullptr);

    // Markup characters test that the entry is escaped as text.
    notebook.LogEntrySimple(QStringLiteral("<b>&x"));
    // The first log entry builds the page but leaves the window hidden.
    EXPECT_FALSE(notebook.isVisible());
    EXPECT_TRUE(notebook.fbLabBookStarted);
    ASSERT_NE(notebook.doc, nullptr);
    EXPECT_TRUE(notebook.bLiveWriter);
    const QStringList blocks = blockTexts(*notebook.doc);
    // Two blocks: the time heading, then the entry.
    ASSERT_EQ(blocks.size(), 2);
    EXPECT_TRUE(kHeading.match(blocks[0]).hasMatch()) << blocks[0].toStdString();
    // The entry is text, not markup.
    EXPECT_EQ(blocks[1], QStringLiteral("<b>&x"));
    EXPECT_TRUE(notebook.BodyHtml().contains(QStringLiteral("&lt;b&gt;&amp;x")));
    // initialStr does not hold the escaped entry.
    EXPECT_FALSE(notebook.initialStr.contains(QStringLiteral("&lt;b&gt;")));

    // Showing it later does not start a second entry.
    notebook.show();
    EXPECT_EQ(blockTexts(*notebook.doc), blocks);
}

TEST_F(LabNotebookTest, PicturesBecomeQxnFilesAtTheCaret)
{
    TLabNotebook notebook;
    // Each picture shows the notebook, marks it dirty and writes one QXN file.
    notebook.SendBitmapToBlog(picture(Qt::red));
    notebook.SendBitmapToBlog(picture(Qt::blue));
    EXPECT_TRUE(notebook.isVisible());
    EXPECT_TRUE(notebook.fbBlogDirty);
    const QStringList files = pictureFiles();
    ASSERT_EQ(files.size(), 2);
    for (const QString &name : files) {
        // "QXN", one to four upper-case hex digits, then ".tmp", as TempPictureName makes them.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^QXN[0-9A-F]{1,4}\\.tmp$")).match(name).hasMatch())
            << name.toStdString();
        const QString path = m_dir.file("data/" + name);
        // The page refers to each picture by its local file URL.
        EXPECT_TRUE(notebook.BodyHtml().contains(QUrl::fromLocalFile(path).toString()));
        // Runs only where the identify program exists. "%m %wx%h" prints the image type and size.
        if (orlix::test::haveProgram(QStringLiteral("identify"))) {
            const auto id = orlix::test::runProgram(QStringLiteral("identify"),
                                                    {QStringLiteral("-format"), QStringLiteral("%m %wx%h"),
                                                     path});
            // "BMP" or "BMP3", the version of the header.
            EXPECT_TRUE(QRegularExpression(QStringLiteral("^BMP\\d? 5x3$"))
                            .match(QString::fromUtf8(id.out))
                            .hasMatch())
                << id.out.toStdString() << id.err.toStdString();
        }
    }
    EXPECT_EQ(notebook.BodyHtml().count(QStringLiteral("<img")), 2);

    // A data directory where nothing can be created changes nothing, and says so.
    ScriptedPrompts prompts;
    TLabNotebook other;
    // A regular file named "plain" makes "plain/sub" impossible to create: the system reports "Not
    // a directory".
    ASSERT_TRUE(orlix::test::writeFile(m_dir.file("plain"), "x"));
    Orlixu::SetDataDirectory(m_dir.file("plain/sub"));
    other.show();
    const QString before = other.BodyHtml();
    other.SendBitmapToBlog(picture(Qt::green));
    // On failure the page is unchanged, the dirty flag stays clear, and a single error prompt says
    // why.
    EXPECT_EQ(other.BodyHtml(), before);
    EXPECT_FALSE(other.fbBlogDirty);
    ASSERT_EQ(prompts.records().size(), 1u);
    EXPECT_EQ(prompts.records()[0].type, mtError);
    EXPECT_EQ(prompts.records()[0].text,
              QStringLiteral("No picture file can be made in \"%1\": Not a directory.")
                  .arg(m_dir.file("plain/sub")));
}

TEST_F(LabNotebookTest, TempPictureNamesAreUniqueAndCapped)
{
    // Upper-case hex with no padding: 0x1A2B gives QXN1A2B.tmp and 1 gives QXN1.tmp.
    EXPECT_EQ(TLabNotebook::TempPictureName(0x1A2B), QStringLiteral("QXN1A2B.tmp"));
    EXPECT_EQ(TLabNotebook::TempPictureName(1), QStringLiteral("QXN1.tmp"));
    const QString folder = m_dir.file("data");
    QString a, b, none;
    // Returns an open descriptor (0 or more) and sets the path, so the caller must close it, as
    // done below.
    const int fa = TLabNotebook::CreateTempPictureFile(folder, a);
    const int fb = TLabNotebook::CreateTempPictureFile(folder, b);
    ASSERT_GE(fa, 0);
    ASSERT_GE(fb, 0);
    ::close(fa);
    ::close(fb);
    EXPECT_FALSE(a.isEmpty());
    // Two calls in one folder never reuse a name.
    EXPECT_NE(a, b);
    // Group and others get no read permission on the new file.
    EXPECT_EQ(QFileInfo(a).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    // A missing folder gives -1 and leaves the name empty.
    EXPECT_EQ(TLabNotebook::CreateTempPictureFile(m_dir.file("missing"), none), -1);
    EXPECT_TRUE(none.isEmpty());
}

// The picture goes into the file that was made, through its descriptor: a name swapped
// for a link meanwhile writes nothing where the link leads.
TEST_F(LabNotebookTest, APictureIsWrittenThroughItsDescriptorNotItsName)
{
    const QString victim = m_dir.file("victim.txt");
    ASSERT_TRUE(orlix::test::writeFile(victim, "precious"));
    QString moved;
    // The hook runs after the file is created and before the picture is written. It renames the
    // file and puts a link to victim at the old name.
    TLabNotebook::PictureCreatedHook() = [&](const QString &path) {
        moved = path + ".moved";
        ASSERT_TRUE(QFile::rename(path, moved));
        ASSERT_TRUE(QFile::link(victim, path));
    };
    TLabNotebook notebook;
    notebook.SendBitmapToBlog(picture(Qt::red));
    // The hook is static state, so it is cleared right after the one send that needs it.
    TLabNotebook::PictureCreatedHook() = {};
    // victim is untouched, so the bytes went through the descriptor into the renamed file.
    EXPECT_EQ(orlix::test::readFile(victim), "precious");
    const QByteArray written = orlix::test::readFile(moved);
    // BMP files start with "BM"; loading the bytes back and checking one red pixel confirms the
    // whole picture was written.
    EXPECT_TRUE(written.startsWith("BM"));
    QImage back;
    ASSERT_TRUE(back.loadFromData(written, "BMP"));
    EXPECT_EQ(back.pixelColor(0, 0), QColor(Qt::red));
}

// Every name taken, or a full disk: the user is told, nothing is left, the page unchanged.
TEST_F(LabNotebookTest, APictureThatCannotBeSavedIsReported)
{
    ScriptedPrompts prompts;
    TLabNotebook notebook;
    notebook.show();
    const QString folder = m_dir.file("data");
    {
        // Links leading nowhere take every name as well as files do.
        for (unsigned n = 1; n <= 0xFFFF; ++n)
            ASSERT_EQ(::symlink("/nowhere", QFile::encodeName(QDir(folder).filePath(
                                                                  TLabNotebook::TempPictureName(n)))
                                                .constData()),
                      0);
        // Names 1 through 0xFFFF are all taken, the full range the error message counts as every
        // name.
        const QString before = notebook.BodyHtml();
        notebook.SendBitmapToBlog(picture(Qt::red));
        EXPECT_EQ(notebook.BodyHtml(), before);
        ASSERT_EQ(prompts.records().size(), 1u);
        EXPECT_EQ(prompts.records()[0].text,
                  QStringLiteral(
                      "No picture file can be made in \"%1\": every picture file name is taken.")
                      .arg(folder));
        // Removes the folder with its links before the full-disk part, which uses its own data
        // folder.
        QDir(folder).removeRecursively();
    }

    // A small tmpfs; without permission to mount one, the rest is skipped.
    orlix::test::SmallDisk disk;
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here (" << disk.error().toStdString() << ")";
    Orlixu::SetDataDirectory(disk.path());
    QImage large(300, 200, QImage::Format_RGB32);
    large.fill(Qt::blue);
    // Half the BMP size, rounded down to a multiple of 4096. For a file of 180054 bytes: 90027,
    // rounded down to 86016.
    const qint64 half = BitmapFileBytes(large).size() / 2 / 4096 * 4096;
    // The last: the disk fills in the middle of the picture.
    for (const qint64 free : {qint64(0), qint64(4096), qint64(65536), half}) {
        SCOPED_TRACE(free);
        ASSERT_TRUE(disk.leaveFree(free));
        const QString before = notebook.BodyHtml();
        notebook.SendBitmapToBlog(large);
        disk.release();
        EXPECT_EQ(notebook.BodyHtml(), before);
        // A failed save leaves no partial QXN file on the disk.
        EXPECT_TRUE(disk.names().isEmpty()) << disk.names().join(' ').toStdString();
        // The message names the QXN path on that disk and ends with the system's own error text.
        EXPECT_TRUE(prompts.records().back().text.startsWith("The picture cannot be saved to \"" +
                                                             disk.path() + "/QXN"));
        EXPECT_TRUE(prompts.records().back().text.endsWith("\": No space left on device."));
    }
    // After the last release the same picture saves with no new prompt and leaves exactly one
    // file.
    const std::size_t told = prompts.records().size();
    notebook.SendBitmapToBlog(large);
    EXPECT_EQ(prompts.records().size(), told);
    EXPECT_EQ(disk.names().size(), 1);
}

TEST_F(LabNotebookTest, UpdateBlogStoresTheAddressAndPostsThePage)
{
    struct Case
    {
        const char *what;
        bool ticked;
        bool bridge; // the bridge object could be created
        HRESULT result;
        QString address;
        QString storedAddress; // "Blog URL" afterwards
        bool errorBox;
        bool posted;
    };
    const QString blog = QStringLiteral("https://blog.example/lab");
    // Each case lists the tick, whether a bridge can be made, its result, the address typed, the
    // address stored afterwards, and whether an error box or a post is expected.
    const std::vector<Case> cases{
        {"off", false, true, S_OK, blog, blog, false, false},
        {"no bridge", true, false, S_OK, blog, blog, true, false},
        {"placeholder address", true, true, S_OK, QStringLiteral("<Enter blog URL>"), QString(), false, true},
        {"empty address", true, true, S_OK, QString(), QString(), false, true},
        {"posted", true, true, S_OK, blog, blog, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        {
            // Erases the stored address before each case. The block closes the file object before
            // UpdateBlog reads and writes the ini.
            TRegistryIniFile file = ini();
            file.EraseSection(QStringLiteral("tester"));
            file.UpdateFile();
        }
        m_posts.clear();
        // A throwing creator stands for a bridge that cannot be made, which UpdateBlog reports
        // with the error box.
        if (c.bridge)
            useBridge(c.result);
        else
            SetQELWLWCreator([]() -> std::unique_ptr<IQELWLW> { throw std::runtime_error("no bus"); });
        ScriptedPrompts prompts;
        TLabNotebook notebook;
        notebook.show();
        // A one-line log with markup characters, for the escaping check below.
        notebook.Memo1->setPlainText(QStringLiteral("L<1>"));
        notebook.Edit2->setText(QStringLiteral("Run 7"));
        notebook.Edit1->setText(c.address);
        notebook.TeCheckBox1->setChecked(c.ticked);
        // The placeholder and empty cases store an empty address, yet the typed text is still
        // passed as the post's url.
        notebook.UpdateBlog();

        EXPECT_EQ(ini().ReadString(QStringLiteral("tester"), QStringLiteral("Blog URL"), QString()),
                  c.storedAddress);
        ASSERT_EQ(prompts.records().size(), c.errorBox ? 1u : 0u);
        if (c.errorBox) {
            EXPECT_EQ(prompts.records()[0].type, mtError);
            EXPECT_EQ(prompts.records()[0].text,
                      QStringLiteral("Orlix cannot blog the Lab notebook.\r\nYou need to install "
                                     "Microsoft LiveWriter."));
        }
        ASSERT_EQ(m_posts.size(), c.posted ? 1u : 0u);
        if (!c.posted)
            continue;
        const PostRecord &post = m_posts[0];
        EXPECT_EQ(post.title, QStringLiteral("Run 7"));
        EXPECT_EQ(post.url, c.address);
        EXPECT_TRUE(post.comment.isEmpty());
        // The post asks to keep images with 65535.
        EXPECT_EQ(post.preserveImages, 65535);
        // The snippet sent is exactly the page's body HTML.
        EXPECT_EQ(post.snippet, notebook.BodyHtml());
        // The one-line log: one paragraph, a line break and then the line.
        const QStringList blocks = blockTexts(*notebook.doc);
        EXPECT_EQ(blocks.back(), QString(QChar::LineSeparator) + QStringLiteral("L<1>"));
        EXPECT_TRUE(post.snippet.contains(QStringLiteral("<br />L&lt;1&gt;")));
        // The address field shows the process's blog address again.
        EXPECT_EQ(notebook.Edit1->text(), Orlixu::BlogURL());
    }
}

TEST_F(LabNotebookTest, AFailedPostReachesTheCloseStep)
{
    // A failing result makes UpdateBlog throw EOrlixError carrying the bridge's error text.
    useBridge(E_ACCESSDENIED);
    TLabNotebook notebook;
    notebook.show();
    notebook.TeCheckBox1->setChecked(true);
    try {
        notebook.UpdateBlog();
        // Reached only if UpdateBlog did not throw.
        FAIL() << "no exception";
    } catch (const EOrlixError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("disk on fire")));
    }
}

TEST_F(LabNotebookTest, FormattingCommandsSetTheSelectionsFormat)
{
    TLabNotebook notebook;
    notebook.show();
    QTextEdit *page = notebook.WebBrowser1;
    QTextCursor cursor = page->textCursor();
    // The leading space lets StartOfWord from the end select just "alpha".
    cursor.insertText(QStringLiteral(" alpha"));
    const auto selectAlpha = [&] {
        QTextCursor c = page->textCursor();
        c.movePosition(QTextCursor::End);
        c.movePosition(QTextCursor::StartOfWord, QTextCursor::KeepAnchor);
        page->setTextCursor(c);
    };
    const auto format = [&] {
        QTextCursor c = page->textCursor();
        // charFormat gives the format of the character before the cursor, so one step into the
        // selection reads alpha's own first letter.
        c.setPosition(c.selectionStart() + 1);
        return c.charFormat();
    };
    struct Case
    {
        const char *command;
        std::function<bool(const QTextCharFormat &)> applied;
    };
    const std::vector<Case> cases{
        {"Bold", [](const QTextCharFormat &f) { return f.fontWeight() == QFont::Bold; }},
        {"Italic", [](const QTextCharFormat &f) { return f.fontItalic(); }},
        {"Underline", [](const QTextCharFormat &f) { return f.fontUnderline(); }},
        {"Subscript",
         [](const QTextCharFormat &f) { return f.verticalAlignment() == QTextCharFormat::AlignSubScript; }},
        {"Superscript",
         [](const QTextCharFormat &f) { return f.verticalAlignment() == QTextCharFormat::AlignSuperScript; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        selectAlpha();
        // Each format starts off, so the toggle below is what turns it on.
        ASSERT_FALSE(c.applied(format()));
        ASSERT_TRUE(notebook.ExecCommand(QString::fromLatin1(c.command)));
        EXPECT_TRUE(c.applied(format()));
        // A second time takes it off again.
        notebook.ExecCommand(QString::fromLatin1(c.command));
        EXPECT_FALSE(c.applied(format()));
    }

    selectAlpha();
    // This button sets the selection's font family to Symbol.
    notebook.TeSpeedButton2->click();
    EXPECT_EQ(format().fontFamilies().toStringList(), QStringList{QStringLiteral("Symbol")});

    // Alignment applies to the current paragraph. Ending on left also shows that each command
    // replaces the one before it.
    for (const auto &[command, alignment] :
         std::vector<std::pair<QString, Qt::Alignment>>{{QStringLiteral("JustifyCenter"), Qt::AlignHCenter},
                                                        {QStringLiteral("JustifyRight"), Qt::AlignRight},
                                                        {QStringLiteral("JustifyLeft"), Qt::AlignLeft}}) {
        ASSERT_TRUE(notebook.ExecCommand(command));
        EXPECT_TRUE(page->alignment() & alignment) << command.toStdString();
    }

    // Cut and Paste move the selection through the clipboard.
    selectAlpha();
    ASSERT_TRUE(notebook.ExecCommand(QStringLiteral("Cut")));
    EXPECT_FALSE(page->toPlainText().contains(QStringLiteral("alpha")));
    ASSERT_TRUE(notebook.ExecCommand(QStringLiteral("Paste")));
    EXPECT_TRUE(page->toPlainText().endsWith(QStringLiteral("alpha")));
    // ExecCommand reports false for Delete, unlike the commands above.
    EXPECT_FALSE(notebook.ExecCommand(QStringLiteral("Delete")));
}

TEST_F(LabNotebookTest, TheProgramsCloseKeepsTheEntryAsADraft)
{
    SetQELWLWCreator({}); // the real draft store, in the scratch data folder
    ScriptedPrompts prompts;
    // TShellWindows owns the main form and, once made, the notebook.
    auto windows = std::make_unique<TShellWindows>(TCommandLine::parse({}));
    TMainform &mainform = windows->mainform;
    Orlixu::SetDataDirectory(m_dir.file("data"));
    // Made by the first command that shows it.
    ASSERT_TRUE(LabNotebookAvailable());
    EXPECT_EQ(windows->labNotebook, nullptr);
    ASSERT_TRUE(mainform.NotebookBtn->isEnabled());
    ASSERT_TRUE(mainform.NotebookBlogMenuItem->isEnabled());
    // No blog window without its browser.
    EXPECT_FALSE(mainform.LabNotebookBlogMenuItem->isEnabled());
    // This menu command creates the notebook and shows it.
    mainform.NotebookBlogMenuItem->trigger();
    ASSERT_NE(windows->labNotebook, nullptr);
    TLabNotebook &notebook = *windows->labNotebook;
    EXPECT_EQ(LabNotebook(), &notebook);
    EXPECT_TRUE(notebook.isVisible());

    LabNotebook()->SendBitmapToBlog(picture(Qt::red));
    LabNotebook()->LogEntrySimple(QStringLiteral("Cursor 1: 12.5 mV"));
    // A title made of path parts, later found kept as text in draft.json.
    notebook.Edit2->setText(QStringLiteral("../../escape"));
    notebook.TeCheckBox1->setChecked(true);
    // Closing hides the notebook but keeps it, so the program's close can still save its entry.
    notebook.close();
    EXPECT_FALSE(notebook.isVisible());

    mainform.show();
    settle();
    // The program's close saves the entry as a draft with no prompt.
    EXPECT_TRUE(mainform.close());
    settle();
    EXPECT_TRUE(prompts.records().empty());
    const QString drafts = m_dir.file("data/orlix/drafts");
    // Hidden is included so that a draft folder whose name starts with a dot is counted too.
    const QStringList made = QDir(drafts).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    ASSERT_EQ(made.size(), 1);
    const QString draft = drafts + "/" + made[0];
    // The draft holds a byte-identical copy of the QXN picture as img1.bmp, and the page refers to
    // it by that relative name.
    EXPECT_EQ(orlix::test::readFile(draft + "/img1.bmp"),
              orlix::test::readFile(m_dir.file("data/" + pictureFiles().value(0))));
    const QString page = QString::fromUtf8(orlix::test::readFile(draft + "/index.html"));
    EXPECT_TRUE(page.contains(QStringLiteral("src=\"img1.bmp\"")));
    EXPECT_TRUE(page.contains(QStringLiteral("Cursor 1: 12.5 mV")));
    EXPECT_TRUE(page.contains(QStringLiteral("Orlix started at ")));
    EXPECT_TRUE(QString::fromUtf8(orlix::test::readFile(draft + "/draft.json"))
                    .contains(QStringLiteral("../../escape")));
    windows.reset();
    // Destroying the windows clears the global notebook pointer.
    EXPECT_EQ(LabNotebook(), nullptr);
}

// The oscilloscope's notebook commands on the real notebook: the cursor values
// as seven paragraphs, the first and the last empty, and the scope area's
// picture as one QXN file of its size.
TEST_F(LabNotebookTest, OscilloscopeCursorValuesAndScreenshot)
{
    TLabNotebook notebook;
    // Makes this notebook the one the scope commands write to; WithdrawLabNotebook undoes this
    // before the notebook is destroyed.
    SetLabNotebook(&notebook);
    const QString path = m_dir.file("scope.qyf");
    ASSERT_TRUE(orlix::test::writeScopeFile(path, {}));
    TOrlixWindowFactory factory;
    factory.SetShowWindows(false);
    orlix::test::CloseReceiver receiver;
    auto doc = TJovFile::CreateFromFile(path, factory);
    ASSERT_TRUE(doc && doc->OpenedOK());
    TScope *scope = nullptr;
    // Finds the scope window showing this document among the top-level widgets; if several match,
    // the last one wins.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *s = qobject_cast<TScope *>(w); s && s->Document() == doc.get())
            scope = s;
    ASSERT_NE(scope, nullptr);
    EXPECT_TRUE(scope->Command("Send Screenshot to Lab Notebook")->isEnabled());

    // The cursor values come through the same entry path, so the first block is again the time
    // heading.
    scope->CopyCursorValuestoLabNotebook1Click();
    ASSERT_NE(notebook.doc, nullptr);
    QStringList blocks = blockTexts(*notebook.doc);
    ASSERT_EQ(blocks.size(), 8) << blocks.join("|").toStdString(); // the heading, then the seven
    blocks.removeFirst();
    EXPECT_EQ(blocks, (QStringList{QString(), scope->XLabel()->text(), scope->RXLabel()->text(),
                                   QStringLiteral("AI1: AI 1"), scope->YLabel()->text(),
                                   scope->RYLabel()->text(), QString()}));

    scope->SendScreenshottoLabNotebook1Click();
    const QStringList files = pictureFiles();
    ASSERT_EQ(files.size(), 1);
    if (orlix::test::haveProgram(QStringLiteral("identify"))) {
        const auto id = orlix::test::runProgram(
            QStringLiteral("identify"),
            {QStringLiteral("-format"), QStringLiteral("%wx%h"), m_dir.file("data/" + files[0])});
        // The picture's size must equal ScopeRect's width and height.
        EXPECT_EQ(QString::fromUtf8(id.out), QStringLiteral("%1x%2")
                                                 .arg(scope->ScopeRect().width())
                                                 .arg(scope->ScopeRect().height()));
    }
    doc->CloseAll();
    doc.reset();
    WithdrawLabNotebook(&notebook);
    // Destroys objects queued with deleteLater now, while the notebook still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
