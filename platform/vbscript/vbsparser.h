#pragma once
// The parser: a whole text into a Program, or the first error with its line
// (from 0, within the text) and column.

#include "platform/vbscript/vbsast.h"
#include "platform/vbscript/vbserror.h"

#include <optional>
#include <string_view>

namespace orlix::vbscript {

struct ParseResult
{
    std::unique_ptr<Program> program;
    std::optional<ScriptError> error;
};

// asExpression: the text is one expression (the host's SCRIPTTEXT_ISEXPRESSION).
// withMe: the text runs for an object (Eval, Execute or the debugger inside a
// class's procedure), so Me may be used at its top level.
ParseResult parseProgram(std::u16string_view text, bool asExpression, bool withMe = false);

// Splits a text into lines; CRLF, a lone CR and a lone LF each end one line.
std::vector<std::u16string> splitLines(std::u16string_view text);

} // namespace orlix::vbscript
