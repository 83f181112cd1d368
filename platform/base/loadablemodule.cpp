#include "platform/base/loadablemodule.h"

#include <QDir>
#include <QLibrary>

namespace orlix {

QFunctionPointer resolveModuleEntry(const QString &folder, const QString &fileName,
                                    const char *entry, QString *error)
{
    // The library object may go: a QLibrary left alone never unloads its module.
    QLibrary module(QDir(folder).filePath(fileName));
    const QFunctionPointer found = module.resolve(entry);
    if (!found)
        *error = module.errorString();
    return found;
}

} // namespace orlix
