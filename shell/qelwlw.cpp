#include "shell/qelwlw.h"

#include "platform/blog/draftstore.h"

#include <utility>

namespace {

class TDraftStoreQELWLW : public IQELWLW
{
public:
    HRESULT BlogThisSnippet(const QString &Title, const QString &Url, const QString &Comment,
                            const QString &SnippetContents, std::uint16_t PreserveImages,
                            QString *error) override
    {
        return m_store.BlogThisSnippet({Title, Url, Comment, SnippetContents, PreserveImages},
                                       nullptr, error);
    }

private:
    orlix::blog::DraftStore m_store;
};

QELWLWCreator &creator()
{
    static QELWLWCreator instance;
    return instance;
}

} // namespace

std::unique_ptr<IQELWLW> CoQELWLW()
{
    if (creator())
        return creator()();
    return std::make_unique<TDraftStoreQELWLW>();
}

void SetQELWLWCreator(QELWLWCreator newCreator)
{
    creator() = std::move(newCreator);
}
