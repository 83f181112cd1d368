/*
 * Maps VBScript error numbers to message texts and throws them as exceptions. Run-time messages
 * sit in a table kept in ascending number order, which errorText searches by binary search.
 * Compile-error messages come from a switch; their numbers fall in the range that isCompileError
 * tests, and any other number gets a generic text. raise builds a VbsException from a number and
 * an optional detail and throws it, taking the description from errorText.
 */
#include "platform/vbscript/vbserror.h"

#include <algorithm>
#include <iterator>

namespace orlix::vbscript {

namespace {

// The language's run-time errors, by number.
constexpr RuntimeError kRuntimeErrors[] = {
    {5, u"Invalid procedure call or argument"},
    {6, u"Overflow"},
    {7, u"Out of memory"},
    {9, u"Subscript out of range"},
    {10, u"This array is fixed or temporarily locked"},
    {11, u"Division by zero"},
    {13, u"Type mismatch"},
    {14, u"Out of string space"},
    {17, u"Can't perform requested operation"},
    {28, u"Out of stack space"},
    {35, u"Sub or Function not defined"},
    {48, u"Error in loading DLL"},
    {51, u"Internal error"},
    {52, u"Bad file name or number"},
    {53, u"File not found"},
    {54, u"Bad file mode"},
    {55, u"File already open"},
    {57, u"Device I/O error"},
    {58, u"File already exists"},
    {61, u"Disk full"},
    {62, u"Input past end of file"},
    {67, u"Too many files"},
    {68, u"Device unavailable"},
    {70, u"Permission denied"},
    {71, u"Disk not ready"},
    {74, u"Can't rename with different drive"},
    {75, u"Path/File access error"},
    {76, u"Path not found"},
    {91, u"Object variable not set"},
    {92, u"For loop not initialized"},
    {94, u"Invalid use of Null"},
    {322, u"Can't create necessary temporary file"},
    {424, u"Object required"},
    {429, u"ActiveX component can't create object"},
    {430, u"Class doesn't support Automation"},
    {432, u"File name or class name not found during Automation operation"},
    {438, u"Object doesn't support this property or method"},
    {440, u"Automation error"},
    {445, u"Object doesn't support this action"},
    {446, u"Object doesn't support named arguments"},
    {447, u"Object doesn't support current locale setting"},
    {448, u"Named argument not found"},
    {449, u"Argument not optional"},
    {450, u"Wrong number of arguments or invalid property assignment"},
    {451, u"Object not a collection"},
    {453, u"Specified DLL function not found"},
    {455, u"Code resource lock error"},
    {457, u"This key is already associated with an element of this collection"},
    {458, u"Variable uses an Automation type not supported in VBScript"},
    {462, u"The remote server machine does not exist or is unavailable"},
    {481, u"Invalid picture"},
    {500, u"Variable is undefined"},
    {501, u"Illegal assignment"},
    {502, u"Object not safe for scripting"},
    {503, u"Object not safe for initializing"},
    {504, u"Object not safe for creating"},
    {505, u"Invalid or unqualified reference"},
    {506, u"Class not defined"},
    {507, u"An exception occurred"},
    {5008, u"Illegal assignment"},
    {5017, u"Syntax error in regular expression"},
    {5018, u"Unexpected quantifier"},
    {5019, u"Expected ']' in regular expression"},
    {5020, u"Expected ')' in regular expression"},
    {5021, u"Invalid range in character set"},
    {32811, u"Element not found"},
};

} // namespace

// Exposes the whole table in number order; the span views static storage, so it stays valid for
// the program's life.
std::span<const RuntimeError> runtimeErrors()
{
    return kRuntimeErrors;
}

std::u16string errorText(long number)
{
    // lower_bound needs the table sorted ascending by number, so a new entry must go in its place.
    // For example, 13 lands on the Type mismatch entry; 12 also lands on 13, fails the equality
    // test and falls through to the switch.
    const auto it = std::lower_bound(std::begin(kRuntimeErrors), std::end(kRuntimeErrors), number,
                                     [](const RuntimeError &e, long n) { return e.number < n; });
    if (it != std::end(kRuntimeErrors) && it->number == number)
        return std::u16string(it->text);
    // Numbers missing from the table land here. Compile errors have their texts in this switch,
    // and any other number, including an unlisted run-time one, gets the generic text.
    switch (number) {
    case 1002: return u"Syntax error";
    case 1003: return u"Expected ':'";
    case 1005: return u"Expected '('";
    case 1006: return u"Expected ')'";
    case 1010: return u"Expected identifier";
    case 1011: return u"Expected '='";
    case 1012: return u"Expected 'If'";
    case 1013: return u"Expected 'To'";
    case 1014: return u"Expected 'End'";
    case 1015: return u"Expected 'Function'";
    case 1016: return u"Expected 'Sub'";
    case 1017: return u"Expected 'Then'";
    case 1018: return u"Expected 'Wend'";
    case 1019: return u"Expected 'Loop'";
    case 1020: return u"Expected 'Next'";
    case 1021: return u"Expected 'Case'";
    case 1022: return u"Expected 'Select'";
    case 1023: return u"Expected expression";
    case 1024: return u"Expected statement";
    case 1025: return u"Expected end of statement";
    case 1026: return u"Expected integer constant";
    case 1027: return u"Expected 'While', 'Until' or end of statement";
    case 1029: return u"Expected 'With'";
    case 1031: return u"Invalid number";
    case 1032: return u"Invalid character";
    case 1033: return u"Unterminated string constant";
    case 1037: return u"Invalid use of 'Me' keyword";
    case 1038: return u"'loop' without 'do'";
    case 1039: return u"Invalid 'exit' statement";
    case 1040: return u"Invalid 'for' loop control variable";
    case 1041: return u"Name redefined";
    case 1044: return u"Cannot use parentheses when calling a Sub";
    case 1045: return u"Expected literal constant";
    case 1046: return u"Expected 'In'";
    case 1047: return u"Expected 'Class'";
    case 1048: return u"Must be defined inside a Class";
    case 1049: return u"Expected Let or Set or Get in property declaration";
    case 1050: return u"Expected 'Property'";
    case 1051:
        return u"Number of arguments must be consistent across properties specification";
    case 1052: return u"Cannot have multiple default property/method in a Class";
    case 1053: return u"Class initialize or terminate do not have arguments";
    case 1054: return u"Property set or let must have at least one argument";
    case 1055: return u"Unexpected 'Next'";
    case 1056: return u"'Default' can be specified only on 'Property' or 'Function' or 'Sub'";
    case 1057: return u"'Default' specification must also specify 'Public'";
    case 1058: return u"'Default' specification can only be on Property Get";
    default: return u"Unknown runtime error";
    }
}

bool isCompileError(long number)
{
    // Compile errors occupy 1000 through 1099; report uses this to choose the compilation or
    // runtime source label.
    return number >= 1000 && number < 1100;
}

// Never returns: it always throws. Callers such as the host callbacks use it to end script code
// with a numbered error.
void raise(long number, std::u16string_view detail)
{
    VbsException e;
    e.error.number = number;
    e.error.description = errorText(number);
    // A non-empty detail is quoted after the text: raise(13, u"x") gives "Type mismatch: 'x'". An
    // empty detail leaves the plain text.
    if (!detail.empty()) {
        e.error.description += u": '";
        e.error.description += detail;
        e.error.description += u"'";
    }
    // Only the number and description are filled here; enter or the caller's catch turns the
    // exception into a report.
    throw e;
}

} // namespace orlix::vbscript
