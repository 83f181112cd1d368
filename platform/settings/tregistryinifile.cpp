#include "platform/settings/tregistryinifile.h"

#include "platform/base/regularfile.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>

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

// True when something at iniPath is not a regular file: a FIFO, whose open
// would wait for a writer for ever, a device or a directory. A missing or
// unreadable file is QSettings' own case.
bool notRegularFile(const QString &iniPath)
{
    const int fd = orlix::openRegularFile(QFile::encodeName(iniPath).constData(), O_RDONLY);
    if (fd >= 0) {
        ::close(fd);
        return false;
    }
    return errno == EISDIR || errno == ENXIO;
}

} // namespace

TRegistryIniFile::TRegistryIniFile(const QString &name)
    : TRegistryIniFile(FromPath{},
                       QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                           QLatin1Char('/') + name + QLatin1String(".ini"))
{
}

TRegistryIniFile::TRegistryIniFile(FromPath, const QString &iniPath)
    : m_fileName(QFileInfo(iniPath).absoluteFilePath()), m_notRegular(notRegularFile(iniPath))
{
    // Such a file is never opened: the store reads as empty at once and keeps
    // what is written in memory, on a path below /dev/null that can neither
    // exist nor be created, and UpdateFile fails.
    m_settings = std::make_unique<QSettings>(
        m_notRegular ? QStringLiteral("/dev/null/") + QFileInfo(iniPath).fileName() : iniPath,
        QSettings::IniFormat);
}

TRegistryIniFile TRegistryIniFile::atPath(const QString &iniPath)
{
    return TRegistryIniFile(FromPath{}, iniPath);
}

TRegistryIniFile::TRegistryIniFile(TRegistryIniFile &&) noexcept = default;
TRegistryIniFile::~TRegistryIniFile() = default;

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
    m_settings->setValue(key(section, ident), value);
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
    m_settings->setValue(key(section, ident), value);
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
    m_settings->setValue(key(section, ident), value ? QStringLiteral("1") : QStringLiteral("0"));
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
    m_settings->setValue(key(section, ident),
                         QString::number(value, 'g', QLocale::FloatingPointShortest));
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
            m_settings->remove(k);
        return;
    }
    m_settings->remove(encodeName(section));
}

void TRegistryIniFile::DeleteKey(const QString &section, const QString &ident)
{
    m_settings->remove(key(section, ident));
}

bool TRegistryIniFile::UpdateFile()
{
    if (m_notRegular)
        return false;
    m_settings->sync();
    return m_settings->status() == QSettings::NoError;
}
