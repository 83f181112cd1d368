#pragma once
// System libraries the cloud clients load at their first use rather than at
// every start of the program (most sessions never reach the cloud): opened by
// soname, bound by entry-point name, never unloaded.

#include <QString>

#include <dlfcn.h>

namespace orlix::cloud {

// The library, or null with the loader's reason in *error ("Cannot load
// libcurl: ...", title naming the library as the user knows it).
inline void *openSystemLibrary(const char *soname, const char *title, QString *error)
{
    void *library = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!library)
        *error = QStringLiteral("Cannot load %1: %2")
                     .arg(QLatin1String(title), QString::fromLocal8Bit(dlerror()));
    return library;
}

// Binds one entry point by its name; false, with the first missing name in
// *error, when the library has none.
template <class Function>
bool bindEntry(void *library, const char *title, const char *name, Function &entry, QString *error)
{
    entry = reinterpret_cast<Function>(dlsym(library, name));
    if (!entry && error->isEmpty())
        *error = QStringLiteral("%1 has no %2").arg(QLatin1String(title), QLatin1String(name));
    return entry != nullptr;
}

} // namespace orlix::cloud
