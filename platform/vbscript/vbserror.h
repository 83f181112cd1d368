#pragma once
// The language's errors: numbers, texts, and the exception that carries one
// from where it happens to the statement that reports or resumes it.

#include <span>
#include <string>
#include <string_view>

namespace orlix::vbscript {

// Run-time errors
inline constexpr long vbeInvalidCall = 5;
inline constexpr long vbeOverflow = 6;
inline constexpr long vbeOutOfMemory = 7;
inline constexpr long vbeSubscript = 9;
inline constexpr long vbeArrayFixed = 10;
inline constexpr long vbeDivByZero = 11;
inline constexpr long vbeTypeMismatch = 13;
inline constexpr long vbeOutOfStringSpace = 14;
inline constexpr long vbeOutOfStack = 28;
inline constexpr long vbeNotDefined = 35;
inline constexpr long vbeObjectNotSet = 91;
inline constexpr long vbeInvalidNull = 94;
inline constexpr long vbeObjectRequired = 424;
inline constexpr long vbeCannotCreate = 429;
inline constexpr long vbeNoMember = 438;
inline constexpr long vbeWrongArgs = 450;
inline constexpr long vbeNotCollection = 451;
inline constexpr long vbeUndefined = 500;
inline constexpr long vbeIllegalAssign = 501;
inline constexpr long vbeClassNotDefined = 506;
// Compilation errors
inline constexpr long vbeSyntax = 1002;
inline constexpr long vbeExpColon = 1003;
inline constexpr long vbeExpLParen = 1005;
inline constexpr long vbeExpRParen = 1006;
inline constexpr long vbeExpIdent = 1010;
inline constexpr long vbeExpEqual = 1011;
inline constexpr long vbeExpIf = 1012;
inline constexpr long vbeExpTo = 1013;
inline constexpr long vbeExpEnd = 1014;
inline constexpr long vbeExpFunction = 1015;
inline constexpr long vbeExpSub = 1016;
inline constexpr long vbeExpThen = 1017;
inline constexpr long vbeExpWend = 1018;
inline constexpr long vbeExpLoop = 1019;
inline constexpr long vbeExpNext = 1020;
inline constexpr long vbeExpCase = 1021;
inline constexpr long vbeExpSelect = 1022;
inline constexpr long vbeExpExpression = 1023;
inline constexpr long vbeExpStatement = 1024;
inline constexpr long vbeExpEndOfStatement = 1025;
inline constexpr long vbeExpInteger = 1026;
inline constexpr long vbeExpWhileUntil = 1027;
inline constexpr long vbeExpWith = 1029;
inline constexpr long vbeInvalidNumber = 1031;
inline constexpr long vbeInvalidChar = 1032;
inline constexpr long vbeUnterminatedString = 1033;
inline constexpr long vbeInvalidMe = 1037;
inline constexpr long vbeLoopWithoutDo = 1038;
inline constexpr long vbeInvalidExit = 1039;
inline constexpr long vbeInvalidForVar = 1040;
inline constexpr long vbeNameRedefined = 1041;
inline constexpr long vbeParensOnSub = 1044;
inline constexpr long vbeExpLiteral = 1045;
inline constexpr long vbeExpIn = 1046;
inline constexpr long vbeExpClass = 1047;
inline constexpr long vbeMustBeInClass = 1048;
inline constexpr long vbeExpLetSetGet = 1049;
inline constexpr long vbeExpProperty = 1050;
inline constexpr long vbeArgumentsInconsistent = 1051;
inline constexpr long vbeMultipleDefaults = 1052;
inline constexpr long vbeInitializeArguments = 1053;
inline constexpr long vbePropertyNeedsArgument = 1054;
inline constexpr long vbeUnexpectedNext = 1055;
inline constexpr long vbeDefaultPlacement = 1056;
inline constexpr long vbeDefaultNeedsPublic = 1057;
inline constexpr long vbeDefaultOnGetOnly = 1058;
// Regular expressions
inline constexpr long vbeReSyntax = 5017;
inline constexpr long vbeReQuantifier = 5018;
inline constexpr long vbeReExpBracket = 5019;
inline constexpr long vbeReExpParen = 5020;
inline constexpr long vbeReRange = 5021;

// The language's text for an error number ("Unknown runtime error" otherwise).
std::u16string errorText(long number);
// Every run-time error the language names, by number (its compile errors
// are the numbers isCompileError accepts).
struct RuntimeError
{
    long number;
    std::u16string_view text;
};
std::span<const RuntimeError> runtimeErrors();
bool isCompileError(long number);

// HRESULT of a language error: 0x800A0000 | number.
inline long errorHResult(long number)
{
    return long(0x800A0000u | (unsigned(number) & 0xFFFF));
}

struct Program;

struct ScriptError
{
    long number = 0;
    std::u16string description;
    std::u16string source;
    long hresult = 0; // 0: errorHResult(number)
    int line = -1;    // from 0, within the program's text
    int column = 0;
    const Program *program = nullptr;
};

// Thrown for a language error; On Error Resume Next may catch it.
struct VbsException
{
    ScriptError error;
};

// Thrown when the host interrupts: nothing in the script catches it.
struct VbsInterrupt
{
};

[[noreturn]] void raise(long number, std::u16string_view detail = {});

} // namespace orlix::vbscript
