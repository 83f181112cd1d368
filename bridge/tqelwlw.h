#pragma once
// The bridge's automation object: each post it receives is kept as a draft
// by the draft store, and a post that cannot be kept fails with the store's
// result and reason (error info with the source "qelwlw.qelwlw").

#include "bridge/qelwlwtypelib.h"
#include "platform/com/dispatchmap.h"

namespace orlix::bridge {

class TQELWLW : public orlix::com::ComObject<TQELWLW, orlix::com::DispatchImpl<TQELWLW, IQELWLW>,
                                             orlix::com::SupportErrorInfoImpl<IQELWLW::iid>>
{
public:
    static const orlix::com::DispatchMap<TQELWLW> &dispatchMap();

    HRESULT BlogThisSnippet(BSTR Title, BSTR Url, BSTR Comment, BSTR SnippetContents,
                            USHORT PreserveImages) override;
};

} // namespace orlix::bridge
