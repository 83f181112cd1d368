#pragma once
// System libraries the cloud clients load at their first use rather than at
// every start of the program (most sessions never reach the cloud), through
// the program's loader of such libraries, with the cloud's own texts.

#include "platform/base/loadablemodule.h"

#include <QCoreApplication>
#include <QString>

namespace orlix::cloud {

// The library, or null with the loader's reason in *error ("Cannot load
// libcurl: ...", title naming the library as the user knows it).
inline void *openSystemLibrary(const char *soname, const char *title, QString *error)
{
    QString reason;
    void *library = orlix::openLibrary(QString::fromLatin1(soname), &reason);
    if (!library)
        *error = QCoreApplication::translate("SystemLibrary", "Cannot load %1: %2")
                     .arg(QLatin1String(title), reason);
    return library;
}

// Binds one entry point by its name; false, with the first missing name in
// *error, when the library has none.
template <class Function>
bool bindEntry(void *library, const char *title, const char *name, Function &entry, QString *error)
{
    const bool found = orlix::bindEntry(library, name, entry);
    if (!found && error->isEmpty())
        *error = QCoreApplication::translate("SystemLibrary", "%1 has no %2")
                     .arg(QLatin1String(title), QLatin1String(name));
    return found;
}

} // namespace orlix::cloud
