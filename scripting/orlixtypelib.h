#pragma once
// The type library "Orlix" in code: the application, file and frame
// interfaces, the empty event interface and the three coclasses, in their
// declaration order. It serves dispatch, LoadTypeLib on the program's own
// file and LoadRegTypeLib after registration, and the bus adapter.

#include "datafile/qelautoinfo.h"
#include "platform/com/typelib.h"

enum : DISPID {
    DISPID_App_OpenQELFile = 201,
    DISPID_App_QELFiles,
    DISPID_App_Quit,
    DISPID_App_WriteMessage,
    DISPID_App_NewWorkspace,
    DISPID_App_CreateWorkspace,
    DISPID_App_Workspaces,
};

inline constexpr GUID LIBID_Orlix = makeGuid("{1F88BCD4-F1D4-4F54-B7A7-D2B168F7C6DE}");
inline constexpr IID IID_IApplicationEvents = makeGuid("{1863EDA5-B85C-44F5-BC90-F6FADC4983F0}");
inline constexpr CLSID CLSID_Application = makeGuid("{4E966174-AE0F-42F6-BAFC-AD4E3CECEE19}");

const orlix::com::InterfaceInfo &applicationInfo();
const orlix::com::InterfaceInfo &applicationEventsInfo();
const orlix::com::CoClassInfo &applicationClassInfo();
const orlix::com::TypeLibraryInfo &orlixTypeLibrary();
