#pragma once
// Descriptions of the document and frame automation interfaces: members,
// DISPIDs, parameters and help strings. Dispatch, type information, the
// type library and the bus adapter are all driven from them.

#include "platform/com/typelib.h"

// DISPIDs of IQELFile, in declaration order.
enum : DISPID {
    DISPID_QELFile_ReadAnalogData = 201,
    DISPID_QELFile_ReadFrame,
    DISPID_QELFile_ReadProperty,
    DISPID_QELFile_Close,
    DISPID_QELFile_DisplayFrame,
    DISPID_QELFile_Filename,
    DISPID_QELFile_IsWorkspace,
    DISPID_QELFile_FrameCount,
    DISPID_QELFile_Save,
    DISPID_QELFile_CopyFrames,
    DISPID_QELFile_Frames,
    DISPID_QELFile_ROICount,
    DISPID_QELFile_ROIValue,
    DISPID_QELFile_SetEpisode,
    DISPID_QELFile_Clear,
    DISPID_QELFile_AvgFrames,
    DISPID_QELFile_PutFrameArray,
};

// DISPIDs of IQELFrame, in declaration order.
enum : DISPID {
    DISPID_QELFrame_Add = 201,
    DISPID_QELFrame_AddC,
    DISPID_QELFrame_Divf,
    DISPID_QELFrame_DivC,
    DISPID_QELFrame_MulC,
    DISPID_QELFrame_Sub,
    DISPID_QELFrame_SubC,
    DISPID_QELFrame_LinCombi,
    DISPID_QELFrame_CopyFrom,
    DISPID_QELFrame_MedianFilter,
    DISPID_QELFrame_LowPassFilter,
    DISPID_QELFrame_HighPassFilter,
    DISPID_QELFrame_Sharpen,
    DISPID_QELFrame_Pixel,
    DISPID_QELFrame_Width,
    DISPID_QELFrame_Height,
    DISPID_QELFrame_RectAvg,
};

inline constexpr CLSID CLSID_QELFile = makeGuid("{64147EEA-EEDB-46BF-93EF-3219B95A33ED}");
inline constexpr CLSID CLSID_QELFrame = makeGuid("{1FAF0AAB-2957-4A30-9685-D4AE37632DE4}");

const orlix::com::InterfaceInfo &qelFileInfo();
const orlix::com::InterfaceInfo &qelFrameInfo();
// The classes of the document and frame objects, which the objects name.
const orlix::com::CoClassInfo &qelFileClassInfo();
const orlix::com::CoClassInfo &qelFrameClassInfo();
