#pragma once
// The built-in functions' numbers and the helpers their groups share
// (vbsbuiltins.cpp, vbsdatefunctions.cpp, vbstextfunctions.cpp).

#include "platform/vbscript/vbserror.h"
#include "platform/vbscript/vbsvalue.h"

#include <vector>

namespace orlix::vbscript::builtins {

enum Fn {
    FAbs, FArray, FAsc, FAtn, FCBool, FCByte, FCDbl, FChr, FCInt, FCLng, FCos, FCSng, FCStr, FExp,
    FFix, FHex, FInStr, FInStrRev, FInputBox, FInt, FIsArray, FIsEmpty, FIsNull, FIsNumeric,
    FIsObject, FJoin, FLBound, FLCase, FLeft, FLen, FLog, FLTrim, FMid, FMsgBox, FOct, FReplace,
    FRight, FRound, FRTrim, FSgn, FSin, FSpace, FSplit, FSqr, FStrComp, FString, FTan, FTimer,
    FTrim, FTypeName, FUBound, FUCase, FVarType, FCreateObject, FGetObject,
    // dates (vbsdatefunctions.cpp)
    FNow, FDate, FTime, FDateAdd, FDateDiff, FDatePart, FDateSerial, FDateValue, FTimeSerial,
    FTimeValue, FYear, FMonth, FDay, FHour, FMinute, FSecond, FWeekday, FWeekdayName,
    FMonthName, FFormatDateTime, FIsDate, FCDate,
    // texts, numbers and the engine (vbstextfunctions.cpp)
    FCCur, FRnd, FRandomize, FStrReverse, FFilter, FAscW, FChrW, FAscB, FChrB, FLenB, FMidB,
    FLeftB, FRightB, FInStrB, FFormatNumber, FFormatCurrency, FFormatPercent, FRGB, FEscape,
    FUnescape, FSetLocale, FGetLocale, FScriptEngine, FScriptEngineMajorVersion,
    FScriptEngineMinorVersion, FScriptEngineBuildVersion, FLoadPicture,
    FCount
};
inline constexpr int kFirstDateFunction = FNow;
inline constexpr int kFirstTextFunction = FCCur;

// The arguments of one call, as written (omitted ones are "missing").
class Args
{
public:
    explicit Args(std::vector<Variant> &a) : m_a(a) {}
    std::size_t size() const { return m_a.size(); }
    const VARIANT &operator[](std::size_t i) const { return direct(m_a[i]); }
    bool has(std::size_t i) const
    {
        return m_a.size() > i && !(m_a[i].vt == VT_ERROR && m_a[i].scode == DISP_E_PARAMNOTFOUND);
    }
    bool isNull(std::size_t i) const { return m_a.size() > i && direct(m_a[i]).vt == VT_NULL; }
    // A whole-number argument, or its default when omitted.
    long number(std::size_t i, long def) const { return has(i) ? toLong((*this)[i]) : def; }

private:
    std::vector<Variant> &m_a;
};

Variant callDateFunction(int id, const Args &a);
Variant callTextFunction(int id, const Args &a);

} // namespace orlix::vbscript::builtins
