#pragma once
// Between the automation layer's UTF-16 strings and Qt's, and the one way
// file paths are compared.

#include <QDir>
#include <QFileInfo>
#include <QString>

#include <string>
#include <string_view>

namespace orlix {

inline QString fromU16(std::u16string_view s)
{
    return QString::fromUtf16(s.data(), qsizetype(s.size()));
}

inline std::u16string toU16(const QString &s)
{
    return std::u16string(reinterpret_cast<const char16_t *>(s.utf16()), std::size_t(s.size()));
}

// The file a path names: links resolved, letter case kept (the file system
// tells "a.qyf" from "A.qyf"). A path that names no file gives its cleaned
// absolute form.
inline QString canonicalPath(const QString &path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

} // namespace orlix
