#pragma once
// The blog application's stand-in: each posted entry becomes a draft folder in
// the user's data folder ($XDG_DATA_HOME/orlix/drafts/<time>-<counter>/):
//
//   index.html   the entry's HTML; with PreserveImages set, its local pictures
//                point at the copies beside it
//   draft.json   title, address, comment, PreserveImages and the time posted
//   img1.bmp ... the copied pictures
//
// The arguments are outside input (the bridge takes them from any client on
// the bus): no file name comes from them, sizes and counts are capped, only
// regular local files are copied, remote pictures are never fetched, and a
// draft is built in a hidden folder beside the store and renamed into place,
// so that it is either complete or absent.

#include "platform/base/hresult.h"

#include <QString>

#include <cstdint>

namespace orlix::blog {

// The five arguments of a post, as the notebook and the bridge pass them.
struct BlogSnippet
{
    QString title;
    QString url;
    QString comment;
    QString snippetContents;
    std::uint16_t preserveImages = 0;
};

class DraftStore
{
public:
    // Limits on what one post may hold.
    static constexpr qsizetype kMaxSnippetChars = 32 * 1024 * 1024;
    static constexpr qsizetype kMaxFieldChars = 64 * 1024; // title, address, comment
    static constexpr int kMaxPictures = 1000;
    static constexpr qint64 kMaxPictureBytes = qint64(256) * 1024 * 1024;
    static constexpr qint64 kMaxDraftPictureBytes = qint64(1024) * 1024 * 1024;

    // folder: where the drafts go; created when missing.
    explicit DraftStore(QString folder = defaultFolder());

    // $XDG_DATA_HOME/orlix/drafts (~/.local/share/orlix/drafts without it).
    static QString defaultFolder();
    const QString &folder() const { return m_folder; }

    // Keeps the post as a new draft. S_OK with the draft's folder in
    // draftFolder, or a failure result with its reason in error; a failed post
    // leaves nothing behind.
    HRESULT BlogThisSnippet(const BlogSnippet &post, QString *draftFolder = nullptr,
                            QString *error = nullptr) const;

private:
    QString m_folder;
};

} // namespace orlix::blog
