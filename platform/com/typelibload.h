#pragma once
// Announces the type library in code that a file (a program or a library)
// holds, so that LoadTypeLib on that file finds it.

#include <string>

namespace orlix::com {

struct TypeLibraryInfo;

void registerTypeLibraryFile(const std::string &path, const TypeLibraryInfo &library);

} // namespace orlix::com
