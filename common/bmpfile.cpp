#include "common/bmpfile.h"

#include "common/userfile.h"
#include "platform/base/lebytes.h"
#include "platform/base/wholefile.h"

#include <QFile>
#include <QImage>

#include <cstdint>
#include <cstring>
#include <vector>

using orlix::storeLE16;
using orlix::storeLE32;

QByteArray BitmapFileBytes(const QImage &image, QString *error)
{
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return QByteArray();
    };
    if (image.isNull())
        return fail(QStringLiteral("There is no picture to save."));
    // Byte order blue, green, red: the bitmap's own.
    const QImage bgr = image.convertToFormat(QImage::Format_BGR888);
    const std::uint32_t w = std::uint32_t(bgr.width()), h = std::uint32_t(bgr.height());
    const std::uint32_t row = (w * 3 + 3) & ~3u;
    const std::uint64_t pixelBytes = std::uint64_t(row) * h;
    if (pixelBytes + 54 > 0x7FFFFFFFull)
        return fail(QStringLiteral("The picture is too large for a bitmap file."));

    QByteArray file(qsizetype(54 + pixelBytes), '\0');
    auto *p = reinterpret_cast<std::uint8_t *>(file.data());
    p[0] = 'B';
    p[1] = 'M';
    storeLE32(p + 2, std::uint32_t(file.size())); // bfSize
    storeLE32(p + 10, 54);                        // bfOffBits
    storeLE32(p + 14, 40);                        // biSize
    storeLE32(p + 18, w);                         // biWidth
    storeLE32(p + 22, h);                         // biHeight: bottom-up
    storeLE16(p + 26, 1);                         // biPlanes
    storeLE16(p + 28, 24);                        // biBitCount
    storeLE32(p + 34, std::uint32_t(pixelBytes)); // biSizeImage
    for (std::uint32_t y = 0; y < h; ++y)
        std::memcpy(p + 54 + std::size_t(h - 1 - y) * row, bgr.constScanLine(int(y)),
                    std::size_t(w) * 3);

    return file;
}

bool SaveBitmapFile(const QImage &image, const QString &fileName, QString *error)
{
    const QByteArray file = BitmapFileBytes(image, error);
    if (file.isEmpty())
        return false;
    const int err = orlix::writeWholeFile(QFile::encodeName(fileName).toStdString(),
                                          file.constData(), std::size_t(file.size()));
    if (err != 0) {
        if (error)
            *error = cannotCreateFileText(fileName, err);
        return false;
    }
    return true;
}
