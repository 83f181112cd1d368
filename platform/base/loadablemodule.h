#pragma once
// Libraries loaded at their first use, so that they and the libraries under
// them are neither loaded nor relocated at every start: modules beside the
// program (the blog window's browser, the JScript engine), found by path, and
// system libraries (libcurl, OpenSSL), found by soname. A library is loaded
// once and never unloaded; its entry points are found by name.

#include <QString>

namespace orlix {

// The library at fileName (a path, or a soname the system's loader looks
// for), loaded now if it is not yet. Null, with the loader's reason (which
// names the file it looked for) in *error, when it cannot be loaded.
void *openLibrary(const QString &fileName, QString *error);

// The entry point `name` of a loaded library; null when it has none.
QFunctionPointer libraryEntry(void *library, const char *name);

// The same, as the entry point's own function type; false when it has none.
template <class Function> bool bindEntry(void *library, const char *name, Function &entry)
{
    entry = reinterpret_cast<Function>(libraryEntry(library, name));
    return entry != nullptr;
}

// The entry point `entry` of the module fileName in folder, loaded now if it
// is not yet. Null, with the reason (which names the module's path) in
// *error, when the module cannot be loaded or has no such entry point.
QFunctionPointer resolveModuleEntry(const QString &folder, const QString &fileName,
                                    const char *entry, QString *error);

// The same, as the entry point's own function type.
template <class Function>
Function *moduleEntry(const QString &folder, const QString &fileName, const char *entry,
                      QString *error)
{
    return reinterpret_cast<Function *>(resolveModuleEntry(folder, fileName, entry, error));
}

} // namespace orlix
