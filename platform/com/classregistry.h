#pragma once
// ClassRegistry: our class-registry file, "classes.ini" in $XDG_DATA_HOME/orlix/
// (~/.local/share/orlix/ by default). It records, per class id, the ProgID,
// the in-process library or the local server, the threading model and the type library, and per
// type library its name, version and file. Changes lock the file's companion
// "classes.ini.lock" (flock) and replace the file atomically (temp + rename),
// so that concurrent registrations neither lose entries nor leave a torn file.

#include "platform/com/comtypes.h"

#include <optional>
#include <string>
#include <vector>

namespace orlix::com {

struct ClassEntry
{
    CLSID clsid;
    std::u16string progId;
    std::u16string description;
    std::string libraryPath;       // in-process server library
    std::u16string threadingModel; // "Apartment", "Both", "Free"
    std::optional<GUID> typeLib;
    WORD typeLibMajor = 0;
    WORD typeLibMinor = 0;
    std::string localServerPath; // program serving the class out of process
};

struct TypeLibEntry
{
    GUID libid;
    WORD majorVersion = 1;
    WORD minorVersion = 0;
    std::u16string name;
    std::string path;
};

class ClassRegistry
{
public:
    explicit ClassRegistry(std::string filePath = defaultPath());
    static std::string defaultPath();
    const std::string &filePath() const { return m_path; }

    // Writes (or replaces) an entry. REGDB_E_WRITEREGDB when the file cannot
    // be written, E_INVALIDARG for texts with line breaks.
    HRESULT registerClass(const ClassEntry &entry) const;
    HRESULT registerTypeLib(const TypeLibEntry &entry) const;
    // Removes an entry; S_FALSE when there was none.
    HRESULT unregisterClass(REFCLSID clsid) const;
    HRESULT unregisterTypeLib(REFGUID libid, WORD majorVersion, WORD minorVersion) const;

    std::optional<ClassEntry> findClass(REFCLSID clsid) const;
    // ProgIDs compare without regard to case.
    std::optional<ClassEntry> findProgId(std::u16string_view progId) const;
    // The highest registered version of a library.
    std::optional<TypeLibEntry> findTypeLib(REFGUID libid) const;
    std::vector<ClassEntry> classes() const;

private:
    std::string m_path;
};

} // namespace orlix::com
