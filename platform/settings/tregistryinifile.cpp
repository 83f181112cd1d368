#include "platform/settings/tregistryinifile.h"

#include "platform/base/regularfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QLockFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <atomic>
#include <utility>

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

FileState readSettingsFile(const QString &path, QByteArray &bytes)
{
    bytes.clear();
    const int fd = orlix::openRegularFile(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0) {
        if (errno == EISDIR || errno == ENXIO)
            return FileState::NotRegular;
        return errno == ENOENT ? FileState::Missing : FileState::Unreadable;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return FileState::Unreadable;
    }
    bytes = file.readAll();
    return file.error() == QFileDevice::NoError ? FileState::Read : FileState::Unreadable;
}

// The folder of the stores' working copies: this process's own, so that
// QSettings, which opens its file by name, only ever opens what we wrote.
const QTemporaryDir &copiesFolder()
{
    static const QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/orlix-settings-XXXXXX"));
    return folder;
}

// A working copy holding bytes, under a name never used before; empty when
// it cannot be written.
QString makeCopy(const QByteArray &bytes)
{
    static std::atomic<quint64> next{0};
    if (!copiesFolder().isValid())
        return {};
    const QString path = copiesFolder().filePath(QStringLiteral("%1.ini").arg(++next));
    QFile copy(path);
    if (!copy.open(QIODevice::WriteOnly | QIODevice::NewOnly) ||
        copy.write(bytes) != bytes.size()) {
        copy.remove();
        return {};
    }
    return path;
}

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
    m_notRegular = readSettingsFile(m_fileName, bytes) == FileState::NotRegular;
    loadCopy(bytes);
}

void TRegistryIniFile::loadCopy(const QByteArray &bytes)
{
    m_settings.reset();
    if (!m_copyPath.isEmpty())
        QFile::remove(m_copyPath);
    m_copyPath = makeCopy(bytes);
    // Without a copy the store lives in memory only, on a path below
    // /dev/null that can neither exist nor be created.
    m_settings = std::make_unique<QSettings>(
        m_copyPath.isEmpty() ? QStringLiteral("/dev/null/settings.ini") : m_copyPath,
        QSettings::IniFormat);
}

TRegistryIniFile TRegistryIniFile::atPath(const QString &iniPath)
{
    return TRegistryIniFile(FromPath{}, iniPath);
}

TRegistryIniFile::TRegistryIniFile(TRegistryIniFile &&other) noexcept
    : m_fileName(std::move(other.m_fileName)), m_notRegular(other.m_notRegular),
      m_copyPath(std::exchange(other.m_copyPath, QString())),
      m_settings(std::move(other.m_settings)), m_pending(std::move(other.m_pending))
{
}

TRegistryIniFile::~TRegistryIniFile()
{
    m_settings.reset();
    if (!m_copyPath.isEmpty())
        QFile::remove(m_copyPath);
}

void TRegistryIniFile::set(const QString &key, const QVariant &value)
{
    m_settings->setValue(key, value);
    m_pending.push_back({key, value});
}

void TRegistryIniFile::remove(const QString &key)
{
    m_settings->remove(key);
    m_pending.push_back({key, std::nullopt});
}

QString TRegistryIniFile::fileName() const
{
    return m_fileName;
}

QString TRegistryIniFile::key(const QString &section, const QString &ident) const
{
    // Values of the empty section live at the top level (QSettings' general group).
    if (section.isEmpty())
        return encodeName(ident);
    return encodeName(section) + QLatin1Char('/') + encodeName(ident);
}

QString TRegistryIniFile::ReadString(const QString &section, const QString &ident,
                                     const QString &defaultValue) const
{
    const QVariant v = m_settings->value(key(section, ident));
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
    const QVariant v = m_settings->value(key(section, ident));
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
    const QVariant v = m_settings->value(key(section, ident));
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
    const QVariant v = m_settings->value(key(section, ident));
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
        return !m_settings->childKeys().isEmpty();
    return m_settings->childGroups().contains(encodeName(section));
}

bool TRegistryIniFile::ValueExists(const QString &section, const QString &ident) const
{
    return m_settings->contains(key(section, ident));
}

QStringList TRegistryIniFile::ReadSection(const QString &section) const
{
    if (section.isEmpty())
        return decodeNames(m_settings->childKeys());
    m_settings->beginGroup(encodeName(section));
    const QStringList keys = m_settings->childKeys();
    m_settings->endGroup();
    return decodeNames(keys);
}

QStringList TRegistryIniFile::ReadSections() const
{
    return decodeNames(m_settings->childGroups());
}

void TRegistryIniFile::EraseSection(const QString &section)
{
    if (section.isEmpty()) {
        // Only the values in the key itself; removing "" would wipe every section.
        for (const QString &k : m_settings->childKeys())
            remove(k);
        return;
    }
    remove(encodeName(section));
}

void TRegistryIniFile::DeleteKey(const QString &section, const QString &ident)
{
    remove(key(section, ident));
}

bool TRegistryIniFile::UpdateFile()
{
    if (m_notRegular)
        return false;
    // One writer at a time, as QSettings' own files are written; the folder
    // is made for the first file in it.
    std::optional<QLockFile> lock;
    if (!m_pending.empty()) {
        QDir().mkpath(QFileInfo(m_fileName).absolutePath());
        lock.emplace(m_fileName + QStringLiteral(".lock"));
        if (!lock->lock())
            return false;
    }
    // What others wrote meanwhile is read again and this store's changes are
    // made over it, so that two stores of one file keep each other's values.
    QByteArray bytes;
    const FileState state = readSettingsFile(m_fileName, bytes);
    if (state == FileState::NotRegular || state == FileState::Unreadable)
        return false;
    loadCopy(bytes);
    for (const Change &c : m_pending) {
        if (c.value)
            m_settings->setValue(c.key, *c.value);
        else
            m_settings->remove(c.key);
    }
    if (m_pending.empty())
        return m_settings->status() == QSettings::NoError;
    m_settings->sync();
    if (m_copyPath.isEmpty() || m_settings->status() != QSettings::NoError)
        return false;
    QFile copy(m_copyPath);
    if (!copy.open(QIODevice::ReadOnly))
        return false;
    // Replaced whole by a rename, never written in place.
    QSaveFile out(m_fileName);
    if (!out.open(QIODevice::WriteOnly) || out.write(copy.readAll()) < 0 || !out.commit())
        return false;
    m_pending.clear();
    return true;
}
