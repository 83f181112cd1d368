/*
 * Implements the bridge object's one method by handing its five arguments to a new draft store. A
 * dispatch map, built once, routes the method's DISPID to it.
 */
#include "bridge/tqelwlw.h"

#include "platform/blog/draftstore.h"
#include "platform/com/oleauto.h"

using namespace orlix::com;

namespace orlix::bridge {

namespace {
constexpr std::u16string_view kSource = u"qelwlw.qelwlw";

QString text(BSTR s)
{
    // A null BSTR becomes a null QString. The length comes from SysStringLen, so a string with
    // embedded NULs is kept whole.
    return s ? QString::fromUtf16(s, qsizetype(SysStringLen(s))) : QString();
}
} // namespace

const DispatchMap<TQELWLW> &TQELWLW::dispatchMap()
{
    static const auto map = DispatchMap<TQELWLW>(qelwlwInfo(), std::u16string(kSource))
                                .bind(DISPID_QELWLW_BlogThisSnippet, &IQELWLW::BlogThisSnippet);
    return map;
}

HRESULT TQELWLW::BlogThisSnippet(BSTR Title, BSTR Url, BSTR Comment, BSTR SnippetContents,
                                 USHORT PreserveImages)
{
    return guarded(kSource, [&] {
        QString error;
        const HRESULT hr = orlix::blog::DraftStore().BlogThisSnippet(
            {text(Title), text(Url), text(Comment), text(SnippetContents), PreserveImages}, nullptr,
            &error);
        // A failing store result is returned to the caller, with the store's reason set as error
        // info for IQELWLW.
        if (FAILED(hr))
            return setError(hr, kSource, error.toStdU16String(), IQELWLW::iid);
        return S_OK;
    }, IQELWLW::iid);
}

} // namespace orlix::bridge
