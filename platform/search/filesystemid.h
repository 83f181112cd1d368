#pragma once
// The file system a folder lies on, so that a walk of folders can stay on
// the one it started from.

#include <QString>

namespace orlix::search {

// An id equal for folders on the same file system; -1 when path cannot be read.
qint64 fileSystemId(const QString &path);

} // namespace orlix::search
