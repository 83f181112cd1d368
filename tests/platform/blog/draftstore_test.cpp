/*
 * Drives DraftStore::BlogThisSnippet, which turns a title, URL, comment, HTML snippet and picture
 * flag into a new folder inside the store holding draft.json and index.html and, when pictures are
 * kept, numbered copies of the local pictures the snippet names. The tests read that folder back:
 * copies byte for byte against bmpBytes, the rewritten page as text and the record through a
 * Python JSON reader. They also check that outside text never chooses a path, that special files
 * and folders are not copied, and that a refused post leaves no draft behind.
 */
#include "platform/blog/draftstore.h"

#include "testsupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QUrl>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using orlix::blog::BlogSnippet;
using orlix::blog::DraftStore;
using orlix::test::readFile;
using orlix::test::ScratchDir;
using orlix::test::writeFile;

namespace {

// A 4x3 BMP of one colour, built in memory so a copied picture can be compared byte for byte with
// a fresh encoding of the same colour.
QByteArray bmpBytes(QColor colour)
{
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes;
}

// Every entry of a folder, hidden ones included.
QStringList entries(const QString &folder)
{
    // Names come sorted, so the expected lists below are alphabetical; a folder that does not
    // exist gives an empty list.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

} // namespace

TEST(DraftStore, KeepsTheEntryItsPicturesAndArguments)
{
    ScratchDir scratch;
    const QString red = scratch.file(QStringLiteral("pics/QXN1A.tmp"));
    // The space and ampersand in this name are percent-encoded in the page by the fully encoded
    // URL below, so the store must decode a reference before looking for its file.
    const QString blue = scratch.file(QStringLiteral("pics/QXN 2&b.tmp"));
    ASSERT_TRUE(writeFile(red, bmpBytes(Qt::red)));
    ASSERT_TRUE(writeFile(blue, bmpBytes(Qt::blue)));
    const QString blueHtml = QUrl::fromLocalFile(blue).toString(QUrl::FullyEncoded);
    // Red is named twice and blue once in single quotes, beside a remote picture and one that does
    // not exist.
    const QString snippet =
        QStringLiteral("<p>heading</p><img src=\"%1\" /><p><img width=\"4\" src='%2'></p>"
                       "<img src=\"%1\"><img src=\"https://example.invalid/remote.bmp\">"
                       "<img src=\"%3\">")
            .arg(QUrl::fromLocalFile(red).toString(), blueHtml,
                 scratch.file(QStringLiteral("pics/missing.bmp")));
    DraftStore store(scratch.file(QStringLiteral("drafts")));
    QString folder, error;
    // The fifth field, 65535, is the preserve-images flag, which the JSON record carries back as
    // given.
    ASSERT_EQ(store.BlogThisSnippet({QStringLiteral("Run 7 <b>"), QStringLiteral("http://blog.example"),
                                     QString(), snippet, 65535},
                                    &folder, &error),
              S_OK)
        << error.toStdString();
    EXPECT_EQ(QFileInfo(folder).dir().absolutePath(), QFileInfo(store.folder()).absoluteFilePath());
    // Two copies, not three: the twice-named red picture is copied once, as img1.
    EXPECT_EQ(entries(folder), (QStringList{QStringLiteral("draft.json"), QStringLiteral("img1.bmp"),
                                            QStringLiteral("img2.bmp"), QStringLiteral("index.html")}));
    EXPECT_EQ(readFile(folder + QStringLiteral("/img1.bmp")), bmpBytes(Qt::red));
    EXPECT_EQ(readFile(folder + QStringLiteral("/img2.bmp")), bmpBytes(Qt::blue));
    const QString page = QString::fromUtf8(readFile(folder + QStringLiteral("/index.html")));
    EXPECT_EQ(page.count(QStringLiteral("src=\"img1.bmp\"")), 2);
    // The single-quoted reference comes back double-quoted, with its other attribute kept.
    EXPECT_TRUE(page.contains(QStringLiteral("<img width=\"4\" src=\"img2.bmp\">")));
    // Remote and missing pictures are left as they were, never fetched.
    EXPECT_TRUE(page.contains(QStringLiteral("src=\"https://example.invalid/remote.bmp\"")));
    EXPECT_TRUE(page.contains(QStringLiteral("missing.bmp")));
    // The title is HTML-escaped in the page but stored unescaped in the record.
    EXPECT_TRUE(page.contains(QStringLiteral("<title>Run 7 &lt;b&gt;</title>")));

    // The record read by an independent JSON reader.
    const auto py = orlix::test::runPython(
        QStringLiteral("import json,sys\nd=json.load(open(sys.argv[1]))\n"
                       "print(d['title'],d['url'],repr(d['comment']),d['preserveImages'],sep='|')\n"
                       "print(len(d['posted'])>=19)\n"),
        {folder + QStringLiteral("/draft.json")});
    ASSERT_EQ(py.exitCode, 0) << py.err.toStdString();
    // repr prints the empty comment as two quotes; posted is only checked to hold at least 19
    // characters.
    EXPECT_EQ(py.out, QByteArray("Run 7 <b>|http://blog.example|''|65535\nTrue\n"));
}

TEST(DraftStore, WithoutPreserveImagesTheReferencesStay)
{
    ScratchDir scratch;
    const QString pic = scratch.file(QStringLiteral("QXN1.tmp"));
    ASSERT_TRUE(writeFile(pic, bmpBytes(Qt::green)));
    const QString snippet = QStringLiteral("<img src=\"%1\">").arg(pic);
    DraftStore store(scratch.file(QStringLiteral("drafts")));
    QString first, second;
    // Flag 0 keeps the page's references as given, so no picture is copied.
    ASSERT_EQ(store.BlogThisSnippet({{}, {}, {}, snippet, 0}, &first), S_OK);
    EXPECT_EQ(entries(first), (QStringList{QStringLiteral("draft.json"), QStringLiteral("index.html")}));
    EXPECT_TRUE(QString::fromUtf8(readFile(first + QStringLiteral("/index.html"))).contains(snippet));
    // A second post in the same second gets a folder of its own.
    ASSERT_EQ(store.BlogThisSnippet({{}, {}, {}, snippet, 0}, &second), S_OK);
    EXPECT_NE(first, second);
    // The store folder holds exactly the two draft folders.
    EXPECT_EQ(entries(store.folder()).size(), 2);
}

TEST(DraftStore, OutsideArgumentsNameNothing)
{
    ScratchDir scratch;
    const QString storeFolder = scratch.file(QStringLiteral("a/b/drafts"));
    // A FIFO and a folder named as pictures are not copied (and the FIFO does
    // not hold the post).
    const QString fifo = scratch.file(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    DraftStore store(storeFolder);
    QString folder;
    // The FIFO, a folder and a relative path are each named as pictures.
    const QString snippet = QStringLiteral("<img src=\"%1\"><img src=\"%2\"><img src=\"../../x\">")
                                .arg(fifo, scratch.path());
    // Title, URL and comment carry parent steps and an absolute path, none of which may decide
    // where a file goes.
    ASSERT_EQ(store.BlogThisSnippet({QStringLiteral("../../x"), QStringLiteral("../../y"),
                                     QStringLiteral("/etc/z"), snippet, 65535},
                                    &folder),
              S_OK);
    // The draft folder sits directly in the store, which is created along with its missing
    // parents.
    EXPECT_EQ(QFileInfo(folder).absolutePath(), storeFolder);
    EXPECT_EQ(entries(folder), (QStringList{QStringLiteral("draft.json"), QStringLiteral("index.html")}));
    // Nothing appears beside or above the store: scratch holds only the store's tree and the FIFO,
    // and a/b only the store.
    EXPECT_EQ(entries(scratch.path()), (QStringList{QStringLiteral("a"), QStringLiteral("pipe")}));
    EXPECT_EQ(entries(scratch.file(QStringLiteral("a/b"))), QStringList{QStringLiteral("drafts")});
}

TEST(DraftStore, AFailedPostLeavesNoDraft)
{
    ScratchDir scratch;
    const QString pic = scratch.file(QStringLiteral("QXN1.tmp"));
    ASSERT_TRUE(writeFile(pic, bmpBytes(Qt::green)));
    QString tooMany;
    // kMaxPictures + 1 references, one over the limit.
    for (int i = 0; i <= DraftStore::kMaxPictures; ++i)
        tooMany += QStringLiteral("<img src=\"%1\">").arg(scratch.file(QStringLiteral("p%1.bmp").arg(i)));
    // Each referenced picture exists, holding just two bytes, so every reference names a real
    // file.
    for (int i = 0; i <= DraftStore::kMaxPictures; ++i)
        ASSERT_TRUE(writeFile(scratch.file(QStringLiteral("p%1.bmp").arg(i)), "BM"));

    struct Case
    {
        const char *what;
        QString folder;
        BlogSnippet post;
        HRESULT expected;
    };
    // A plain file where the store's parent should be keeps the store folder from being made.
    ASSERT_TRUE(writeFile(scratch.file(QStringLiteral("plainfile")), "x"));
    const std::vector<Case> cases{
        {"store below a file", scratch.file(QStringLiteral("plainfile/drafts")),
         {{}, {}, {}, QStringLiteral("<p>x</p>"), 0}, E_ACCESSDENIED},
        {"too many pictures", scratch.file(QStringLiteral("d1")), {{}, {}, {}, tooMany, 65535}, E_INVALIDARG},
        {"title too long", scratch.file(QStringLiteral("d2")),
         {QString(DraftStore::kMaxFieldChars + 1, QLatin1Char('t')), {}, {}, {}, 0}, E_INVALIDARG},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QString error, folder;
        EXPECT_EQ(DraftStore(c.folder).BlogThisSnippet(c.post, &folder, &error), c.expected);
        EXPECT_FALSE(error.isEmpty());
        EXPECT_TRUE(folder.isEmpty());
        // An empty listing covers both a store folder never made and one made but left empty.
        EXPECT_TRUE(entries(c.folder).isEmpty());
    }

    // A store the user may not write into (root writes anywhere).
    if (::geteuid() != 0) {
        const QString locked = scratch.file(QStringLiteral("locked"));
        ASSERT_TRUE(QDir().mkpath(locked));
        ::chmod(QFile::encodeName(locked).constData(), 0500);
        QString error;
        // A null folder pointer is accepted when the caller wants only the error.
        EXPECT_EQ(DraftStore(locked).BlogThisSnippet({{}, {}, {}, QStringLiteral("x"), 0}, nullptr, &error),
                  E_ACCESSDENIED);
        EXPECT_TRUE(entries(locked).isEmpty());
        ::chmod(QFile::encodeName(locked).constData(), 0700);
    }
}
