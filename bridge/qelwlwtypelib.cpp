/*
 * Builds the descriptions of the interface, the coclass and the library once each, as
 * function-local statics. The bridge's dispatch map, its bus server and its registration therefore
 * all read the same objects. The coclass and the library refer to the interface's description by
 * address, which stays valid for the whole run.
 */
#include "bridge/qelwlwtypelib.h"

using namespace orlix::com;

namespace orlix::bridge {

const InterfaceInfo &qelwlwInfo()
{
    static const InterfaceInfo info{
        u"IQELWLW",
        IQELWLW::iid,
        InterfaceKind::Dual,
        u"Dispatch interface for QELWLW Object",
        {
            method(DISPID_QELWLW_BlogThisSnippet, u"BlogThisSnippet",
                   {param(u"Title", VT_BSTR), param(u"Url", VT_BSTR), param(u"Comment", VT_BSTR),
                    param(u"SnippetContents", VT_BSTR), param(u"PreserveImages", VT_UI2)}),
        },
        nullptr,
        0,
        0};
    return info;
}

const CoClassInfo &qelwlwClassInfo()
{
    // Lists IQELWLW as the coclass's default interface.
    static const CoClassInfo info{u"qelwlw",
                                  CLSID_qelwlw,
                                  u"QELWLW Object",
                                  {{&qelwlwInfo(), ImplDefault}},
                                  TypeAppObject | TypeCanCreate | TypePredeclared,
                                  0,
                                  0};
    return info;
}

const TypeLibraryInfo &qelwlwTypeLibrary()
{
    static const TypeLibraryInfo info{
        u"qelwlw", LIBID_qelwlw, 1, 0, 1033, u"qelwlw Library", 0,
        {&qelwlwInfo(), &qelwlwClassInfo()}};
    return info;
}

} // namespace orlix::bridge
