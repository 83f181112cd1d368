// Feeds arbitrary bytes to the script file reader; a script it accepts must
// build its combined text and map every combined line back to a section line
// whose offset and length stay inside the combined text.

#include "scripting/tscriptmodel.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    TScriptModel script;
    if (script.Decode(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size))) != feOK)
        return 0;
    const QString combined = script.GetScript();
    const int lines = TScriptModel::LineCount(combined);
    for (int l = 0; l < lines; ++l) {
        int section = 0, line = 0;
        if (!script.CombinedLineToScriplet(l, &section, &line))
            std::abort();
        const int offset = script.ScripletCharOffset(section, line);
        const int length = script.ScripletLineLength(section, line);
        if (offset < 0 || length < 0 || offset + length > combined.size())
            std::abort();
    }
    script.Encode();
    return 0;
}
