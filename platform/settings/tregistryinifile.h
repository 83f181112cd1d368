#pragma once
// The per-user settings store: INI-style sections of named values, kept in
// "<name>.ini" in the user's config folder (~/.config/Orlix.ini for "Orlix").
// Every part of the program reads and writes its settings through this class.
//
// Booleans are written as "0"/"1" and read from "0"/"1"/"true"/"false" (any
// other integer is true when not 0); integers are read from numbers or number
// texts. An empty section name means the values that lie directly in the key.

//
// The file is read whole into memory through the descriptor that checked it,
// and replaced whole: a new file beside it, every write checked, synced and
// renamed over it (a link is followed and stays a link). No copy of it is
// ever made anywhere else, so a run that is killed leaves nothing behind.

#include "platform/settings/iniformat.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <vector>

class TRegistryIniFile
{
public:
    // name: the key name, e.g. "Orlix".
    explicit TRegistryIniFile(const QString &name);
    // The store in an explicit file (tests, tools).
    static TRegistryIniFile atPath(const QString &iniPath);
    TRegistryIniFile(TRegistryIniFile &&) noexcept;
    ~TRegistryIniFile();

    // The file asked for. It is read through the descriptor that checked it;
    // something there that is not a regular file (a FIFO, a device, a
    // directory) is never read: the store reads as empty and UpdateFile fails.
    QString fileName() const;

    QString ReadString(const QString &section, const QString &ident,
                       const QString &defaultValue) const;
    void WriteString(const QString &section, const QString &ident, const QString &value);
    int ReadInteger(const QString &section, const QString &ident, int defaultValue) const;
    void WriteInteger(const QString &section, const QString &ident, int value);
    bool ReadBool(const QString &section, const QString &ident, bool defaultValue) const;
    void WriteBool(const QString &section, const QString &ident, bool value);
    double ReadFloat(const QString &section, const QString &ident, double defaultValue) const;
    void WriteFloat(const QString &section, const QString &ident, double value);

    bool SectionExists(const QString &section) const;
    bool ValueExists(const QString &section, const QString &ident) const;
    // The names of the values of a section (not of its subsections).
    QStringList ReadSection(const QString &section) const;
    // The names of all sections.
    QStringList ReadSections() const;
    void EraseSection(const QString &section);
    // The numbered list of a section: its values "1", "2", ... up to the
    // first missing or empty one.
    QStringList ReadList(const QString &section) const;
    // Appends item to the numbered list of section unless the list holds it
    // (compared exactly). Its number is chosen again at every UpdateFile from
    // the list the file holds then, so that stores of one file appending at
    // once keep every item, each once.
    void AppendToList(const QString &section, const QString &item);
    void DeleteKey(const QString &section, const QString &ident);
    // Reads the file again and writes this store's changes over what it holds
    // now; false when the file could not be read or written, and then the
    // file is as it was, the changes are kept for the next call, and
    // lastError() says why.
    bool UpdateFile();
    // Why the last UpdateFile failed, in words ("No space left on device").
    QString lastError() const { return m_error; }

private:
    struct FromPath
    {
    };
    TRegistryIniFile(FromPath, const QString &iniPath);
    QString key(const QString &section, const QString &ident) const;
    std::optional<QVariant> value(const QString &key) const;
    // The names of the values (groups false) or groups directly below prefix.
    QStringList children(const QString &prefix, bool groups) const;
    void set(const QString &key, const QVariant &value);
    void remove(const QString &key);
    bool fail(const QString &why);

    // A change not yet in the file: a value set, or a key or group removed;
    // or an item appended to the list of the section named by key.
    struct Change
    {
        QString key;
        std::optional<QVariant> value;
        bool append = false;
    };

    QString m_fileName;
    bool m_notRegular = false;
    orlix::settings::IniValues m_values;
    std::vector<Change> m_pending;
    QString m_error;
};
