#include "common/bmpfile.h"

#include "platform/base/lebytes.h"
#include "platform/storage/replacefile.h"

#include <QImage>

#include <cstdint>
#include <cstring>
#include <vector>

using orlix::storeLE16;
using orlix::storeLE32;

bool SaveBitmapFile(const QImage &image, const QString &fileName, QString *error)
{
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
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

    std::vector<std::uint8_t> file(54 + std::size_t(pixelBytes), 0);
    std::uint8_t *p = file.data();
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

    orlix::storage::ReplaceFileWriter out;
    HRESULT hr = out.begin(fileName.toStdU16String());
    if (SUCCEEDED(hr))
        hr = out.write(file.data(), file.size());
    if (SUCCEEDED(hr))
        hr = out.commit();
    if (FAILED(hr)) {
        out.abandon();
        return fail(QStringLiteral("Cannot create file \"%1\" (0x%2).")
                        .arg(fileName)
                        .arg(std::uint32_t(hr), 8, 16, QLatin1Char('0')));
    }
    return true;
}
