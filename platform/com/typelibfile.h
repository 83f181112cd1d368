#pragma once
// Compiled type-library files (the "MSFT" layout that IDL compilers write),
// read into the type-library model with storage of their own. The bytes are
// outside input: every offset, size and count is checked against the file and
// a cap, chains of references are bounded, and a damaged file fails with
// TYPE_E_INVDATAREAD; other formats (SLTG libraries, programs holding a
// library as a resource) answer TYPE_E_UNSUPFORMAT.

#include "platform/com/typelib.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>

namespace orlix::com {

// A library read from a file; `info` refers into the other members.
struct LoadedTypeLibrary
{
    TypeLibraryInfo info;
    std::deque<InterfaceInfo> interfaces;
    std::deque<CoClassInfo> coclasses;
    std::deque<EnumInfo> enums;
    std::deque<OtherTypeInfo> others;
};

// Files larger than this are refused (E_OUTOFMEMORY) before they are read.
constexpr std::size_t MaxTypeLibraryFileSize = 32u << 20;

HRESULT readTypeLibrary(std::span<const std::uint8_t> bytes,
                        std::shared_ptr<const LoadedTypeLibrary> *library);
// TYPE_E_CANTLOADLIBRARY when the file cannot be opened.
HRESULT readTypeLibraryFile(const std::string &path,
                            std::shared_ptr<const LoadedTypeLibrary> *library);

} // namespace orlix::com
