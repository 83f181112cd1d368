#include "platform/settings/tregistryinifile.h"

#include "platform/base/fdio.h"
#include "platform/base/regularfile.h"
#include "platform/base/replacebyrename.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Section and value names may hold any character; QSettings reads "/" and "\"
// as group separators, so those (and "%", to keep the encoding reversible) are
// written as %XX. QSettings escapes blanks and other characters itself.
QString encodeName(const QString &name)
{
    QString out;
    out.reserve(name.size());
    for (const QChar c : name) {
        if (c == QLatin1Char('%'))
            out += QLatin1String("%25");
        else if (c == QLatin1Char('/'))
            out += QLatin1String("%2F");
        else if (c == QLatin1Char('\\'))
            out += QLatin1String("%5C");
        else
            out += c;
    }
    return out;
}

QString decodeName(const QString &name)
{
    QString out;
    out.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QStringView code = QStringView(name).mid(i, 3);
        if (code == QLatin1String("%25"))
            out += QLatin1Char('%');
        else if (code == QLatin1String("%2F"))
            out += QLatin1Char('/');
        else if (code == QLatin1String("%5C"))
            out += QLatin1Char('\\');
        else {
            out += name[i];
            continue;
        }
        i += 2;
    }
    return out;
}

QStringList decodeNames(const QStringList &names)
{
    QStringList out;
    out.reserve(names.size());
    for (const QString &n : names)
        out << decodeName(n);
    return out;
}

// An unquoted comma list in the file reads back as a list: join it again.
QString valueText(const QVariant &v)
{
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList().join(QLatin1Char(','));
    return v.toString();
}

// What the settings file holds, read through the descriptor that was checked:
// no second open by name can meet something put there in between.
enum class FileState { Read, Missing, NotRegular, Unreadable };

struct FileRead
{
    FileState state = FileState::Missing;
    int error = 0;
};

FileRead readSettingsFile(const QString &path, QByteArray &bytes)
{
    bytes.clear();
    const int fd = orlix::openRegularFile(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0) {
        const int err = errno;
        if (err == EISDIR || err == ENXIO)
            return {FileState::NotRegular, err};
        return {err == ENOENT ? FileState::Missing : FileState::Unreadable, err};
    }
    struct stat st
    {
    };
    int err = ::fstat(fd, &st) == 0 ? 0 : errno;
    if (err == 0) {
        // A settings file is small; a size past any sane one is no settings file.
        constexpr off_t kMaxBytes = off_t(64) << 20;
        if (st.st_size > kMaxBytes) {
            err = EFBIG;
        } else {
            bytes.resize(qsizetype(st.st_size));
            std::size_t got = 0;
            err = orlix::readFully(fd, bytes.data(), std::size_t(bytes.size()), got);
            bytes.truncate(qsizetype(got));
            // A file that grew meanwhile is read to its end.
            char more[4096];
            while (err == 0 && got == std::size_t(st.st_size)) {
                std::size_t extra = 0;
                err = orlix::readFully(fd, more, sizeof more, extra);
                bytes.append(more, qsizetype(extra));
                if (extra < sizeof more)
                    break;
                if (bytes.size() > kMaxBytes)
                    err = EFBIG;
            }
        }
    }
    ::close(fd);
    if (err != 0) {
        bytes.clear();
        return {FileState::Unreadable, err};
    }
    return {FileState::Read, 0};
}

QString reason(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

// The names of the stores' new files beside the settings file.
constexpr orlix::TempNameForm kTempNames{".orlix-settings-", ".tmp"};

// The file that path names, through any links: it is replaced, and a link
// to it stays a link. A link that leads nowhere names the file it would lead to.
QString followLinks(const QString &path)
{
    QFileInfo info(path);
    for (int depth = 0; depth < 40 && info.isSymLink(); ++depth) {
        const QString canonical = info.canonicalFilePath();
        if (!canonical.isEmpty())
            return canonical;
        info = QFileInfo(info.symLinkTarget());
    }
    return info.absoluteFilePath();
}

// Replaces the file at path by bytes: a new file in its folder, written,
// synced and renamed over it, then the folder synced. 0 or the errno of the
// failure; on any failure before the rename the file is as it was and the
// new one is gone. The file keeps its permissions; a new one gets 0666 less
// the umask, as any file the user makes.
int replaceWhole(const QString &path, const QByteArray &bytes)
{
    const QString target = followLinks(path);
    const std::string file = QFile::encodeName(target).toStdString();
    const std::string folder = QFile::encodeName(QFileInfo(target).absolutePath()).toStdString();
    struct stat st
    {
    };
    const bool exists = ::stat(file.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode))
        return S_ISDIR(st.st_mode) ? EISDIR : ENXIO;
    // A file the user may not write is not replaced, even in a folder that allows it.
    if (exists && ::access(file.c_str(), W_OK) != 0)
        return errno;
    orlix::LockedTempFile::removeAbandoned(folder, kTempNames);
    orlix::LockedTempFile temp(kTempNames);
    if (const int err = temp.create(folder, 0666))
        return err;
    if (exists && ::fchmod(temp.fd(), st.st_mode & 07777) != 0)
        return errno;
    if (const int err = orlix::writeFully(temp.fd(), bytes.constData(), std::size_t(bytes.size())))
        return err;
    const orlix::LockedTempFile::Committed done = temp.commit(file, folder);
    if (!done.renamed())
        return done.fileSync ? done.fileSync : done.rename;
    return done.folderSync;
}

// One writer of the settings of a folder at a time, across processes: an
// exclusive lock on the folder itself, which needs no file of its own (and
// so no space on a full disk). -1 with errno when it cannot be had.
class FolderLock
{
public:
    explicit FolderLock(const QString &folder)
        : m_fd(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        if (m_fd < 0)
            return;
        while (::flock(m_fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                const int err = errno;
                ::close(m_fd);
                m_fd = -1;
                errno = err;
                return;
            }
        }
    }
    ~FolderLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;
    bool locked() const { return m_fd >= 0; }

private:
    int m_fd;
};

} // namespace

TRegistryIniFile::TRegistryIniFile(const QString &name)
    : TRegistryIniFile(FromPath{},
                       QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                           QLatin1Char('/') + name + QLatin1String(".ini"))
{
}

TRegistryIniFile::TRegistryIniFile(FromPath, const QString &iniPath)
    : m_fileName(QFileInfo(iniPath).absoluteFilePath())
{
    QByteArray bytes;
    // Something there that is not a regular file is never opened again: the
    // store reads as empty and keeps what is written in memory.
    m_notRegular = readSettingsFile(m_fileName, bytes).state == FileState::NotRegular;
    orlix::settings::readIni(bytes, m_values);
}

TRegistryIniFile TRegistryIniFile::atPath(const QString &iniPath)
{
    return TRegistryIniFile(FromPath{}, iniPath);
}

TRegistryIniFile::TRegistryIniFile(TRegistryIniFile &&) noexcept = default;
TRegistryIniFile::~TRegistryIniFile() = default;

std::optional<QVariant> TRegistryIniFile::value(const QString &key) const
{
    const auto it = m_values.constFind(key);
    if (it == m_values.cend())
        return std::nullopt;
    return *it;
}

QStringList TRegistryIniFile::children(const QString &prefix, bool groups) const
{
    QStringList out;
    for (auto it = m_values.lowerBound(prefix); it != m_values.cend(); ++it) {
        if (!it.key().startsWith(prefix))
            break;
        const QStringView rest = QStringView(it.key()).sliced(prefix.size());
        const qsizetype slash = rest.indexOf(QLatin1Char('/'));
        if (groups && slash >= 0)
            out << rest.first(slash).toString();
        else if (!groups && slash < 0)
            out << rest.toString();
    }
    out.removeDuplicates();
    out.sort();
    return out;
}

void TRegistryIniFile::set(const QString &key, const QVariant &value)
{
    // QSettings drops a value without a name.
    if (key.isEmpty())
        return;
    m_values.insert(key, value);
    m_pending.push_back({key, value});
}

void TRegistryIniFile::remove(const QString &key)
{
    // An empty key would be every value; no caller means that.
    if (key.isEmpty())
        return;
    const QString below = key + QLatin1Char('/');
    for (auto it = m_values.lowerBound(below); it != m_values.end() && it.key().startsWith(below);)
        it = m_values.erase(it);
    m_values.remove(key);
    m_pending.push_back({key, std::nullopt});
}

bool TRegistryIniFile::fail(const QString &why)
{
    m_error = why;
    return false;
}

QString TRegistryIniFile::fileName() const
{
    return m_fileName;
}

QString TRegistryIniFile::key(const QString &section, const QString &ident) const
{
    // Values of the empty section live at the top level (QSettings' general group).
    if (section.isEmpty())
        return orlix::settings::normalizedKey(encodeName(ident));
    return orlix::settings::normalizedKey(encodeName(section) + QLatin1Char('/') +
                                          encodeName(ident));
}

QString TRegistryIniFile::ReadString(const QString &section, const QString &ident,
                                     const QString &defaultValue) const
{
    const QVariant v = value(key(section, ident)).value_or(QVariant());
    return v.isValid() ? valueText(v) : defaultValue;
}

void TRegistryIniFile::WriteString(const QString &section, const QString &ident,
                                   const QString &value)
{
    set(key(section, ident), value);
}

int TRegistryIniFile::ReadInteger(const QString &section, const QString &ident,
                                  int defaultValue) const
{
    const QVariant v = value(key(section, ident)).value_or(QVariant());
    if (!v.isValid())
        return defaultValue;
    bool ok = false;
    const int i = valueText(v).trimmed().toInt(&ok);
    return ok ? i : defaultValue;
}

void TRegistryIniFile::WriteInteger(const QString &section, const QString &ident, int value)
{
    set(key(section, ident), value);
}

bool TRegistryIniFile::ReadBool(const QString &section, const QString &ident,
                                bool defaultValue) const
{
    const QVariant v = value(key(section, ident)).value_or(QVariant());
    if (!v.isValid())
        return defaultValue;
    const QString t = valueText(v).trimmed();
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    bool ok = false;
    const int i = t.toInt(&ok);
    return ok ? i != 0 : defaultValue;
}

void TRegistryIniFile::WriteBool(const QString &section, const QString &ident, bool value)
{
    set(key(section, ident), value ? QStringLiteral("1") : QStringLiteral("0"));
}

double TRegistryIniFile::ReadFloat(const QString &section, const QString &ident,
                                   double defaultValue) const
{
    const QVariant v = value(key(section, ident)).value_or(QVariant());
    if (!v.isValid())
        return defaultValue;
    bool ok = false;
    const double d = valueText(v).trimmed().toDouble(&ok);
    return ok ? d : defaultValue;
}

void TRegistryIniFile::WriteFloat(const QString &section, const QString &ident, double value)
{
    // Shortest text that reads back to the same double, always with ".".
    set(key(section, ident), QString::number(value, 'g', QLocale::FloatingPointShortest));
}

bool TRegistryIniFile::SectionExists(const QString &section) const
{
    if (section.isEmpty())
        return !children(QString(), false).isEmpty();
    return children(QString(), true).contains(encodeName(section));
}

bool TRegistryIniFile::ValueExists(const QString &section, const QString &ident) const
{
    return value(key(section, ident)).has_value();
}

QStringList TRegistryIniFile::ReadSection(const QString &section) const
{
    if (section.isEmpty())
        return decodeNames(children(QString(), false));
    const QString group = orlix::settings::normalizedKey(encodeName(section));
    return decodeNames(children(group.isEmpty() ? group : group + QLatin1Char('/'), false));
}

QStringList TRegistryIniFile::ReadSections() const
{
    return decodeNames(children(QString(), true));
}

void TRegistryIniFile::EraseSection(const QString &section)
{
    if (section.isEmpty()) {
        // Only the values in the key itself; removing "" would wipe every section.
        for (const QString &k : children(QString(), false))
            remove(k);
        return;
    }
    remove(encodeName(section));
}

QStringList TRegistryIniFile::ReadList(const QString &section) const
{
    QStringList items;
    for (int i = 1;; ++i) {
        const QString item = ReadString(section, QString::number(i), QString());
        if (item.isEmpty())
            return items;
        items << item;
    }
}

void TRegistryIniFile::AppendToList(const QString &section, const QString &item)
{
    const QStringList items = ReadList(section);
    if (item.isEmpty() || items.contains(item))
        return;
    // Numbered now for the readers of this store; the file's own list
    // numbers it again when it is saved.
    m_values.insert(key(section, QString::number(items.size() + 1)), item);
    m_pending.push_back({section, item, true});
}

void TRegistryIniFile::DeleteKey(const QString &section, const QString &ident)
{
    remove(key(section, ident));
}

bool TRegistryIniFile::UpdateFile()
{
    m_error.clear();
    if (m_notRegular)
        return fail(QStringLiteral("Not a regular file"));
    // One writer at a time, in the folder the file is replaced in; the
    // folder is made for the first file in it.
    std::optional<FolderLock> lock;
    if (!m_pending.empty()) {
        const QString folder = QFileInfo(m_fileName).absolutePath();
        if (!QDir().mkpath(folder)) {
            // Why: what stands in the way, or the first folder that cannot be made.
            const int err = ::mkdir(QFile::encodeName(folder).constData(), 0777) == 0 ? 0 : errno;
            return fail(reason(err == EEXIST ? ENOTDIR : err));
        }
        lock.emplace(QFileInfo(followLinks(m_fileName)).absolutePath());
        if (!lock->locked())
            return fail(reason(errno));
    }
    // What others wrote meanwhile is read again and this store's changes are
    // made over it, so that two stores of one file keep each other's values.
    QByteArray bytes;
    const FileRead read = readSettingsFile(m_fileName, bytes);
    if (read.state == FileState::NotRegular)
        return fail(QStringLiteral("Not a regular file"));
    if (read.state == FileState::Unreadable)
        return fail(reason(read.error));
    orlix::settings::readIni(bytes, m_values);
    const std::vector<Change> pending = std::move(m_pending);
    m_pending.clear();
    for (const Change &c : pending) {
        if (c.append)
            AppendToList(c.key, c.value->toString());
        else if (c.value)
            set(c.key, *c.value);
        else
            remove(c.key);
    }
    if (m_pending.empty())
        return true;
    if (const int err = replaceWhole(m_fileName, orlix::settings::writeIni(m_values)))
        return fail(reason(err));
    m_pending.clear();
    return true;
}
