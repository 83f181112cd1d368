// Parses and runs arbitrary text with no host objects, a bound on the
// statements it may run and one on the memory its texts and arrays take: a
// result, a language error or the end of the budget, never a crash or a hang.

#include "platform/vbscript/vbsinterpreter.h"
#include "platform/vbscript/vbsparser.h"
#include "platform/vbscript/vbsvalue.h"

#include <cstdint>
#include <new>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace orlix::vbscript;
    // Texts of 32 M characters, arrays of 2.8 M elements, far below the
    // fuzzer's own bound on a process's memory.
    setMemoryBound(std::size_t(64) << 20);
    std::u16string text;
    text.reserve(size);
    for (size_t i = 0; i < size; ++i)
        text.push_back(char16_t(data[i]));
    ParseResult r = parseProgram(text, false);
    if (r.error)
        return 0;
    Interpreter vm;
    vm.setStepBudget(20000);
    try {
        const Program &p = vm.addProgram(std::move(r.program));
        vm.run(p);
    } catch (const VbsException &) {
    } catch (const VbsInterrupt &) {
    }
    return 0;
}
