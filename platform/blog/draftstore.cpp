/*
 * Stores a blog entry as a new draft folder inside the drafts folder. Sizes are checked first.
 * When the entry asks for it, local pictures named by its img tags are read, and each src is
 * pointed at a copy kept in the draft. index.html, draft.json and the pictures are written into a
 * hidden staging folder made by mkdtemp, synced, and then renamed, without replacing anything, to
 * a name built from the posting time and a counter. Any failure removes the staging folder, so a
 * draft only appears complete; each failure carries an HRESULT and a reason text.
 */
#include "platform/blog/draftstore.h"

#include "platform/blog/draftpictures_p.h"
#include "platform/base/fdio.h"
#include "platform/base/regularfile.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace orlix::blog {

namespace {

// The most counters publish tries for one second's stem; past that, storing fails with E_FAIL.
constexpr int kMaxNameTries = 10000;

struct Failure
{
    HRESULT hr;
    QString reason;
};

// A full disk or quota gives STG_E_MEDIUMFULL, a denied permission or read-only file system gives
// E_ACCESSDENIED, and every other errno gives E_FAIL.
HRESULT resultOfErrno(int err)
{
    switch (err) {
    case ENOSPC:
    case EDQUOT:
        return STG_E_MEDIUMFULL;
    case EACCES:
    case EPERM:
    case EROFS:
        return E_ACCESSDENIED;
    default:
        return E_FAIL;
    }
}

Failure errnoFailure(const QString &what, const QString &path, int err)
{
    // The reason reads like: Cannot create "/d/.draft-abc/index.html": followed by the system's
    // text for the errno.
    return {resultOfErrno(err),
            QStringLiteral("%1 \"%2\": %3").arg(what, path, QString::fromLocal8Bit(std::strerror(err)))};
}

// Writes a new file in a folder of ours and flushes it to the disk.
bool writeNewFile(const QString &path, const QByteArray &bytes, Failure &failure)
{
    const QByteArray native = QFile::encodeName(path);
    // O_EXCL refuses a name that already exists instead of writing into it.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        failure = errnoFailure(QStringLiteral("Cannot create"), path, errno);
        return false;
    }
    if (const int err = orlix::writeFully(fd, bytes.constData(), std::size_t(bytes.size()))) {
        ::close(fd);
        failure = errnoFailure(QStringLiteral("Cannot write"), path, err);
        return false;
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        failure = errnoFailure(QStringLiteral("Cannot write"), path, errno);
        return false;
    }
    return true;
}

// Best effort: errors are ignored, and the caller goes on either way.
void syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// The bytes of a picture the page refers to, when it is a regular local file
// within the size left; an empty result (and no failure) leaves the reference
// as it is.
enum class ReadResult { Read, Skipped, TooLarge };

// room is what is left of the draft's total picture allowance. TooLarge aborts the whole draft,
// while Skipped only leaves the reference alone.
ReadResult readPicture(const QString &path, qint64 room, QByteArray &bytes)
{
    // A FIFO named by a caller cannot hold the post.
    struct stat st{};
    const int fd = orlix::openRegularFile(QFile::encodeName(path).constData(), O_RDONLY, &st);
    if (fd < 0)
        return ReadResult::Skipped;
    if (st.st_size > DraftStore::kMaxPictureBytes || st.st_size > room) {
        ::close(fd);
        return ReadResult::TooLarge;
    }
    QFile file;
    // On success QFile owns the descriptor and closes it; only a failed open closes it here.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return ReadResult::Skipped;
    }
    // Read at most the size found (the file may grow meanwhile).
    bytes = file.read(st.st_size);
    // A file that shrank after fstat gives a short read and is skipped, so no partial copy is
    // stored.
    return bytes.size() == st.st_size ? ReadResult::Read : ReadResult::Skipped;
}

// The picture formats a draft keeps, known by their first bytes.
QString pictureSuffix(const QByteArray &bytes)
{
    // The format is judged only by the leading bytes, whatever the file's name ends in; an empty
    // read matches nothing.
    if (bytes.startsWith("BM"))
        return QStringLiteral("bmp");
    if (bytes.startsWith("\x89PNG\r\n\x1a\n"))
        return QStringLiteral("png");
    if (bytes.startsWith("\xff\xd8\xff"))
        return QStringLiteral("jpg");
    if (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a"))
        return QStringLiteral("gif");
    return {};
}

QString decodeAttribute(QString value)
{
    value.replace(QLatin1String("&quot;"), QLatin1String("\""));
    value.replace(QLatin1String("&#39;"), QLatin1String("'"));
    value.replace(QLatin1String("&lt;"), QLatin1String("<"));
    value.replace(QLatin1String("&gt;"), QLatin1String(">"));
    // &amp; is decoded last so that a written "&amp;lt;" becomes "&lt;" rather than "<".
    value.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return value;
}

// The local file a picture reference names, or empty for every other kind
// (remote addresses, data, relative references).
QString localPicturePath(const QString &reference)
{
    if (reference.startsWith(QLatin1Char('/')))
        return QDir::cleanPath(reference);
    if (!reference.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
        return {};
    const QUrl url(reference);
    if (!url.isValid() || !url.isLocalFile())
        return {};
    // compare is nonzero when the host differs, so only an empty host or any-case localhost counts
    // as local.
    if (!url.host().isEmpty() && url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive))
        return {};
    const QString path = url.toLocalFile();
    return path.startsWith(QLatin1Char('/')) ? QDir::cleanPath(path) : QString();
}

QByteArray pageBytes(const QString &title, const QString &body)
{
    // Only the title is escaped; the body goes in as HTML.
    QString page = QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>") +
                   title.toHtmlEscaped() + QStringLiteral("</title>\n</head>\n<body>\n") + body +
                   QStringLiteral("\n</body>\n</html>\n");
    return page.toUtf8();
}

QByteArray recordBytes(const BlogSnippet &post, const QDateTime &posted)
{
    QJsonObject record;
    record.insert(QStringLiteral("title"), post.title);
    record.insert(QStringLiteral("url"), post.url);
    record.insert(QStringLiteral("comment"), post.comment);
    record.insert(QStringLiteral("preserveImages"), int(post.preserveImages));
    // With its offset from UTC, so that the time reads the same anywhere.
    record.insert(QStringLiteral("posted"),
                  posted.toOffsetFromUtc(posted.offsetFromUtc()).toString(Qt::ISODate));
    return QJsonDocument(record).toJson(QJsonDocument::Indented);
}

bool checkSizes(const BlogSnippet &post, Failure &failure)
{
    // Limits count QString units (UTF-16), not bytes.
    if (post.snippetContents.size() > DraftStore::kMaxSnippetChars) {
        failure = {E_INVALIDARG, QStringLiteral("The entry is longer than a draft may hold.")};
        return false;
    }
    for (const QString *field : {&post.title, &post.url, &post.comment})
        if (field->size() > DraftStore::kMaxFieldChars) {
            failure = {E_INVALIDARG,
                       QStringLiteral("The entry's title, address or comment is too long.")};
            return false;
        }
    return true;
}

// Renames the finished folder to the first free "<time>-<counter>"; a draft
// already there is never replaced.
bool publish(const QString &staging, const QString &folder, const QDateTime &posted,
             QString &published, Failure &failure)
{
    // The stem has one-second resolution; the counter separates drafts of the same second: stem-1
    // is tried first, then stem-2, and so on.
    const QString stem = posted.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QByteArray from = QFile::encodeName(staging);
    for (int counter = 1; counter <= kMaxNameTries; ++counter) {
        const QString target = folder + QLatin1Char('/') + stem + QLatin1Char('-') + QString::number(counter);
        const QByteArray to = QFile::encodeName(target);
        // RENAME_NOREPLACE checks and renames in one step, so a store that takes the name first
        // makes this one fail and move on to the next counter.
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) {
            published = target;
            return true;
        }
        // EEXIST and ENOTEMPTY both mean the name is taken; any other errno ends the attempt.
        if (errno != EEXIST && errno != ENOTEMPTY) {
            failure = errnoFailure(QStringLiteral("Cannot store the draft as"), target, errno);
            return false;
        }
    }
    failure = {E_FAIL, QStringLiteral("No free draft name in \"%1\".").arg(folder)};
    return false;
}

} // namespace

namespace detail {

bool gatherPictures(const QString &html, QString &rewritten, std::vector<DraftPicture> &pictures,
                    HRESULT &hr, QString &reason)
{
    // Matches each img tag up to its first '>'. In srcAttribute, group 1 is the "src =" part that
    // is kept, and groups 2, 3 and 4 hold a double-quoted, single-quoted or unquoted value.
    static const QRegularExpression imgTag(QStringLiteral("<img\\b[^>]*>"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression srcAttribute(
        QStringLiteral("(\\bsrc\\s*=\\s*)(?:\"([^\"]*)\"|'([^']*)'|([^\\s\"'>]+))"),
        QRegularExpression::CaseInsensitiveOption);
    QHash<QString, QString> copies; // source path -> copy name
    // Shrinks by the size of each picture kept, so readPicture can refuse one that would pass the
    // total.
    qint64 room = DraftStore::kMaxDraftPictureBytes;
    rewritten.clear();
    qsizetype last = 0;
    auto tags = imgTag.globalMatch(html);
    while (tags.hasNext()) {
        const QRegularExpressionMatch tag = tags.next();
        const QString tagText = tag.captured(0);
        const QRegularExpressionMatch src = srcAttribute.match(tagText);
        if (!src.hasMatch())
            continue;
        // Exactly one value group takes part in a match; an unquoted value falls through to group
        // 4.
        const int which = src.hasCaptured(2) ? 2 : src.hasCaptured(3) ? 3 : 4;
        const QString path = localPicturePath(decodeAttribute(src.captured(which)));
        if (path.isEmpty())
            continue;
        QString name = copies.value(path);
        if (name.isEmpty()) {
            // Only files not seen before count against kMaxPictures.
            if (int(pictures.size()) >= DraftStore::kMaxPictures) {
                hr = E_INVALIDARG;
                reason = QStringLiteral("The entry refers to more than %1 pictures.")
                             .arg(DraftStore::kMaxPictures);
                return false;
            }
            QByteArray bytes;
            const ReadResult read = readPicture(path, room, bytes);
            if (read == ReadResult::TooLarge) {
                hr = E_INVALIDARG;
                reason = QStringLiteral("The entry's pictures are larger than a draft may hold.");
                return false;
            }
            const QString suffix = read == ReadResult::Read ? pictureSuffix(bytes) : QString();
            // An unreadable file or one of unknown format leaves its tag unchanged and uses
            // neither a number nor room.
            if (suffix.isEmpty())
                continue;
            room -= bytes.size();
            // Numbered from pictures.size() + 1, so names follow the order of first reference:
            // img1, img2, ...
            name = QStringLiteral("img%1.%2").arg(pictures.size() + 1).arg(suffix);
            copies.insert(path, name);
            pictures.push_back({name, std::move(bytes)});
        }
        // Positions inside html: the tag's start, plus the src match's offset in the tag, plus the
        // length of group 1. The span therefore starts at the value's quote and ends after its
        // closing quote, so src='/p/a.png' becomes src="img1.png".
        const qsizetype valueStart = tag.capturedStart(0) + src.capturedStart(0) + src.capturedLength(1);
        const qsizetype valueEnd = tag.capturedStart(0) + src.capturedEnd(0);
        rewritten += QStringView(html).mid(last, valueStart - last);
        rewritten += QLatin1Char('"') + name + QLatin1Char('"');
        last = valueEnd;
    }
    // Appends the text after the last rewritten value; with no rewrites, this is the whole html.
    rewritten += QStringView(html).mid(last);
    return true;
}

} // namespace detail

DraftStore::DraftStore(QString folder) : m_folder(std::move(folder)) {}

QString DraftStore::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/orlix/drafts");
}

HRESULT DraftStore::BlogThisSnippet(const BlogSnippet &post, QString *draftFolder,
                                    QString *error) const
{
    // fail copies the reason out when error is given and returns the failure's HRESULT.
    Failure failure{S_OK, {}};
    const auto fail = [&]() {
        if (error)
            *error = failure.reason;
        return failure.hr;
    };
    if (!checkSizes(post, failure))
        return fail();

    // Stays the entry as given unless gatherPictures rewrites it.
    QString body = post.snippetContents;
    std::vector<detail::DraftPicture> pictures;
    if (post.preserveImages != 0 &&
        !detail::gatherPictures(post.snippetContents, body, pictures, failure.hr, failure.reason))
        return fail();

    // Made absolute and clean, so the path handed back in draftFolder is absolute.
    const QString folder = QDir::cleanPath(QDir(m_folder).absolutePath());
    if (!QDir().mkpath(folder)) {
        failure = {E_ACCESSDENIED, QStringLiteral("Cannot create the drafts folder \"%1\".").arg(folder)};
        return fail();
    }
    // The dot-led staging name lies in the drafts folder itself, so publish renames within one
    // file system; mkdtemp replaces the X's.
    QByteArray stagingName = QFile::encodeName(folder + QStringLiteral("/.draft-XXXXXX"));
    if (!::mkdtemp(stagingName.data())) {
        failure = errnoFailure(QStringLiteral("Cannot write into the drafts folder"), folder, errno);
        return fail();
    }
    const QString staging = QFile::decodeName(stagingName);
    // One time is used for both the record and the folder's name.
    const QDateTime posted = QDateTime::currentDateTime();
    // The && chain and the loop stop at the first failed write, leaving its reason in failure.
    bool written = writeNewFile(staging + QStringLiteral("/index.html"), pageBytes(post.title, body),
                                failure) &&
                   writeNewFile(staging + QStringLiteral("/draft.json"), recordBytes(post, posted),
                                failure);
    for (std::size_t i = 0; written && i < pictures.size(); ++i)
        written = writeNewFile(staging + QLatin1Char('/') + pictures[i].name, pictures[i].bytes,
                               failure);
    // The staging folder's entries are synced before the rename makes it visible.
    if (written)
        syncFolder(staging);
    QString published;
    if (!written || !publish(staging, folder, posted, published, failure)) {
        // Any failure after mkdtemp removes the staging folder, so no partial draft is left
        // behind.
        QDir(staging).removeRecursively();
        return fail();
    }
    // Syncs the drafts folder so the published name survives a crash.
    syncFolder(folder);
    if (draftFolder)
        *draftFolder = published;
    return S_OK;
}

} // namespace orlix::blog
