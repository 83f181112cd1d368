#pragma once
// Modules beside the program that are loaded at their first use, so that the
// libraries under them are neither loaded nor relocated at every start. A
// module is loaded once and never unloaded; its entry point is found by name.

#include <QString>

namespace orlix {

// The entry point `entry` of the module fileName in folder, loaded now if it
// is not yet. Null, with the loader's reason (which names the module's path)
// in *error, when the module cannot be loaded or has no such entry point.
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
