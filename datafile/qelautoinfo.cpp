#include "datafile/qelautoinfo.h"

#include "datafile/tqelfile.h"
#include "datafile/tqelframe.h"

using namespace orlix::com;

namespace {

// The array of 16-bit samples that reads hand back.
constexpr VARTYPE ShortArray = VARTYPE(VT_ARRAY | VT_I2);

ParamInfo longParam(const char16_t *name)
{
    return param(name, VT_I4);
}

} // namespace

const InterfaceInfo &qelFileInfo()
{
    static const InterfaceInfo info{
        u"IQELFile",
        IQELFile::iid,
        InterfaceKind::Dual,
        u"Dispatch interface for QELFile Object",
        {
            method(DISPID_QELFile_ReadAnalogData, u"ReadAnalogData",
                   {longParam(u"chIndex"), longParam(u"sampleCount"), longParam(u"sampleOffset")},
                   ShortArray, u"Read data from analog channel")
                .named(u"data"),
            method(DISPID_QELFile_ReadFrame, u"ReadFrame",
                   {longParam(u"chIndex"), longParam(u"frameIndex")}, ShortArray,
                   u"Read frame data of chIndex at frameIndex")
                .named(u"data"),
            method(DISPID_QELFile_ReadProperty, u"ReadProperty", {param(u"propName", VT_BSTR)},
                   VT_BSTR, u"Read file property value")
                .named(u"propValue"),
            method(DISPID_QELFile_Close, u"Close"),
            method(DISPID_QELFile_DisplayFrame, u"DisplayFrame", {longParam(u"frameIndex")}, {},
                   u"Displays frame at frameIndex"),
            propGet(DISPID_QELFile_Filename, u"Filename", VT_BSTR, {}, u"The name of the QEL file")
                .named(u"Value"),
            propGet(DISPID_QELFile_IsWorkspace, u"IsWorkspace", VT_BOOL).named(u"Value"),
            propGet(DISPID_QELFile_FrameCount, u"FrameCount", VT_I4, {},
                    u"The number of frames in the QEL file")
                .named(u"Value"),
            method(DISPID_QELFile_Save, u"Save", {param(u"fname", VT_BSTR)}, {},
                   u"Saves the workspace to disk"),
            method(DISPID_QELFile_CopyFrames, u"CopyFrames",
                   {param(u"fromFile", TypeDesc(&qelFileInfo)), longParam(u"fromFrame"),
                    longParam(u"toFrame"), longParam(u"chIndex")},
                   {}, u"Copies frames from a QEL file in the current workspace"),
            propGet(DISPID_QELFile_Frames, u"Frames", TypeDesc(&qelFrameInfo),
                    {longParam(u"frameIndex"), longParam(u"chIndex")},
                    u"Returns an IQELFrame at frameIndex")
                .named(u"Value"),
            propGet(DISPID_QELFile_ROICount, u"ROICount", VT_I4).named(u"Value"),
            method(DISPID_QELFile_ROIValue, u"ROIValue",
                   {longParam(u"roiIndex"), longParam(u"frameIndex")}, VT_R8)
                .named(u"roiArray"),
            method(DISPID_QELFile_SetEpisode, u"SetEpisode", {longParam(u"episodeIndex")}),
            method(DISPID_QELFile_Clear, u"Clear", {}, {}, u"Clears all frames in the workspace"),
            method(DISPID_QELFile_AvgFrames, u"AvgFrames",
                   {longParam(u"fromFrame"), longParam(u"toFrame")}, {},
                   u"Averages frames and append to workspace"),
            method(DISPID_QELFile_PutFrameArray, u"PutFrameArray",
                   {param(u"frameArray", VT_VARIANT)}, {},
                   u"Puts a variant 3-D array of 16-bit integer in workspace "),
        }};
    return info;
}

const InterfaceInfo &qelFrameInfo()
{
    const TypeDesc frame(&qelFrameInfo);
    static const InterfaceInfo info{
        u"IQELFrame",
        IQELFrame::iid,
        InterfaceKind::Dual,
        u"Interface for frame",
        {
            method(DISPID_QELFrame_Add, u"Add",
                   {param(u"qel_Frame_1", frame), param(u"qel_Frame_2", frame)}, {},
                   u"Add qel_frame_1 to qel_frame_2 and store in current frame"),
            method(DISPID_QELFrame_AddC, u"AddC", {longParam(u"cst")}, {},
                   u"Adds an integer constant to each pixel of the current frame"),
            method(DISPID_QELFrame_Divf, u"Divf",
                   {param(u"qel_Frame_1", frame), param(u"qel_Frame_2", frame)}, {},
                   u"Divides qel_frame_1 with qel_frame_2, normalizes to 0..2047 and store in "
                   u"current frame"),
            method(DISPID_QELFrame_DivC, u"DivC", {param(u"cst", VT_R8)}, {},
                   u"Divides each pixel of the current frame by a floating-point value"),
            method(DISPID_QELFrame_MulC, u"MulC", {param(u"cst", VT_R8)}, {},
                   u"Multiplies each pixel of the current frame by a floating-point value"),
            method(DISPID_QELFrame_Sub, u"Sub",
                   {param(u"qel_Frame_1", frame), param(u"qel_Frame_2", frame)}, {},
                   u"Performs qel_frame_1 - qel_frame_2 for each pixel and store result in "
                   u"current frame"),
            method(DISPID_QELFrame_SubC, u"SubC", {longParam(u"cst")}, {},
                   u"Subtract an integer value from each pixel of the current frame"),
            method(DISPID_QELFrame_LinCombi, u"LinCombi",
                   {param(u"coeff1", VT_R8), param(u"qel_Frame_1", frame), param(u"coeff2", VT_R8),
                    param(u"qel_Frame_2", frame)},
                   {},
                   u"Performs coeff1 * qel_frame_1 + coeff2 * qel_frame_2 for each pixel and "
                   u"store in current frame"),
            method(DISPID_QELFrame_CopyFrom, u"CopyFrom", {param(u"fromFrame", frame)}, {},
                   u"Copies the pixels from qel_frame to the current frame"),
            method(DISPID_QELFrame_MedianFilter, u"MedianFilter", {longParam(u"filterSize")}, {},
                   u"Applies a median filter to the current frame. The filter size is 3, 5, 7, "
                   u"9 or 11."),
            method(DISPID_QELFrame_LowPassFilter, u"LowPassFilter", {longParam(u"filterSize")}, {},
                   u"Applies a low-pass filter to the current frame"),
            method(DISPID_QELFrame_HighPassFilter, u"HighPassFilter", {longParam(u"filterSize")},
                   {}, u"Applies a high-pass filter to the current frame"),
            method(DISPID_QELFrame_Sharpen, u"Sharpen", {}, {}, u"Sharpens the current frame"),
            propGet(DISPID_QELFrame_Pixel, u"Pixel", VT_I4, {longParam(u"x"), longParam(u"y")})
                .named(u"pixelVal"),
            propPut(DISPID_QELFrame_Pixel, u"Pixel", VT_I4, {longParam(u"x"), longParam(u"y")},
                    u"Get/Set pixel value at coordinates x,y"),
            propGet(DISPID_QELFrame_Width, u"Width", VT_I4, {}, u"The width of the frame")
                .named(u"Value"),
            propGet(DISPID_QELFrame_Height, u"Height", VT_I4, {}, u"The height of the frame")
                .named(u"Value"),
            method(
                DISPID_QELFrame_RectAvg, u"RectAvg",
                {longParam(u"left"), longParam(u"top"), longParam(u"right"), longParam(u"bottom")},
                VT_I4, u"Calculates the average pixel value of a rectangular region")
                .named(u"avg"),
        }};
    return info;
}

const CoClassInfo &qelFileClassInfo()
{
    static const CoClassInfo info{u"QELFile",
                                  CLSID_QELFile,
                                  u"QELFile Object",
                                  {{&qelFileInfo(), ImplDefault}},
                                  TypeCanCreate};
    return info;
}

const CoClassInfo &qelFrameClassInfo()
{
    static const CoClassInfo info{u"QELFrame",
                                  CLSID_QELFrame,
                                  u"QELFrame Object",
                                  {{&qelFrameInfo(), ImplDefault}},
                                  TypeCanCreate,
                                  0,
                                  0};
    return info;
}
