#pragma once
// The program's one writer of Windows bitmap files: 24 bits per pixel,
// uncompressed, rows bottom-up and padded to 4 bytes, as every window saves
// its pictures. The file replaces its target only when complete.

#include <QByteArray>
#include <QString>

class QImage;

// The bytes of image's bitmap file; empty, with the reason in error, for a
// null or too large picture.
QByteArray BitmapFileBytes(const QImage &image, QString *error = nullptr);

// Writes image (any format; converted to 24-bit colour) to fileName; false,
// with a readable reason in error, when the file could not be written.
bool SaveBitmapFile(const QImage &image, const QString &fileName, QString *error = nullptr);
