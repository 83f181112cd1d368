#pragma once
// Reading the settings the property handler offers from a data file: the
// properties of the user-defined set whose names are display names of
// QYFIProps, each with its key's format id. Kept apart from the COM-shaped
// handler so that the storage types and the runtime's types never meet.

#include "platform/base/guid.h"
#include "platform/base/hresult.h"
#include "platform/storage/propertysetcodec.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class IStorage;

// The access bit of a storage mode that asks for writing (STGM_READWRITE).
constexpr std::uint32_t QYFReadWriteAccess = 0x00000002;

struct QYFHeldProperty
{
    GUID fmtid;
    orlix::PropVariant value;
};

// Opens path for reading without denying others (a file held exclusively
// elsewhere fails with STG_E_SHAREVIOLATION) and collects, in the set's order,
// at most maxCount properties whose names are in the table. A failure to open
// the file or its set returns that failure; otherwise S_OK, also when none is
// found.
HRESULT readQYFHeldProperties(const std::u16string &path, std::size_t maxCount,
                              std::vector<QYFHeldProperty> &held);
// The same from a compound file already open (a document's root storage).
HRESULT readQYFHeldProperties(const std::shared_ptr<IStorage> &storage, std::size_t maxCount,
                              std::vector<QYFHeldProperty> &held);
