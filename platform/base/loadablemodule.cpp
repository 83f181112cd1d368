#include "platform/base/loadablemodule.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <dlfcn.h>

namespace orlix {

void *openLibrary(const QString &fileName, QString *error)
{
    // Exactly the file asked for: a path is not tried under other names, so
    // the reason names the file that is missing. Calls into the libraries
    // under it are bound at their first use, and its symbols stay its own.
    void *library = ::dlopen(QFile::encodeName(fileName).constData(), RTLD_LAZY | RTLD_LOCAL);
    if (!library) {
        const char *reason = ::dlerror();
        *error = reason ? QString::fromLocal8Bit(reason) : fileName;
    }
    return library;
}

QFunctionPointer libraryEntry(void *library, const char *name)
{
    return library ? reinterpret_cast<QFunctionPointer>(::dlsym(library, name)) : nullptr;
}

QFunctionPointer resolveModuleEntry(const QString &folder, const QString &fileName,
                                    const char *entry, QString *error)
{
    const QString path = QDir(folder).filePath(fileName);
    void *module = openLibrary(path, error);
    if (!module)
        return nullptr;
    const QFunctionPointer found = libraryEntry(module, entry);
    if (!found)
        *error = QCoreApplication::translate("LoadableModule", "%1 has no entry point %2")
                     .arg(path, QLatin1String(entry));
    return found;
}

} // namespace orlix
