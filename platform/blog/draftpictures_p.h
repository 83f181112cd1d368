#pragma once
// The draft store's reading of an entry's picture references (outside input),
// apart so that the fuzz target reaches it.

#include "platform/base/hresult.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace orlix::blog::detail {

struct DraftPicture
{
    QString name; // img1.bmp, img2.png, ...
    QByteArray bytes;
};

// Points the page's pictures that are regular local files of a known picture
// format at copies named img1, img2, ... (in the order of their first
// reference; a file referred to twice is copied once) and reads them; every
// other reference stays as it is. False, with a result and its reason, when
// the pictures pass the store's limits.
bool gatherPictures(const QString &html, QString &rewritten, std::vector<DraftPicture> &pictures,
                    HRESULT &hr, QString &reason);

} // namespace orlix::blog::detail
