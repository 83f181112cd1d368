#include "propertyhandler/qyfpropertyreader.h"

#include "platform/storage/newstorage.h"
#include "platform/storage/propertysetstorage.h"
#include "propertyhandler/qyfiprops.h"

namespace {

// The names of a set's properties in stored order, as enumerating the set
// gives them: the dictionary and code page are not properties, ids from
// 0x80000000 are the set's own attributes, and a property without a name in
// the dictionary comes with an empty one.
std::vector<std::u16string> propertyNames(const std::shared_ptr<IStorage> &storage,
                                          const FMTID &fmtid)
{
    orlix::StorageStreamHost host(storage);
    std::vector<std::uint8_t> bytes;
    if (FAILED(host.readStream(orlix::propertySetStreamName(fmtid), bytes,
                               orlix::kMaxPropertySetSize)))
        return {};
    orlix::PropertySetStream stream;
    orlix::PropertySetError error;
    orlix::PropertySection section;
    const auto *raw =
        orlix::PropertySetStream::parse(bytes, stream, error) ? stream.find(fmtid) : nullptr;
    if (!raw || !orlix::PropertySection::parse(raw->bytes, section, error))
        return {};
    std::vector<std::u16string> names;
    for (const auto &entry : section.entries()) {
        if (entry.id == orlix::PID_DICTIONARY || entry.id == orlix::PID_CODEPAGE ||
            entry.id >= orlix::PID_FIRST_RESERVED)
            continue;
        std::u16string name;
        for (const auto &n : section.names())
            if (n.id == entry.id) {
                name = n.name;
                break;
            }
        names.push_back(std::move(name));
    }
    return names;
}

// The types the set reader gives with their values; others come without one
// and have nothing to offer.
bool hasValue(const orlix::PropVariant &v)
{
    switch (v.vt) {
    case orlix::VT_EMPTY:
    case orlix::VT_I2:
    case orlix::VT_I4:
    case orlix::VT_R8:
    case orlix::VT_BOOL:
    case orlix::VT_UI4:
    case orlix::VT_I8:
    case orlix::VT_LPSTR:
    case orlix::VT_LPWSTR:
    case orlix::VT_FILETIME:
        return true;
    default:
        return false;
    }
}

} // namespace

static_assert(QYFReadWriteAccess == STGM_READWRITE);

HRESULT readQYFHeldProperties(const std::u16string &path, std::size_t maxCount,
                              std::vector<QYFHeldProperty> &held)
{
    held.clear();
    // Deny-none, so that the program and other readers keep the file open meanwhile.
    std::shared_ptr<IStorage> storage;
    const HRESULT hr = NewOpenStorage(path, STGM_DIRECT_SWMR | STGM_SHARE_DENY_NONE, storage);
    if (FAILED(hr))
        return hr;
    return readQYFHeldProperties(storage, maxCount, held);
}

HRESULT readQYFHeldProperties(const std::shared_ptr<IStorage> &storage, std::size_t maxCount,
                              std::vector<QYFHeldProperty> &held)
{
    held.clear();
    orlix::PropertySetStorage propertySets(storage);
    std::unique_ptr<orlix::PropertyStorage> set;
    const HRESULT hr =
        propertySets.Open(orlix::FMTID_UserDefinedProperties, STGM_SHARE_EXCLUSIVE, set);
    if (FAILED(hr))
        return hr;
    for (const std::u16string &name : propertyNames(storage, orlix::FMTID_UserDefinedProperties)) {
        if (held.size() >= maxCount)
            break;
        GUID fmtid;
        if (!FindQYFIPropKey(name, fmtid))
            continue;
        const orlix::PropSpec spec = orlix::PropSpec::byName(name);
        orlix::PropVariant value;
        if (SUCCEEDED(set->ReadMultiple({&spec, 1}, {&value, 1})) && hasValue(value))
            held.push_back({fmtid, std::move(value)});
    }
    return S_OK;
}
