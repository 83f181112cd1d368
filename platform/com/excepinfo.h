#pragma once
// EXCEPINFO helpers: the strings an EXCEPINFO carries are its holder's to free.

#include "platform/com/comtypes.h"

namespace orlix::com {

// Frees the source, description and help file and zeroes every field.
void clearExcepInfo(EXCEPINFO &info);

// Fills `to` with a copy of `from`, each string copied (null stays null).
// Whatever `to` held before is overwritten, not freed.
void copyExcepInfo(const EXCEPINFO &from, EXCEPINFO &to);

// Fills info from the thread's error info (left with just scode = hr when
// there is none); info's earlier strings are overwritten, not freed.
void fillExcepInfo(EXCEPINFO &info, HRESULT hr);

} // namespace orlix::com
