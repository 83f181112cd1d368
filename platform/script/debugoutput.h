#pragma once
// Where the scripts' debug output (JScript's Debug.write and Debug.writeln)
// goes, for every engine of the process. It is kept here rather than with an
// engine, so that a program can set it before the engine's module is loaded.

#include <functional>
#include <string_view>

namespace orlix::script {

// Null sends the output to standard error again.
void setDebugOutput(std::function<void(std::u16string_view)> sink);
// Called by the engines, on any thread.
void writeDebugOutput(std::u16string_view text);

} // namespace orlix::script
