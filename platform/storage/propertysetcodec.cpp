#include "platform/storage/propertysetcodec.h"

#include "platform/base/cp1252.h"
#include "platform/base/lebytes.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace orlix {

namespace {

constexpr std::uint16_t kByteOrderMark = 0xFFFE;
constexpr std::size_t kStreamHeaderSize = 28;     // byte order .. number of sections
constexpr std::size_t kSectionListEntrySize = 20; // format id and offset
constexpr std::size_t kSectionHeaderSize = 8;     // size and number of properties

// Checked little-endian reads at an absolute position; false past the end.
bool readU16(std::span<const std::uint8_t> b, std::size_t at, std::uint16_t &v)
{
    if (at > b.size() || b.size() - at < 2)
        return false;
    v = loadLE16(b.data() + at);
    return true;
}

bool readU32(std::span<const std::uint8_t> b, std::size_t at, std::uint32_t &v)
{
    if (at > b.size() || b.size() - at < 4)
        return false;
    v = loadLE32(b.data() + at);
    return true;
}

bool readU64(std::span<const std::uint8_t> b, std::size_t at, std::uint64_t &v)
{
    std::uint32_t lo = 0, hi = 0;
    if (!readU32(b, at, lo) || !readU32(b, at + 4, hi))
        return false;
    v = std::uint64_t(hi) << 32 | lo;
    return true;
}

bool readGuid(std::span<const std::uint8_t> b, std::size_t at, GUID &g)
{
    if (at > b.size() || b.size() - at < 16)
        return false;
    readU32(b, at, g.Data1);
    readU16(b, at + 4, g.Data2);
    readU16(b, at + 6, g.Data3);
    std::memcpy(g.Data4, b.data() + at + 8, 8);
    return true;
}

void putGuid(std::vector<std::uint8_t> &out, const GUID &g)
{
    appendLE32(out, g.Data1);
    appendLE16(out, g.Data2);
    appendLE16(out, g.Data3);
    out.insert(out.end(), g.Data4, g.Data4 + 8);
}

void pad4(std::vector<std::uint8_t> &out)
{
    while (out.size() % 4)
        out.push_back(0);
}

bool fail(PropertySetError &error, HRESULT hr, std::string message)
{
    error.hr = hr;
    error.message = std::move(message);
    return false;
}

bool corrupt(PropertySetError &error, std::string message)
{
    return fail(error, STG_E_INVALIDHEADER, "Damaged property set: " + std::move(message));
}

std::u16string decodeUtf8(std::span<const std::uint8_t> b)
{
    std::u16string out;
    std::size_t i = 0;
    while (i < b.size()) {
        std::uint32_t c = b[i];
        int extra = c < 0x80             ? 0
                    : (c & 0xE0) == 0xC0 ? 1
                    : (c & 0xF0) == 0xE0 ? 2
                    : (c & 0xF8) == 0xF0 ? 3
                                         : -1;
        if (extra < 0 || b.size() - i <= std::size_t(extra)) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        if (extra > 0)
            c &= 0x3F >> extra;
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            if ((b[i + k] & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            c = c << 6 | (b[i + k] & 0x3F);
        }
        if (!ok || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        i += extra + 1;
        if (c >= 0x10000) {
            c -= 0x10000;
            out.push_back(char16_t(0xD800 + (c >> 10)));
            out.push_back(char16_t(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(char16_t(c));
        }
    }
    return out;
}

void encodeUtf8(const std::u16string &s, std::vector<std::uint8_t> &out)
{
    for (std::size_t i = 0; i < s.size(); ++i) {
        std::uint32_t c = s[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
            s[i + 1] <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
        if (c < 0x80) {
            out.push_back(std::uint8_t(c));
        } else if (c < 0x800) {
            out.push_back(std::uint8_t(0xC0 | c >> 6));
            out.push_back(std::uint8_t(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(std::uint8_t(0xE0 | c >> 12));
            out.push_back(std::uint8_t(0x80 | (c >> 6 & 0x3F)));
            out.push_back(std::uint8_t(0x80 | (c & 0x3F)));
        } else {
            out.push_back(std::uint8_t(0xF0 | c >> 18));
            out.push_back(std::uint8_t(0x80 | (c >> 12 & 0x3F)));
            out.push_back(std::uint8_t(0x80 | (c >> 6 & 0x3F)));
            out.push_back(std::uint8_t(0x80 | (c & 0x3F)));
        }
    }
}

// Texts end at their first null character; the stored terminator and any
// padding after it are not part of the value.
std::u16string cutAtNull(std::u16string s)
{
    auto pos = s.find(u'\0');
    if (pos != std::u16string::npos)
        s.resize(pos);
    return s;
}

std::u16string decodeUtf16(std::span<const std::uint8_t> b)
{
    std::u16string s(b.size() / 2, u'\0');
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = char16_t(b[2 * i] | b[2 * i + 1] << 8);
    return s;
}

// The text of a stored string in the set's code page, without its terminator.
std::u16string decodeStored(std::span<const std::uint8_t> b, std::uint16_t codePage)
{
    if (codePage == CP_WINUNICODE)
        return cutAtNull(decodeUtf16(b));
    auto end = std::find(b.begin(), b.end(), 0);
    return decodeCodePage(b.first(std::size_t(end - b.begin())), codePage);
}

// A text in the set's code page with its terminator.
bool encodeStored(const std::u16string &text, std::uint16_t codePage,
                  std::vector<std::uint8_t> &out)
{
    if (codePage == CP_WINUNICODE) {
        for (char16_t c : text)
            appendLE16(out, c);
        appendLE16(out, 0);
        return true;
    }
    if (!encodeCodePage(text, codePage, out))
        return false;
    out.push_back(0);
    return true;
}

// Decodes a stored typed value; false when a known type runs past its extent.
bool decodeValue(std::span<const std::uint8_t> b, std::uint16_t codePage, PropVariant &out)
{
    std::uint16_t type = 0;
    if (!readU16(b, 0, type))
        return false;
    out = PropVariant{};
    out.vt = type;
    std::uint16_t u16 = 0;
    std::uint32_t u32 = 0;
    std::uint64_t u64 = 0;
    switch (type) {
    case VT_I2:
    case VT_BOOL:
        if (!readU16(b, 4, u16))
            return false;
        out.intVal = std::int16_t(u16);
        return true;
    case VT_I4:
        if (!readU32(b, 4, u32))
            return false;
        out.intVal = std::int32_t(u32);
        return true;
    case VT_UI4:
        if (!readU32(b, 4, u32))
            return false;
        out.intVal = u32;
        return true;
    case VT_R8:
        if (!readU64(b, 4, u64))
            return false;
        out.dblVal = std::bit_cast<double>(u64);
        return true;
    case VT_I8:
    case VT_FILETIME:
        if (!readU64(b, 4, u64))
            return false;
        out.intVal = std::int64_t(u64);
        return true;
    case VT_LPWSTR: // character count with terminator, then UTF-16
        if (!readU32(b, 4, u32) || u32 > (b.size() - 8) / 2)
            return false;
        out.strVal = cutAtNull(decodeUtf16(b.subspan(8, std::size_t(u32) * 2)));
        return true;
    case VT_LPSTR: // byte count with terminator, then text in the set's code page
        if (!readU32(b, 4, u32) || u32 > b.size() - 8)
            return false;
        if (codePage == CP_WINUNICODE && u32 % 2)
            return false;
        out.strVal = decodeStored(b.subspan(8, u32), codePage);
        return true;
    default:
        return true;
    }
}

bool encodeValue(const PropVariant &v, std::uint16_t codePage, std::vector<std::uint8_t> &out,
                 PropertySetError &error)
{
    appendLE16(out, v.vt);
    appendLE16(out, 0);
    switch (v.vt) {
    case VT_I2:
        appendLE16(out, std::uint16_t(v.intVal));
        break;
    case VT_BOOL:
        appendLE16(out, v.intVal ? 0xFFFF : 0);
        break;
    case VT_I4:
    case VT_UI4:
        appendLE32(out, std::uint32_t(v.intVal));
        break;
    case VT_R8:
        appendLE64(out, std::bit_cast<std::uint64_t>(v.dblVal));
        break;
    case VT_I8:
    case VT_FILETIME:
        appendLE64(out, std::uint64_t(v.intVal));
        break;
    case VT_LPWSTR: {
        auto text = cutAtNull(v.strVal);
        appendLE32(out, std::uint32_t(text.size() + 1));
        for (char16_t c : text)
            appendLE16(out, c);
        appendLE16(out, 0);
        break;
    }
    case VT_LPSTR: {
        std::vector<std::uint8_t> text;
        if (!encodeStored(cutAtNull(v.strVal), codePage, text))
            return fail(error, STG_E_INVALIDPARAMETER,
                        "A text cannot be stored in the property set's code page.");
        appendLE32(out, std::uint32_t(text.size()));
        out.insert(out.end(), text.begin(), text.end());
        break;
    }
    default:
        return fail(error, STG_E_INVALIDPARAMETER,
                    "Unsupported property type " + std::to_string(v.vt) + ".");
    }
    pad4(out);
    return true;
}

char16_t foldCase(char16_t c)
{
    if (c >= u'a' && c <= u'z')
        return char16_t(c - 0x20);
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return char16_t(c - 0x20);
    return c;
}

} // namespace

std::u16string decodeCodePage(std::span<const std::uint8_t> bytes, std::uint16_t codePage)
{
    if (codePage == CP_WINUNICODE)
        return decodeUtf16(bytes);
    if (codePage == CP_UTF8)
        return decodeUtf8(bytes);
    std::u16string out;
    out.reserve(bytes.size());
    for (std::uint8_t b : bytes) {
        if (b < 0x80)
            out.push_back(b);
        else if (codePage != CP_WINDOWS_1252)
            out.push_back(0xFFFD);
        else
            out.push_back(cp1252::decode(b));
    }
    return out;
}

bool encodeCodePage(const std::u16string &text, std::uint16_t codePage,
                    std::vector<std::uint8_t> &out)
{
    if (codePage == CP_WINUNICODE) {
        for (char16_t c : text)
            appendLE16(out, c);
        return true;
    }
    if (codePage == CP_UTF8) {
        encodeUtf8(text, out);
        return true;
    }
    for (char16_t c : text) {
        if (c < 0x80) {
            out.push_back(std::uint8_t(c));
            continue;
        }
        const int b = codePage == CP_WINDOWS_1252 ? cp1252::encode(c) : -1;
        if (b < 0)
            return false;
        out.push_back(std::uint8_t(b));
    }
    return true;
}

bool propertyNamesEqual(const std::u16string &a, const std::u16string &b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](char16_t x, char16_t y) { return foldCase(x) == foldCase(y); });
}

// ---- PropertySetStream ----

bool PropertySetStream::parse(std::span<const std::uint8_t> bytes, PropertySetStream &out,
                              PropertySetError &error)
{
    if (bytes.size() > kMaxPropertySetSize)
        return fail(error, STG_E_INVALIDHEADER,
                    "The property set is larger than 256 KiB (" + std::to_string(bytes.size()) +
                        " bytes).");
    std::uint16_t byteOrder = 0;
    std::uint32_t count = 0;
    out = PropertySetStream{};
    if (!readU16(bytes, 0, byteOrder) || !readU16(bytes, 2, out.version) ||
        !readU32(bytes, 4, out.systemIdentifier) || !readGuid(bytes, 8, out.clsid) ||
        !readU32(bytes, 24, count))
        return corrupt(error, "the stream header is truncated.");
    if (byteOrder != kByteOrderMark)
        return corrupt(error, "the byte order mark is not 0xFFFE.");
    if (out.version > 1)
        return corrupt(error, "unknown version " + std::to_string(out.version) + ".");
    // A stream holds one section, or two for the document summary and user-defined sets.
    if (count < 1 || count > 2)
        return corrupt(error, "it holds " + std::to_string(count) + " sections.");
    const std::size_t headerEnd = kStreamHeaderSize + count * kSectionListEntrySize;
    if (headerEnd > bytes.size())
        return corrupt(error, "the section list runs past the end of the stream.");
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t at = kStreamHeaderSize + i * kSectionListEntrySize;
        Section section;
        std::uint32_t offset = 0, size = 0;
        readGuid(bytes, at, section.fmtid);
        readU32(bytes, at + 16, offset);
        if (offset < headerEnd || !readU32(bytes, offset, size))
            return corrupt(error, "a section offset lies outside the stream.");
        if (size < kSectionHeaderSize || size > bytes.size() - offset)
            return corrupt(error, "a section's size runs past the end of the stream.");
        if (out.find(section.fmtid))
            return corrupt(error, "a format id appears twice.");
        section.bytes.assign(bytes.begin() + offset, bytes.begin() + offset + size);
        out.sections.push_back(std::move(section));
    }
    return true;
}

bool PropertySetStream::serialize(std::vector<std::uint8_t> &out, PropertySetError &error) const
{
    out.clear();
    appendLE16(out, kByteOrderMark);
    appendLE16(out, version);
    appendLE32(out, systemIdentifier);
    putGuid(out, clsid);
    appendLE32(out, std::uint32_t(sections.size()));
    std::size_t offset = kStreamHeaderSize + sections.size() * kSectionListEntrySize;
    for (const auto &s : sections) {
        putGuid(out, s.fmtid);
        appendLE32(out, std::uint32_t(offset));
        offset += (s.bytes.size() + 3) / 4 * 4;
    }
    if (offset > kMaxPropertySetSize)
        return fail(error, STG_E_MEDIUMFULL,
                    "The property set would be larger than 256 KiB (" + std::to_string(offset) +
                        " bytes); it was not written.");
    for (const auto &s : sections) {
        out.insert(out.end(), s.bytes.begin(), s.bytes.end());
        pad4(out);
    }
    return true;
}

PropertySetStream::Section *PropertySetStream::find(const FMTID &fmtid)
{
    for (auto &s : sections)
        if (s.fmtid == fmtid)
            return &s;
    return nullptr;
}

const PropertySetStream::Section *PropertySetStream::find(const FMTID &fmtid) const
{
    return const_cast<PropertySetStream *>(this)->find(fmtid);
}

// ---- PropertySection ----

PropertySection::PropertySection(std::uint16_t codePage) : m_codePage(codePage)
{
    PropertySetError unused;
    setValue(PID_CODEPAGE, PropVariant::i2(std::int16_t(codePage)), unused);
}

bool PropertySection::parse(std::span<const std::uint8_t> bytes, PropertySection &out,
                            PropertySetError &error)
{
    std::uint32_t size = 0, count = 0;
    if (!readU32(bytes, 0, size) || !readU32(bytes, 4, count) || size > bytes.size() ||
        size < kSectionHeaderSize)
        return corrupt(error, "the section header is truncated.");
    bytes = bytes.first(size);
    if (count > (size - kSectionHeaderSize) / 8)
        return corrupt(error, "the property count exceeds the section.");
    const std::size_t tableEnd = kSectionHeaderSize + std::size_t(count) * 8;

    struct Slot
    {
        PROPID id;
        std::uint32_t offset;
    };
    std::vector<Slot> slots(count);
    std::vector<std::uint32_t> offsets;
    for (std::uint32_t i = 0; i < count; ++i) {
        readU32(bytes, kSectionHeaderSize + i * 8, slots[i].id);
        readU32(bytes, kSectionHeaderSize + i * 8 + 4, slots[i].offset);
        if (slots[i].offset < tableEnd || slots[i].offset > size - 4)
            return corrupt(error, "a property offset lies outside the section.");
        offsets.push_back(slots[i].offset);
    }
    std::sort(offsets.begin(), offsets.end());
    std::vector<PROPID> ids;
    for (const Slot &slot : slots)
        ids.push_back(slot.id);
    std::sort(ids.begin(), ids.end());
    if (auto twice = std::adjacent_find(ids.begin(), ids.end()); twice != ids.end())
        return corrupt(error, "property id " + std::to_string(*twice) + " appears twice.");

    PropertySection section(CP_WINUNICODE);
    section.m_entries.clear();
    bool haveCodePage = false;
    // A value's stored bytes run to the next value or the end of the section, so
    // that values of types we do not decode are kept whole.
    for (const Slot &slot : slots) {
        auto next = std::upper_bound(offsets.begin(), offsets.end(), slot.offset);
        const std::uint32_t end = next == offsets.end() ? size : *next;
        Entry e{slot.id,
                std::vector<std::uint8_t>(bytes.begin() + slot.offset, bytes.begin() + end)};
        if (slot.id == PID_CODEPAGE) {
            PropVariant v;
            if (!decodeValue(e.bytes, CP_WINUNICODE, v) || v.vt != VT_I2)
                return corrupt(error, "the code page is not a 16-bit integer.");
            section.m_codePage = std::uint16_t(v.intVal);
            haveCodePage = true;
        }
        section.m_entries.push_back(std::move(e));
    }
    if (!haveCodePage)
        return corrupt(error, "the section has no code page.");

    for (const Entry &e : section.m_entries) {
        if (e.id == PID_DICTIONARY) {
            // No type field: number of entries, then id, length and name per entry.
            std::span<const std::uint8_t> d = e.bytes;
            std::uint32_t n = 0;
            readU32(d, 0, n);
            if (n > d.size() / 8)
                return corrupt(error, "the dictionary has more entries than bytes.");
            std::size_t at = 4;
            for (std::uint32_t i = 0; i < n; ++i) {
                Name name;
                std::uint32_t length = 0;
                if (!readU32(d, at, name.id) || !readU32(d, at + 4, length))
                    return corrupt(error, "the dictionary runs past the end of the section.");
                at += 8;
                const std::size_t unit = section.m_codePage == CP_WINUNICODE ? 2 : 1;
                if (length > (d.size() - at) / unit)
                    return corrupt(error, "a dictionary name runs past the end of the section.");
                name.name = decodeStored(d.subspan(at, length * unit), section.m_codePage);
                at += length * unit;
                // Unicode names are padded to 4 bytes each; 8-bit names are not.
                if (unit == 2)
                    at = std::min(d.size(), (at + 3) / 4 * 4);
                section.m_names.push_back(std::move(name));
            }
        } else if (e.id != PID_CODEPAGE) {
            PropVariant v;
            if (e.id < PID_FIRST_RESERVED && !decodeValue(e.bytes, section.m_codePage, v))
                return corrupt(error, "the value of property " + std::to_string(e.id) +
                                          " runs past the end of the section.");
        }
    }
    out = std::move(section);
    return true;
}

std::vector<std::uint8_t> PropertySection::serialize() const
{
    std::vector<std::uint8_t> out;
    appendLE32(out, 0);
    appendLE32(out, std::uint32_t(m_entries.size()));
    std::size_t offset = kSectionHeaderSize + m_entries.size() * 8;
    for (const Entry &e : m_entries) {
        appendLE32(out, e.id);
        appendLE32(out, std::uint32_t(offset));
        offset += (e.bytes.size() + 3) / 4 * 4;
    }
    for (const Entry &e : m_entries) {
        out.insert(out.end(), e.bytes.begin(), e.bytes.end());
        pad4(out);
    }
    storeLE32(out.data(), std::uint32_t(out.size()));
    return out;
}

PROPID PropertySection::idOfName(const std::u16string &name) const
{
    // A name can only stand for an ordinary property, never for the dictionary,
    // the code page or the reserved ids.
    for (const Name &n : m_names)
        if (n.id >= PID_FIRST_USABLE && n.id < PID_FIRST_RESERVED &&
            propertyNamesEqual(n.name, name))
            return n.id;
    return PID_ILLEGAL;
}

bool PropertySection::hasProperty(PROPID id) const
{
    return entry(id) != nullptr;
}

PropVariant PropertySection::value(PROPID id) const
{
    PropVariant v;
    const Entry *e = entry(id);
    if (e && id != PID_DICTIONARY && !decodeValue(e->bytes, m_codePage, v))
        v = PropVariant{};
    return v;
}

bool PropertySection::setValue(PROPID id, const PropVariant &value, PropertySetError &error)
{
    std::vector<std::uint8_t> bytes;
    if (!encodeValue(value, m_codePage, bytes, error))
        return false;
    if (Entry *e = entry(id))
        e->bytes = std::move(bytes);
    else
        m_entries.push_back({id, std::move(bytes)});
    return true;
}

bool PropertySection::addName(PROPID id, const std::u16string &name, PropertySetError &error)
{
    std::vector<std::uint8_t> probe;
    if (!encodeStored(name, m_codePage, probe))
        return fail(error, STG_E_INVALIDNAME,
                    "A property name cannot be stored in the property set's code page.");
    m_names.push_back({id, name});
    storeDictionary();
    return true;
}

PROPID PropertySection::unusedId(PROPID first) const
{
    PROPID id = std::max(first, PID_FIRST_USABLE);
    auto used = [this](PROPID candidate) {
        return hasProperty(candidate) ||
               std::any_of(m_names.begin(), m_names.end(),
                           [candidate](const Name &n) { return n.id == candidate; });
    };
    while (id < PID_FIRST_RESERVED && used(id))
        ++id;
    return id < PID_FIRST_RESERVED ? id : PID_ILLEGAL;
}

void PropertySection::storeDictionary()
{
    std::vector<std::uint8_t> d;
    appendLE32(d, std::uint32_t(m_names.size()));
    for (const Name &n : m_names) {
        std::vector<std::uint8_t> text;
        encodeStored(n.name, m_codePage, text);
        appendLE32(d, n.id);
        const bool unicode = m_codePage == CP_WINUNICODE;
        appendLE32(d, std::uint32_t(unicode ? text.size() / 2 : text.size()));
        d.insert(d.end(), text.begin(), text.end());
        if (unicode)
            pad4(d);
    }
    pad4(d);
    if (Entry *e = entry(PID_DICTIONARY)) {
        e->bytes = std::move(d);
    } else {
        // Readers meet the dictionary before the first name, after the code page.
        auto at = std::find_if(m_entries.begin(), m_entries.end(),
                               [](const Entry &x) { return x.id == PID_CODEPAGE; });
        m_entries.insert(at == m_entries.end() ? m_entries.begin() : at + 1,
                         Entry{PID_DICTIONARY, std::move(d)});
    }
}

PropertySection::Entry *PropertySection::entry(PROPID id)
{
    for (Entry &e : m_entries)
        if (e.id == id)
            return &e;
    return nullptr;
}

const PropertySection::Entry *PropertySection::entry(PROPID id) const
{
    return const_cast<PropertySection *>(this)->entry(id);
}

} // namespace orlix
