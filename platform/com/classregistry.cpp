#include "platform/com/classregistry.h"

#include "platform/base/fdio.h"
#include "platform/base/regularfile.h"
#include "platform/base/wholefile.h"
#include "platform/com/typelib.h"
#include "platform/com/utf.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orlix::com {

namespace {

struct Section
{
    std::string name;
    std::vector<std::pair<std::string, std::string>> keys;

    std::string value(std::string_view key) const
    {
        for (const auto &[k, v] : keys)
            if (k == key)
                return v;
        return {};
    }
};
using Ini = std::vector<Section>;

Ini parseIni(const std::string &text)
{
    Ini ini;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line.front() == '[' && line.back() == ']') {
            ini.push_back({line.substr(1, line.size() - 2), {}});
        } else if (const auto eq = line.find('='); eq != std::string::npos && !ini.empty()) {
            ini.back().keys.emplace_back(line.substr(0, eq), line.substr(eq + 1));
        }
    }
    return ini;
}

std::string formatIni(const Ini &ini)
{
    std::string out;
    for (const Section &s : ini) {
        out += "[" + s.name + "]\n";
        for (const auto &[k, v] : s.keys)
            out += k + "=" + v + "\n";
        out += "\n";
    }
    return out;
}

bool hasLineBreak(std::string_view s)
{
    return s.find_first_of("\r\n") != std::string_view::npos;
}

std::string classSection(REFCLSID clsid)
{
    return "CLSID " + formatGuid(clsid);
}

std::string typeLibSection(REFGUID libid, WORD major, WORD minor)
{
    return "TypeLib " + formatGuid(libid) + " " + std::to_string(major) + "." +
           std::to_string(minor);
}

bool parseVersion(std::string_view text, WORD &major, WORD &minor)
{
    const auto dot = text.find('.');
    if (dot == std::string_view::npos)
        return false;
    char *end = nullptr;
    const std::string a(text.substr(0, dot)), b(text.substr(dot + 1));
    const unsigned long ma = std::strtoul(a.c_str(), &end, 10);
    if (a.empty() || *end || ma > 0xFFFF)
        return false;
    const unsigned long mi = std::strtoul(b.c_str(), &end, 10);
    if (b.empty() || *end || mi > 0xFFFF)
        return false;
    major = WORD(ma);
    minor = WORD(mi);
    return true;
}

std::optional<ClassEntry> toClass(const Section &s)
{
    if (s.name.rfind("CLSID ", 0) != 0)
        return std::nullopt;
    const auto clsid = parseGuid(std::string_view(s.name).substr(6));
    if (!clsid)
        return std::nullopt;
    ClassEntry e;
    e.clsid = *clsid;
    e.progId = toUtf16(s.value("ProgID"));
    e.description = toUtf16(s.value("Description"));
    e.libraryPath = s.value("Library");
    e.localServerPath = s.value("LocalServer");
    e.threadingModel = toUtf16(s.value("ThreadingModel"));
    if (const auto lib = parseGuid(s.value("TypeLib"))) {
        e.typeLib = *lib;
        parseVersion(s.value("Version"), e.typeLibMajor, e.typeLibMinor);
    }
    return e;
}

std::optional<TypeLibEntry> toTypeLib(const Section &s)
{
    if (s.name.rfind("TypeLib ", 0) != 0 || s.name.size() < 8 + 38 + 2)
        return std::nullopt;
    const auto libid = parseGuid(std::string_view(s.name).substr(8, 38));
    TypeLibEntry e;
    if (!libid || s.name[8 + 38] != ' ' ||
        !parseVersion(std::string_view(s.name).substr(8 + 38 + 1), e.majorVersion, e.minorVersion))
        return std::nullopt;
    e.libid = *libid;
    e.name = toUtf16(s.value("Name"));
    e.path = s.value("Path");
    return e;
}

// Missing file: an empty registry. A FIFO, a device or a directory there is
// refused at once instead of waited on.
bool readText(const std::string &path, std::string &text)
{
    text.clear();
    const int fd = orlix::openRegularFile(path.c_str(), O_RDONLY);
    if (fd < 0)
        return errno == ENOENT;
    char buf[65536];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0)
        text.append(buf, std::size_t(n));
    ::close(fd);
    return n == 0;
}

Ini load(const std::string &path)
{
    std::string text;
    readText(path, text);
    return parseIni(text);
}

bool makeDirectories(const std::string &dir)
{
    std::string partial;
    std::size_t pos = 0;
    while (pos != std::string::npos) {
        pos = dir.find('/', pos + 1);
        partial = dir.substr(0, pos);
        if (!partial.empty() && ::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

// Read, change and replace the file whole under an exclusive lock.
HRESULT modify(const std::string &path, const std::function<HRESULT(Ini &)> &change)
{
    const auto slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
    if (!makeDirectories(dir))
        return REGDB_E_WRITEREGDB;
    const int lockFd = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd < 0)
        return REGDB_E_WRITEREGDB;
    HRESULT hr = REGDB_E_WRITEREGDB;
    int rc;
    while ((rc = ::flock(lockFd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (rc == 0) {
        std::string text;
        if (!readText(path, text)) {
            hr = REGDB_E_READREGDB;
        } else {
            Ini ini = parseIni(text);
            hr = change(ini);
            if (hr == S_OK) {
                const std::string formatted = formatIni(ini);
                if (orlix::writeWholeFile(path, formatted.data(), formatted.size(), 0600) != 0)
                    hr = REGDB_E_WRITEREGDB;
            }
        }
    }
    ::close(lockFd); // releases the lock
    return hr;
}

void setSection(Ini &ini, Section section)
{
    for (Section &s : ini)
        if (s.name == section.name) {
            s = std::move(section);
            return;
        }
    ini.push_back(std::move(section));
}

HRESULT removeSection(Ini &ini, const std::string &name)
{
    const auto before = ini.size();
    std::erase_if(ini, [&](const Section &s) { return s.name == name; });
    return ini.size() == before ? S_FALSE : S_OK;
}

// Adds or replaces one section; values may not break the line format.
HRESULT writeSection(const std::string &path, Section section)
{
    for (const auto &kv : section.keys)
        if (hasLineBreak(kv.second))
            return E_INVALIDARG;
    return modify(path, [&](Ini &ini) {
        setSection(ini, section);
        return S_OK;
    });
}

} // namespace

ClassRegistry::ClassRegistry(std::string filePath) : m_path(std::move(filePath)) {}

std::string ClassRegistry::defaultPath()
{
    const char *data = std::getenv("XDG_DATA_HOME");
    std::string base;
    if (data && *data == '/') {
        base = data;
    } else {
        const char *home = std::getenv("HOME");
        base = std::string(home ? home : "") + "/.local/share";
    }
    return base + "/orlix/classes.ini";
}

HRESULT ClassRegistry::registerClass(const ClassEntry &entry) const
{
    Section s{classSection(entry.clsid), {}};
    s.keys = {{"ProgID", toUtf8(entry.progId)},
              {"Description", toUtf8(entry.description)},
              {"Library", entry.libraryPath},
              {"ThreadingModel", toUtf8(entry.threadingModel)}};
    if (!entry.localServerPath.empty())
        s.keys.emplace_back("LocalServer", entry.localServerPath);
    if (entry.typeLib) {
        s.keys.emplace_back("TypeLib", formatGuid(*entry.typeLib));
        s.keys.emplace_back("Version", std::to_string(entry.typeLibMajor) + "." +
                                           std::to_string(entry.typeLibMinor));
    }
    return writeSection(m_path, std::move(s));
}

HRESULT ClassRegistry::registerTypeLib(const TypeLibEntry &entry) const
{
    Section s{typeLibSection(entry.libid, entry.majorVersion, entry.minorVersion),
              {{"Name", toUtf8(entry.name)}, {"Path", entry.path}}};
    return writeSection(m_path, std::move(s));
}

HRESULT ClassRegistry::unregisterClass(REFCLSID clsid) const
{
    HRESULT result = S_FALSE;
    const HRESULT hr = modify(m_path, [&](Ini &ini) {
        result = removeSection(ini, classSection(clsid));
        return result == S_OK ? S_OK : S_FALSE; // nothing to write when absent
    });
    return FAILED(hr) ? hr : result;
}

HRESULT ClassRegistry::unregisterTypeLib(REFGUID libid, WORD major, WORD minor) const
{
    HRESULT result = S_FALSE;
    const HRESULT hr = modify(m_path, [&](Ini &ini) {
        result = removeSection(ini, typeLibSection(libid, major, minor));
        return result;
    });
    return FAILED(hr) ? hr : result;
}

std::optional<ClassEntry> ClassRegistry::findClass(REFCLSID clsid) const
{
    const std::string name = classSection(clsid);
    for (const Section &s : load(m_path))
        if (s.name == name)
            return toClass(s);
    return std::nullopt;
}

std::optional<ClassEntry> ClassRegistry::findProgId(std::u16string_view progId) const
{
    for (const Section &s : load(m_path))
        if (auto e = toClass(s); e && !e->progId.empty() && namesEqual(e->progId, progId))
            return e;
    return std::nullopt;
}

std::optional<TypeLibEntry> ClassRegistry::findTypeLib(REFGUID libid) const
{
    std::optional<TypeLibEntry> best;
    for (const Section &s : load(m_path))
        if (auto e = toTypeLib(s); e && e->libid == libid &&
                                   (!best || std::pair(e->majorVersion, e->minorVersion) >
                                                 std::pair(best->majorVersion, best->minorVersion)))
            best = e;
    return best;
}

std::vector<ClassEntry> ClassRegistry::classes() const
{
    std::vector<ClassEntry> all;
    for (const Section &s : load(m_path))
        if (auto e = toClass(s))
            all.push_back(*e);
    return all;
}

} // namespace orlix::com
