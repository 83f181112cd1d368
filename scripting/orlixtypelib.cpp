#include "scripting/orlixtypelib.h"

#include "datafile/qelautoinfo.h"
#include "scripting/tautoorlix.h"

using namespace orlix::com;

const InterfaceInfo &applicationInfo()
{
    const TypeDesc file(&qelFileInfo);
    static const InterfaceInfo info{
        u"IApplication",
        IApplication::iid,
        InterfaceKind::Dual,
        u"Dispatch interface for Application Object",
        {
            method(DISPID_App_OpenQELFile, u"OpenQELFile", {param(u"Filename", VT_BSTR)}, file)
                .named(u"dataFile"),
            propGet(DISPID_App_QELFiles, u"QELFiles", file, {param(u"fileIndex", VT_I4)},
                    u"Array of opened files")
                .named(u"dataFile"),
            method(DISPID_App_Quit, u"Quit", {}, {}, u"Immediately terminates script"),
            method(DISPID_App_WriteMessage, u"WriteMessage", {param(u"msg", VT_BSTR)}, {},
                   u"Write string to Message window"),
            method(DISPID_App_NewWorkspace, u"NewWorkspace",
                   {param(u"refQELFile", file), param(u"channelIndex", VT_I4)}, file,
                   u"Obtain a new workspace from an opened file and a channel")
                .named(u"workspace"),
            method(DISPID_App_CreateWorkspace, u"CreateWorkspace",
                   {param(u"frameWidth", VT_I4), param(u"frameHeight", VT_I4)}, file,
                   u"Creates a new workspace based on frame width and height")
                .named(u"pwk"),
            method(DISPID_App_Workspaces, u"Workspaces", {param(u"wkIndex", VT_I4)}, file,
                   u"The collection of workspace objects")
                .named(u"wk"),
        }};
    return info;
}

const InterfaceInfo &applicationEventsInfo()
{
    static const InterfaceInfo info{u"IApplicationEvents", IID_IApplicationEvents,
                                    InterfaceKind::Dispatch,
                                    u"Events interface for Application Object",
                                    {}};
    return info;
}

const CoClassInfo &applicationClassInfo()
{
    static const CoClassInfo info{u"Application",
                                  CLSID_Application,
                                  u"Orlix Application Object",
                                  {{&applicationInfo(), ImplDefault},
                                   {&applicationEventsInfo(), ImplDefault | ImplSource}},
                                  TypeAppObject | TypeCanCreate | TypePredeclared};
    return info;
}

const TypeLibraryInfo &orlixTypeLibrary()
{
    static const TypeLibraryInfo info{
        u"Orlix",
        LIBID_Orlix,
        1,
        0,
        1033,
        u"Orlix Type Library",
        0,
        {&qelFileInfo(), &qelFileClassInfo(), &applicationInfo(), &applicationEventsInfo(),
         &applicationClassInfo(), &qelFrameInfo(), &qelFrameClassInfo()}};
    return info;
}
