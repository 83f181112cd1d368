#pragma once
// The built-in functions and constants of the language.

#include "platform/vbscript/vbsinterpreter.h"

namespace orlix::vbscript {

// -1 when the name is no built-in function.
int builtinFunction(const std::u16string &folded);
// The value of a built-in constant (vbCrLf, vbYesNo, ...); false when none.
bool builtinConstant(const std::u16string &folded, Variant &value);
Variant callBuiltinFunction(int id, std::vector<Variant> &args, const HostCallbacks &host);

// A new object of a class the language provides (RegExp, ...), for "New";
// Empty when the name is no such class.
Variant createBuiltinObject(const std::u16string &folded);

// An array of VARIANTs, 0 to count - 1.
Variant makeVariantArray(std::vector<Variant> elements);

} // namespace orlix::vbscript
