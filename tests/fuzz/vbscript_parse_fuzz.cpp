// Parses arbitrary text as a script: a program or the first error with its
// line, never a crash, however deep the nesting.

#include "platform/vbscript/vbsparser.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::u16string text;
    text.reserve(size);
    for (size_t i = 0; i < size; ++i)
        text.push_back(char16_t(data[i]));
    for (bool asExpression : {false, true}) {
        orlix::vbscript::ParseResult r = orlix::vbscript::parseProgram(text, asExpression);
        if (r.error && (r.error->line < 0 || std::size_t(r.error->line) >= r.program->lines.size()))
            __builtin_trap();
    }
    return 0;
}
