// Feeds arbitrary text, as a client of the blog bridge may send it, to the
// draft store's reading of picture references. Whatever the text, the copies
// are named img<n>.<known suffix>, no more than the store's limit, and every
// text outside the rewritten references stays as it was.

#include "platform/blog/draftpictures_p.h"
#include "platform/blog/draftstore.h"

#include <QRegularExpression>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString html = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    QString rewritten, reason;
    HRESULT hr = S_OK;
    std::vector<orlix::blog::detail::DraftPicture> pictures;
    const bool ok = orlix::blog::detail::gatherPictures(html, rewritten, pictures, hr, reason);
    if (!ok) {
        if (!FAILED(hr) || reason.isEmpty())
            std::abort();
        return 0;
    }
    if (int(pictures.size()) > orlix::blog::DraftStore::kMaxPictures)
        std::abort();
    static const QRegularExpression name(QStringLiteral("^img[1-9][0-9]*\\.(bmp|png|jpg|gif)$"));
    for (const auto &p : pictures)
        if (!name.match(p.name).hasMatch())
            std::abort();
    if (pictures.empty() && rewritten != html)
        std::abort();
    return 0;
}
