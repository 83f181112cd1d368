#pragma once
// Library-internal entry points of the storage layer, for its tests and tools.

#include "platform/storage/storage.h"

#include <string>

namespace orlix::storage {

// Creates a compound file with 512-byte (version 3) or 4096-byte (version 4) sectors. The
// public calls always create version 4; version 3 files are made here to test the reader.
HRESULT createStorageWithSectorSize(const std::u16string &name, std::uint32_t grfMode,
                                    std::uint32_t sectorSize, std::shared_ptr<IStorage> &out);

// A new compound file (read-write, exclusive) on an open, empty file; takes fd. name is
// what the root's Stat reports.
HRESULT createStorageOnFile(int fd, const std::string &name, std::shared_ptr<IStorage> &out);

} // namespace orlix::storage
