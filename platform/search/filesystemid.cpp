#include "platform/search/filesystemid.h"

#include <QFile>

#include <sys/stat.h>

namespace orlix::search {

// Fills a FileStat from one stat call, or lstat when links are not followed; any failure, a
// missing entry included, yields the default with exists false and device -1.
FileStat statPath(const QString &path, bool followLinks)
{
    struct stat st{};
    const QByteArray name = QFile::encodeName(path);
    if ((followLinks ? ::stat(name.constData(), &st) : ::lstat(name.constData(), &st)) != 0)
        return {};
    FileStat out;
    out.exists = true;
    out.isDir = S_ISDIR(st.st_mode);
    out.isLink = S_ISLNK(st.st_mode);
    out.size = qint64(st.st_size);
    // Seconds and nanoseconds are joined into one count: 5 s and 250 ns give 5000000250.
    out.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + qint64(st.st_mtim.tv_nsec);
    out.device = qint64(st.st_dev);
    return out;
}

} // namespace orlix::search
