// The "MSFT" layout: a fixed header, the offsets of the type entries, a
// directory of fifteen segments (type entries, imported types, imported files,
// implemented-type lists, GUIDs, names, strings, type descriptions, ...), and
// each entry's member records at an offset of their own.

#include "platform/com/typelibfile.h"

#include "platform/base/cp1252.h"
#include "platform/base/fdio.h"
#include "platform/base/regularfile.h"
#include "platform/com/comerror.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <set>
#include <unordered_map>
#include <vector>

namespace orlix::com {

namespace {

// Thrown inside the reader for any field that does not fit; answered as
// TYPE_E_INVDATAREAD.
struct Damaged
{
};

// The fixed header that the entry-offset table follows.
constexpr std::size_t HeaderSize = 0x54;
// Each type entry in the type-info segment occupies 100 bytes.
constexpr std::size_t TypeEntrySize = 100;
constexpr std::size_t SegmentCount = 15;
// Each directory record is 16 bytes; the reader uses the first two 32-bit fields, the offset and
// the length.
constexpr std::size_t SegmentEntrySize = 16;
// The smallest possible function record and variable record; shorter sizes are rejected.
constexpr std::size_t FuncRecordFixed = 0x18;
constexpr std::size_t VarRecordFixed = 0x14;
// Each parameter record holds a type, a name offset and flags, 4 bytes each.
constexpr std::size_t ParamRecordSize = 12;
constexpr std::uint32_t MaxTypeEntries = 0xFFFF;
// Pointers, arrays and aliases nest no deeper in any real library.
constexpr int MaxTypeNesting = 16;
// What the model may cost, in bytes, beyond a fixed allowance: some times the
// file, as a real library's records and texts are each used about once. Shared
// records and texts in a crafted file could otherwise multiply without end.
constexpr std::size_t ModelCostPerFileByte = 16;
// For a 100 KB file the budget is 1 MiB plus 1.6 MB, and it is spent on strings, members,
// parameters and implemented-type records.
constexpr std::size_t ModelCostAllowance = 1u << 20;

constexpr std::uint32_t VarFlagHelpDll = 0x100; // a help-string library field follows the header
constexpr std::uint32_t FuncHasDefaults = 0x1000;
// In an imported-type record, this flag means a GUID offset is present at +8.
constexpr std::uint32_t ImpInfoGuidOffset = 0x10000;

// Indexes into the fifteen-record segment directory; only the segments this reader uses are named.
enum Segment : std::size_t {
    SegTypeInfo = 0,
    SegImpInfo = 1,
    SegRefTab = 3,
    SegGuid = 5,
    SegName = 7,
    SegString = 8,
    SegTypeDesc = 9,
    SegCustData = 11,
};

// Used to recognise IDispatch and IUnknown, which are dropped as explicit bases and named
// specially when imported.
constexpr IID IID_IUnknownRef = IUnknown::iid;
constexpr IID IID_IDispatchRef = IDispatch::iid;

// Gives bounds-checked little-endian reads over the file image; any out-of-range read throws
// Damaged.
class Bytes
{
public:
    explicit Bytes(std::span<const std::uint8_t> b) : m_b(b) {}
    std::size_t size() const { return m_b.size(); }
    void need(std::size_t off, std::size_t n) const
    {
        // Written as two comparisons so that off + n cannot overflow.
        if (off > m_b.size() || n > m_b.size() - off)
            throw Damaged{};
    }
    std::uint8_t u8(std::size_t off) const
    {
        need(off, 1);
        return m_b[off];
    }
    std::uint16_t u16(std::size_t off) const
    {
        need(off, 2);
        return std::uint16_t(m_b[off] | (m_b[off + 1] << 8));
    }
    std::uint32_t u32(std::size_t off) const
    {
        need(off, 4);
        return std::uint32_t(m_b[off]) | std::uint32_t(m_b[off + 1]) << 8 |
               std::uint32_t(m_b[off + 2]) << 16 | std::uint32_t(m_b[off + 3]) << 24;
    }
    std::int32_t i32(std::size_t off) const { return std::int32_t(u32(off)); }
    // data does no check of its own; guidAt calls it only after at has checked 16 bytes.
    const std::uint8_t *data(std::size_t off) const { return m_b.data() + off; }

private:
    std::span<const std::uint8_t> m_b;
};

// A segment marked absent keeps length zero, so any read of one or more bytes through at throws.
struct SegmentRange
{
    std::size_t offset = 0;
    std::size_t length = 0;
};

// A type as the file nests it, before the pointer levels are settled: an
// interface (or class) pointer is the object type itself.
struct Nested
{
    TypeDesc type;
    int pointers = 0;
    // Set for interface and class types, whose own pointer does not make the value by reference.
    bool object = false;
};

// Exactly one of the four pointers is set by createEntry, chosen by kind.
struct EntryRef
{
    TypeKind kind = TypeKind::Record;
    std::size_t base = 0; // absolute offset of the 100-byte entry
    InterfaceInfo *itf = nullptr;
    CoClassInfo *coclass = nullptr;
    EnumInfo *enumeration = nullptr;
    OtherTypeInfo *other = nullptr;
    std::u16string name;
};

// read works in phases. readHeader locates segments and entries, and createEntry gives every entry
// its model object, so cross-references can reach entries in any order. fillEntry then reads
// bases, members and implemented interfaces, and checkBaseChains rejects cyclic bases.
class Reader
{
public:
    // The budget grows with the file size, per the constants above.
    explicit Reader(std::span<const std::uint8_t> bytes)
        : m_bytes(bytes), m_budget(ModelCostAllowance + ModelCostPerFileByte * bytes.size())
    {
    }

    std::shared_ptr<LoadedTypeLibrary> read()
    {
        m_lib = std::make_shared<LoadedTypeLibrary>();
        readHeader();
        for (std::size_t i = 0; i < m_entries.size(); ++i)
            createEntry(i);
        for (EntryRef &e : m_entries)
            fillEntry(e);
        checkBaseChains();
        // m_lib is moved out, so a Reader reads only once.
        return std::move(m_lib);
    }

private:
    void readHeader()
    {
        const Bytes &b = m_bytes;
        b.need(0, HeaderSize);
        const std::int32_t libGuid = b.i32(0x08);
        const LCID lcid = b.u32(0x0C);
        const std::uint32_t varFlags = b.u32(0x14);
        const std::uint32_t version = b.u32(0x18);
        const std::uint32_t flags = b.u32(0x1C);
        const std::int32_t typeCount = b.i32(0x20);
        const std::int32_t help = b.i32(0x24);
        const std::int32_t name = b.i32(0x38);

        // The entry-offset table follows the header, after an extra 4-byte field when the help-DLL
        // flag is set.
        std::size_t pos = HeaderSize + ((varFlags & VarFlagHelpDll) ? 4 : 0);
        // An entry takes 100 bytes, so a count greater than size / 100 cannot fit. It is rejected
        // before the offset vector is allocated.
        if (typeCount < 0 || std::uint32_t(typeCount) > MaxTypeEntries ||
            std::size_t(typeCount) > b.size() / TypeEntrySize)
            throw Damaged{};
        std::vector<std::int32_t> entryOffsets(static_cast<std::size_t>(typeCount));
        for (std::size_t i = 0; i < entryOffsets.size(); ++i)
            entryOffsets[i] = b.i32(pos + 4 * i);
        pos += 4 * entryOffsets.size();
        // The segment directory needs 15 × 16 = 240 bytes right after the offset table.
        b.need(pos, SegmentCount * SegmentEntrySize);
        for (std::size_t s = 0; s < SegmentCount; ++s) {
            const std::int32_t offset = b.i32(pos + s * SegmentEntrySize);
            const std::int32_t length = b.i32(pos + s * SegmentEntrySize + 4);
            // An offset of -1 marks an absent segment, which keeps its zero range.
            if (offset == -1)
                continue;
            if (offset < 0 || length < 0)
                throw Damaged{};
            b.need(std::size_t(offset), std::size_t(length));
            m_segments[s] = {std::size_t(offset), std::size_t(length)};
        }

        for (std::size_t i = 0; i < entryOffsets.size(); ++i) {
            // Entry offsets are relative to the type-info segment, and each must leave room for a
            // full 100-byte entry.
            const std::size_t base = at(SegTypeInfo, entryOffsets[i], TypeEntrySize);
            // Duplicate offsets are rejected, so each href in localEntry names exactly one entry.
            if (!m_entryIndex.emplace(entryOffsets[i], i).second)
                throw Damaged{};
            // The kind is in the low four bits and must lie between Enum (0) and Union (7).
            const std::uint32_t kind = b.u32(base) & 0xF;
            if (kind > std::uint32_t(TypeKind::Union))
                throw Damaged{};
            EntryRef entry;
            entry.kind = TypeKind(kind);
            entry.base = base;
            m_entries.push_back(std::move(entry));
        }

        TypeLibraryInfo &info = m_lib->info;
        // Resolved only after the segment directory is known, since names, GUIDs and strings live
        // in segments.
        info.name = nameAt(name);
        info.libid = guidAt(libGuid);
        // The low word holds the major version and the high word the minor.
        info.majorVersion = WORD(version);
        info.minorVersion = WORD(version >> 16);
        info.lcid = lcid;
        info.help = stringAt(help);
        info.flags = flags & 0xFFFF;
    }

    // The absolute offset of n bytes at a segment offset from the file.
    std::size_t at(Segment s, std::int64_t offset, std::size_t n) const
    {
        const SegmentRange &seg = m_segments[s];
        // For a segment {0x400, 0x100}, at(s, 0xF8, 8) gives 0x4F8, while an offset of 0xF9
        // throws, since only 7 bytes remain. The comparisons avoid overflow.
        if (offset < 0 || std::uint64_t(offset) > seg.length ||
            n > seg.length - std::size_t(offset))
            throw Damaged{};
        return seg.offset + std::size_t(offset);
    }

    // Counts what the model takes against the budget.
    void charge(std::size_t bytes) const
    {
        // Once the budget is spent, reading stops with Damaged; the member is mutable so that
        // const readers can charge.
        if (bytes > m_budget)
            throw Damaged{};
        m_budget -= bytes;
    }

    // Each byte is decoded from Windows-1252 into one UTF-16 unit, charged at 2 bytes per
    // character.
    std::u16string text(std::size_t abs, std::size_t length) const
    {
        m_bytes.need(abs, length);
        charge(2 * length);
        std::u16string s;
        s.reserve(length);
        for (std::size_t i = 0; i < length; ++i)
            s.push_back(cp1252::decode(m_bytes.u8(abs + i)));
        return s;
    }

    // Names: the type's reference, a hash chain link, the length in the low byte, the characters.
    std::u16string nameAt(std::int32_t offset) const
    {
        // A negative offset means no name and gives an empty string; the same holds for strings
        // and GUIDs below.
        if (offset < 0)
            return {};
        const std::size_t abs = at(SegName, offset, 12);
        // For a length of 5, the 12-byte prefix plus 5 characters, 17 bytes in all, must lie
        // inside the name segment.
        const std::size_t length = m_bytes.u8(abs + 8);
        // Checks the characters against the segment, not just the file.
        at(SegName, std::int64_t(offset) + 12, length);
        return text(abs + 12, length);
    }

    // Strings: a 16-bit length, the characters.
    std::u16string stringAt(std::int32_t offset) const
    {
        if (offset < 0)
            return {};
        const std::size_t abs = at(SegString, offset, 2);
        const std::size_t length = m_bytes.u16(abs);
        at(SegString, std::int64_t(offset) + 2, length);
        return text(abs + 2, length);
    }

    GUID guidAt(std::int32_t offset) const
    {
        // A negative offset returns the GUID as default-constructed.
        GUID g;
        if (offset < 0)
            return g;
        const std::size_t abs = at(SegGuid, offset, 16);
        g.Data1 = m_bytes.u32(abs);
        g.Data2 = m_bytes.u16(abs + 4);
        g.Data3 = m_bytes.u16(abs + 6);
        // Data1 to Data3 are little-endian; Data4 is copied as 8 raw bytes.
        std::memcpy(g.Data4, m_bytes.data(abs + 8), 8);
        return g;
    }

    // An href is an entry's offset within the type-info segment; one that matches no entry is
    // damage.
    const EntryRef *localEntry(std::int32_t href) const
    {
        const auto it = m_entryIndex.find(href);
        if (it == m_entryIndex.end())
            throw Damaged{};
        return &m_entries[it->second];
    }

    void createEntry(std::size_t index)
    {
        EntryRef &e = m_entries[index];
        const Bytes &b = m_bytes;
        // Entry fields: name offset at 0x34, GUID at 0x2C, flags at 0x30, version at 0x38, help
        // string at 0x3C.
        e.name = nameAt(b.i32(e.base + 0x34));
        const GUID guid = guidAt(b.i32(e.base + 0x2C));
        const std::uint32_t flags = b.u32(e.base + 0x30);
        const std::uint32_t version = b.u32(e.base + 0x38);
        const std::u16string help = stringAt(b.i32(e.base + 0x3C));
        TypeLibraryInfo &info = m_lib->info;
        switch (e.kind) {
        case TypeKind::Interface:
        case TypeKind::Dispatch: {
            InterfaceInfo &itf = m_lib->interfaces.emplace_back();
            itf.name = e.name;
            itf.iid = guid;
            itf.help = help;
            // The dual flag wins over the entry kind, so a dispatch entry marked dual becomes
            // Dual.
            itf.kind = (flags & TypeDual)             ? InterfaceKind::Dual
                       : e.kind == TypeKind::Dispatch ? InterfaceKind::Dispatch
                                                      : InterfaceKind::Custom;
            itf.majorVersion = WORD(version);
            itf.minorVersion = WORD(version >> 16);
            e.itf = &itf;
            // Types are listed in the file's entry order.
            info.types.emplace_back(e.itf);
            break;
        }
        case TypeKind::CoClass: {
            CoClassInfo &c = m_lib->coclasses.emplace_back();
            c.name = e.name;
            c.clsid = guid;
            c.help = help;
            c.flags = flags & 0xFFFF;
            c.majorVersion = WORD(version);
            c.minorVersion = WORD(version >> 16);
            e.coclass = &c;
            info.types.emplace_back(e.coclass);
            break;
        }
        case TypeKind::Enum: {
            EnumInfo &en = m_lib->enums.emplace_back();
            en.name = e.name;
            en.guid = guid;
            en.help = help;
            e.enumeration = &en;
            info.types.emplace_back(e.enumeration);
            break;
        }
        // Records, modules, aliases and unions are described by name only.
        default: {
            OtherTypeInfo &o = m_lib->others.emplace_back();
            o.name = e.name;
            o.kind = e.kind;
            o.guid = guid;
            o.help = help;
            e.other = &o;
            info.types.emplace_back(e.other);
            break;
        }
        }
    }

    void fillEntry(const EntryRef &e)
    {
        const Bytes &b = m_bytes;
        const std::uint32_t elements = b.u32(e.base + 0x18);
        // Example: 0x00020005 holds 5 functions and 2 variables.
        const std::size_t funcs = elements & 0xFFFF;
        const std::size_t vars = elements >> 16;
        const std::size_t implCount = b.u16(e.base + 0x4C);
        // The field at 0x54 is the base type for interfaces, the first implemented-type record for
        // coclasses and the aliased type for aliases.
        const std::int32_t dataType1 = b.i32(e.base + 0x54);
        if (e.itf) {
            // An odd href refers to another library, so only even, local bases are followed. An
            // interface naming itself is rejected. IDispatch and IUnknown stay implied, leaving
            // base null.
            if (implCount > 0 && dataType1 != -1 && !(dataType1 & 1)) {
                // A local base; IDispatch and IUnknown are implied, wherever declared.
                const EntryRef *base = localEntry(dataType1);
                if (base->itf == e.itf)
                    throw Damaged{};
                if (base->itf && base->itf->iid != IID_IDispatchRef &&
                    base->itf->iid != IID_IUnknownRef)
                    e.itf->base = base->itf;
            }
            // An interface keeps only its functions, and an enumeration only its variables;
            // readMembers skips the rest while still walking their records.
            readMembers(e, funcs, vars);
        } else if (e.coclass) {
            readImplementedTypes(*e.coclass, dataType1, implCount);
        } else if (e.enumeration) {
            readMembers(e, funcs, vars);
        }
    }

    // The member records: a total length, the records (functions first), then
    // the member ids, the name offsets and the record offsets of every member.
    void readMembers(const EntryRef &e, std::size_t funcs, std::size_t vars)
    {
        const std::size_t count = funcs + vars;
        if (count == 0)
            return;
        const Bytes &b = m_bytes;
        const std::int32_t memOffset = b.i32(e.base + 0x04);
        if (memOffset < 0)
            throw Damaged{};
        // memOffset is an absolute file offset, and the 32-bit length of the records follows it.
        const std::int32_t infoLength = b.i32(std::size_t(memOffset));
        if (infoLength < 0)
            throw Damaged{};
        const std::size_t records = std::size_t(memOffset) + 4;
        const std::size_t tables = records + std::size_t(infoLength);
        // After the records come three tables of count 4-byte values, member ids, name offsets and
        // record offsets, 12 bytes per member.
        b.need(tables, 12 * count);
        std::size_t rec = records;
        for (std::size_t i = 0; i < count; ++i) {
            // Records are walked in sequence by their own sizes; the record-offset table is not
            // used. Each record must reach its fixed size and end before the tables.
            const std::size_t size = b.u32(rec) & 0xFFFF;
            if (size < (i < funcs ? FuncRecordFixed : VarRecordFixed) || rec + size > tables)
                throw Damaged{};
            charge(sizeof(MemberInfo));
            const DISPID id = b.i32(tables + 4 * i);
            // The name table follows the id table, so member i's name is at tables + 4 × (count +
            // i).
            std::u16string name = nameAt(b.i32(tables + 4 * (count + i)));
            if (i < funcs) {
                if (e.itf)
                    e.itf->members.push_back(readFunction(rec, size, id, std::move(name)));
            } else if (e.enumeration) {
                e.enumeration->values.emplace_back(std::move(name), constantValue(rec));
            }
            rec += size;
        }
    }

    MemberInfo readFunction(std::size_t rec, std::size_t size, DISPID id, std::u16string name)
    {
        const Bytes &b = m_bytes;
        // Function fields: return type at +4, flags at +8, kind bits at +0x10, argument count at
        // +0x14.
        const std::int32_t returnType = b.i32(rec + 4);
        const std::uint32_t flags = b.u32(rec + 8);
        const std::uint32_t kindBits = b.u32(rec + 0x10);
        const std::size_t argCount = b.u16(rec + 0x14);
        const std::size_t paramBytes = ParamRecordSize * argCount;
        const std::size_t defaultBytes = (kindBits & FuncHasDefaults) ? 4 * argCount : 0;
        if (FuncRecordFixed + paramBytes + defaultBytes > size)
            throw Damaged{};
        // The fixed part is followed by optional fields, then default values if present, then the
        // parameter records. For size 56 with 2 arguments and no defaults, (56 − 24 − 24) / 4
        // gives 2 optional fields, so the help string is read.
        const std::size_t optionalFields = (size - FuncRecordFixed - paramBytes - defaultBytes) / 4;

        MemberInfo m;
        m.id = id;
        m.name = std::move(name);
        // Bits 3 to 6 hold exactly one of the DISPATCH_ values 1, 2, 4 or 8; anything else is
        // damage.
        switch ((kindBits >> 3) & 0xF) {
        case 1:
            m.kind = InvokeKind::Method;
            break;
        case 2:
            m.kind = InvokeKind::PropertyGet;
            break;
        case 4:
            m.kind = InvokeKind::PropertyPut;
            break;
        case 8:
            m.kind = InvokeKind::PropertyPutRef;
            break;
        default:
            throw Damaged{};
        }
        m.flags = flags & 0xFFFF;
        if (optionalFields >= 2) // help context, then help string
            m.help = stringAt(b.i32(rec + FuncRecordFixed + 4));

        // Parameter records sit at the very end of the record.
        const std::size_t params = rec + size - paramBytes;
        for (std::size_t a = 0; a < argCount; ++a) {
            const std::size_t p = params + ParamRecordSize * a;
            const std::int32_t type = b.i32(p);
            const unsigned pflags = b.u32(p + 8) & 0x3F;
            // Only a retval that is the last parameter becomes the result; its reference pointer
            // is stripped and the loop ends. An earlier retval stays an ordinary parameter.
            if ((pflags & ParamRetval) && a + 1 == argCount) {
                m.result = settle(nested(type, 0), 1);
                m.resultName = nameAt(b.i32(p + 4));
                break;
            }
            charge(sizeof(ParamInfo));
            ParamInfo param;
            param.name = nameAt(b.i32(p + 4));
            param.flags = pflags;
            // An out parameter loses one pointer level. [out] BSTR* becomes VT_BSTR, while an in
            // parameter long* becomes VT_I4|VT_BYREF.
            param.type = settle(nested(type, 0), (pflags & ParamOut) ? 1 : 0);
            m.params.push_back(std::move(param));
        }
        // Without a retval, the declared return type is the result, unless it is HRESULT or void,
        // which leave the result empty.
        if (m.result.vt == VT_EMPTY) {
            const TypeDesc r = settle(nested(returnType, 0), 0);
            if (r.vt != VT_HRESULT && r.vt != VT_VOID)
                m.result = r;
        }
        return m;
    }

    // An enumeration constant: small values in the record, others in the
    // custom-data segment as a type and the value.
    LONG constantValue(std::size_t rec) const
    {
        // A negative value is stored inline in its low 26 bits: 0x80000005 gives 5. Otherwise it
        // is an offset into custom data, holding a 16-bit VARTYPE and then the value. Unlisted
        // types give 0.
        const std::int32_t v = m_bytes.i32(rec + 0x10);
        if (v < 0)
            return LONG(std::uint32_t(v) & 0x03FFFFFF);
        const std::size_t abs = at(SegCustData, v, 2);
        switch (m_bytes.u16(abs)) {
        case VT_I1:
            return LONG(std::int8_t(m_bytes.u8(abs + 2)));
        case VT_UI1:
            return LONG(m_bytes.u8(abs + 2));
        case VT_I2:
        case VT_BOOL:
            return LONG(std::int16_t(m_bytes.u16(abs + 2)));
        case VT_UI2:
            return LONG(m_bytes.u16(abs + 2));
        case VT_I4:
        case VT_UI4:
        case VT_INT:
        case VT_UINT:
        case VT_ERROR:
        case VT_HRESULT:
            // Only 2 bytes were checked against the segment above, so the 4-byte value is checked
            // here.
            at(SegCustData, std::int64_t(v) + 2, 4);
            return m_bytes.i32(abs + 2);
        default:
            return 0;
        }
    }

    // A type: a base type in the reference itself (high bit set), else an
    // 8-byte description: the kind, then the pointed-to or element type, the
    // referenced entry or the array description.
    Nested nested(std::int32_t type, int depth) const
    {
        // The depth bound ends pointer, array and alias chains that nest too deep or loop.
        if (depth > MaxTypeNesting)
            throw Damaged{};
        // A negative reference holds the base type in its low 12 bits; 0x80000003 gives VT_I4.
        if (type < 0)
            return {TypeDesc(VARTYPE(std::uint32_t(type) & VT_TYPEMASK))};
        const std::size_t abs = at(SegTypeDesc, type, 8);
        const VARTYPE vt = VARTYPE(m_bytes.u32(abs) & VT_TYPEMASK);
        const std::int32_t target = m_bytes.i32(abs + 4);
        switch (vt) {
        case VT_PTR: {
            Nested n = nested(target, depth + 1);
            ++n.pointers;
            return n;
        }
        // The element's VT_BYREF is masked away; a SAFEARRAY of BSTR becomes VT_ARRAY|VT_BSTR.
        case VT_SAFEARRAY: {
            const TypeDesc element = settle(nested(target, depth + 1), 0);
            return {TypeDesc(VARTYPE(VT_ARRAY | (element.vt & VT_TYPEMASK)))};
        }
        case VT_USERDEFINED:
            return userDefined(target, depth + 1);
        default:
            return {TypeDesc(vt)};
        }
    }

    Nested userDefined(std::int32_t href, int depth) const
    {
        if (depth > MaxTypeNesting)
            throw Damaged{};
        // The low two bits are cleared to form the offset into the imported-type segment.
        if (href & 1)
            return imported(href & ~3);
        const EntryRef *e = localEntry(href);
        charge(2 * e->name.size()); // the name is copied into the type
        switch (e->kind) {
        case TypeKind::Interface:
        case TypeKind::Dispatch:
            // Marked as an object so that the interface's own pointer does not count as a
            // reference level.
            return {TypeDesc(*e->itf), 0, true};
        case TypeKind::CoClass: {
            Nested n{TypeDesc(VT_UNKNOWN), 0, true};
            n.type.typeName = e->name;
            return n;
        }
        case TypeKind::Enum:
            return {TypeDesc::enumeration(e->name)};
        case TypeKind::Alias:
            // An alias resolves to the type at 0x54 of its entry, under the same depth bound, so
            // alias loops end in Damaged.
            return nested(m_bytes.i32(e->base + 0x54), depth + 1);
        default: {
            Nested n{TypeDesc(VT_USERDEFINED)};
            n.type.typeName = e->name;
            return n;
        }
        }
    }

    // A type of another library: its kind and GUID; the base interfaces by
    // their identifiers, others known by their GUID alone.
    Nested imported(std::int32_t offset) const
    {
        // Imported record: flags at +0, with the kind in bits 24 to 27, and an optional GUID
        // offset at +8.
        const std::size_t abs = at(SegImpInfo, offset, 12);
        const std::uint32_t flags = m_bytes.u32(abs);
        const GUID guid = (flags & ImpInfoGuidOffset) ? guidAt(m_bytes.i32(abs + 8)) : GUID_NULL;
        // IDispatch and IUnknown are returned without a type name.
        if (guid == IID_IDispatchRef)
            return {TypeDesc(VT_DISPATCH), 0, true};
        if (guid == IID_IUnknownRef)
            return {TypeDesc(VT_UNKNOWN), 0, true};
        Nested n;
        switch (TypeKind((flags >> 24) & 0xF)) {
        case TypeKind::Dispatch:
            n = {TypeDesc(VT_DISPATCH), 0, true};
            break;
        case TypeKind::Interface:
        case TypeKind::CoClass:
            n = {TypeDesc(VT_UNKNOWN), 0, true};
            break;
        case TypeKind::Enum:
            n = {TypeDesc(VT_I4)};
            break;
        default:
            n = {TypeDesc(VT_USERDEFINED)};
            break;
        }
        // The GUID's text serves as the type name; without the GUID flag it is GUID_NULL's text.
        n.type.typeName = formatGuidUtf16(guid);
        charge(2 * n.type.typeName.size());
        return n;
    }

    // The pointer levels left after an out parameter's reference (strip) and
    // an object's own pointer make the value by reference.
    static TypeDesc settle(Nested n, int strip)
    {
        // IFoo* gives 1 − 0 − 1 = 0 levels, so VT_DISPATCH; [out] IFoo** also gives 0; an [in]
        // IFoo** gives 1, so VT_DISPATCH|VT_BYREF.
        const int levels = n.pointers - strip - (n.object ? 1 : 0);
        if (levels > 0)
            n.type.vt = VARTYPE(n.type.vt | VT_BYREF);
        return n.type;
    }

    // A coclass's interfaces: a chain of 16-byte records (type, flags, custom
    // data, next), bounded by the count and never revisiting a record.
    void readImplementedTypes(CoClassInfo &c, std::int32_t offset, std::size_t count)
    {
        std::set<std::int32_t> seen;
        while (offset != -1 && c.interfaces.size() < count) {
            // A record reached twice means a loop in the chain and is damage.
            if (!seen.insert(offset).second)
                throw Damaged{};
            // Also charged for an InterfaceInfo, since an imported reference creates one.
            charge(sizeof(CoClassInfo::Impl) + sizeof(InterfaceInfo));
            const std::size_t abs = at(SegRefTab, offset, 16);
            const std::int32_t href = m_bytes.i32(abs);
            // The low four bits carry the ImplFlag bits default, source and restricted.
            const unsigned flags = m_bytes.u32(abs + 4) & 0xF;
            const InterfaceInfo *itf = nullptr;
            if (href & 1) {
                itf = outsideInterface(href & ~3);
            } else {
                // A local reference must name an interface entry.
                itf = localEntry(href)->itf;
                if (!itf)
                    throw Damaged{};
            }
            c.interfaces.push_back({itf, flags});
            // The next record's offset is at +12; -1 ends the chain.
            offset = m_bytes.i32(abs + 12);
        }
    }

    // An interface of another library stands in the coclass by its GUID,
    // without members.
    const InterfaceInfo *outsideInterface(std::int32_t offset)
    {
        // Each reference gets its own memberless InterfaceInfo, even when two name the same GUID.
        const Nested n = imported(offset);
        InterfaceInfo &itf = m_lib->interfaces.emplace_back();
        const std::size_t abs = at(SegImpInfo, offset, 12);
        if (m_bytes.u32(abs) & ImpInfoGuidOffset)
            itf.iid = guidAt(m_bytes.i32(abs + 8));
        itf.name = n.type.typeName.empty() ? formatGuidUtf16(itf.iid) : n.type.typeName;
        // An imported dispatch interface becomes Dispatch; every other kind becomes Custom.
        itf.kind = n.type.vt == VT_DISPATCH ? InterfaceKind::Dispatch : InterfaceKind::Custom;
        if (itf.iid == IID_IDispatchRef)
            itf.name = u"IDispatch";
        else if (itf.iid == IID_IUnknownRef)
            itf.name = u"IUnknown";
        return &itf;
    }

    // Base interfaces must end: a chain longer than the interfaces is a cycle.
    void checkBaseChains() const
    {
        // A chain with more steps than there are interfaces must repeat one. allMembers recurses
        // along base, so such a cycle would never end.
        const std::size_t limit = m_lib->interfaces.size();
        for (const InterfaceInfo &itf : m_lib->interfaces) {
            std::size_t steps = 0;
            for (const InterfaceInfo *p = itf.base; p; p = p->base)
                if (++steps > limit)
                    throw Damaged{};
        }
    }

    Bytes m_bytes;
    mutable std::size_t m_budget;
    std::shared_ptr<LoadedTypeLibrary> m_lib;
    SegmentRange m_segments[SegmentCount];
    std::vector<EntryRef> m_entries;
    std::unordered_map<std::int32_t, std::size_t> m_entryIndex;
};

bool startsWith(std::span<const std::uint8_t> bytes, const char *magic)
{
    const std::size_t n = std::strlen(magic);
    return bytes.size() >= n && std::memcmp(bytes.data(), magic, n) == 0;
}

} // namespace

HRESULT readTypeLibrary(std::span<const std::uint8_t> bytes,
                        std::shared_ptr<const LoadedTypeLibrary> *library)
{
    if (!library)
        return E_INVALIDARG;
    library->reset();
    // Libraries in the SLTG format, or starting with MZ, are recognised but answered with
    // TYPE_E_UNSUPFORMAT rather than read.
    if (startsWith(bytes, "SLTG") || startsWith(bytes, "MZ"))
        return TYPE_E_UNSUPFORMAT;
    if (!startsWith(bytes, "MSFT"))
        return TYPE_E_CANTLOADLIBRARY;
    // The size is checked before parsing, so the model budget stays bounded.
    if (bytes.size() > MaxTypeLibraryFileSize)
        return E_OUTOFMEMORY;
    return guarded(u"", [&]() -> HRESULT {
        try {
            *library = Reader(bytes).read();
            return S_OK;
        } catch (const Damaged &) {
            return TYPE_E_INVDATAREAD;
        }
    });
}

HRESULT readTypeLibraryFile(const std::string &path,
                            std::shared_ptr<const LoadedTypeLibrary> *library)
{
    if (!library)
        return E_INVALIDARG;
    library->reset();
    struct stat st
    {
    };
    // A failure to open, including a path that is not a regular file, is reported as unloadable.
    const int fd = openRegularFile(path.c_str(), O_RDONLY, &st);
    if (fd < 0)
        return TYPE_E_CANTLOADLIBRARY;
    // Checked before the buffer is allocated, with the descriptor closed on this path too.
    if (std::uint64_t(st.st_size) > MaxTypeLibraryFileSize) {
        ::close(fd);
        return E_OUTOFMEMORY;
    }
    std::vector<std::uint8_t> bytes(std::size_t(st.st_size));
    std::size_t got = 0;
    const int err = readFully(fd, bytes.data(), bytes.size(), got);
    ::close(fd);
    if (err != 0 || got < bytes.size())
        return TYPE_E_INVDATAREAD; // the file shrank or could not be read
    return readTypeLibrary(bytes, library);
}

} // namespace orlix::com
