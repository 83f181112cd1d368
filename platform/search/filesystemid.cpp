#include "platform/search/filesystemid.h"

#include <QFile>

#include <sys/stat.h>

namespace orlix::search {

qint64 fileSystemId(const QString &path)
{
    struct stat st{};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return qint64(st.st_dev);
}

} // namespace orlix::search
