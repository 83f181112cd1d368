#pragma once
// What a walk of folders needs to know of an entry, from one system call:
// whether it is a folder or a link, its size, its modification time and the
// file system it lies on.

#include <QString>

namespace orlix::search {

struct FileStat
{
    bool exists = false;
    bool isDir = false;
    bool isLink = false; // only when links are not followed
    qint64 size = 0;
    qint64 mtimeNs = 0; // nanoseconds since the epoch
    qint64 device = -1; // equal for entries on the same file system
};

FileStat statPath(const QString &path, bool followLinks = true);

// The file system a folder lies on; -1 when path cannot be read.
inline qint64 fileSystemId(const QString &path) { return statPath(path).device; }

} // namespace orlix::search
