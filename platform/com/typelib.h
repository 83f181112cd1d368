#pragma once
// The type-library model in code: libraries, interfaces with their members
// (DISPIDs, invoke kinds, parameters, results, help strings), coclasses and
// enumerations. It drives dispatch (DispatchMap), type information, the
// object browser and bus introspection. Declarations are meant to be terse:
//
//   const InterfaceInfo frameInfo{u"IQELFrame", iidFrame, InterfaceKind::Dual,
//       u"Interface for frame", {
//           method(202, u"AddC", {param(u"cst", VT_I4)}),
//           propGet(214, u"Pixel", VT_I4, {param(u"x", VT_I4), param(u"y", VT_I4)}),
//           propPut(214, u"Pixel", VT_I4, {param(u"x", VT_I4), param(u"y", VT_I4)}),
//           method(209, u"CopyFrom", {param(u"fromFrame", &qelFrameInfo)}), // by its getter
//       }};

#include "platform/com/variant.h"

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orlix::com {

struct InterfaceInfo;

// The type of a parameter or result. Interface types carry their description,
// directly or through the function that returns it (so that an interface may
// name itself or one declared later); enumerations are VT_I4 with a name.
struct TypeDesc
{
    using InterfaceGetter = const InterfaceInfo &(*)();

    VARTYPE vt = VT_EMPTY; // VT_EMPTY as a result: none
    const InterfaceInfo *iface = nullptr;
    InterfaceGetter ifaceGetter = nullptr;
    std::u16string typeName;

    TypeDesc() = default;
    TypeDesc(VARTYPE t) : vt(t) {}
    TypeDesc(VARENUM t) : vt(t) {}
    TypeDesc(const InterfaceInfo &itf); // VT_DISPATCH (VT_UNKNOWN for a custom interface)
    TypeDesc(InterfaceGetter getter, VARTYPE t = VT_DISPATCH) : vt(t), ifaceGetter(getter) {}
    static TypeDesc enumeration(std::u16string name)
    {
        TypeDesc t(VT_I4);
        t.typeName = std::move(name);
        return t;
    }
    // The interface of an object type, or null.
    const InterfaceInfo *interfaceInfo() const
    {
        return iface ? iface : ifaceGetter ? &ifaceGetter() : nullptr;
    }
    // The VARIANT type a value of this type travels as.
    VARTYPE variantType() const;
};

enum class InvokeKind : WORD {
    Method = DISPATCH_METHOD,
    PropertyGet = DISPATCH_PROPERTYGET,
    PropertyPut = DISPATCH_PROPERTYPUT,
    PropertyPutRef = DISPATCH_PROPERTYPUTREF,
};

// Parameter flags, with the values of the type library's PARAMFLAG_ bits.
enum ParamFlag : unsigned {
    ParamIn = 0x01,
    ParamOut = 0x02,
    ParamRetval = 0x08,
    ParamOptional = 0x10,
    ParamHasDefault = 0x20,
};

struct ParamInfo
{
    std::u16string name;
    TypeDesc type;
    unsigned flags = ParamIn;
    Variant defaultValue; // with ParamHasDefault

    bool isOut() const { return flags & ParamOut; }
    bool isIn() const { return (flags & ParamIn) || !(flags & ParamOut); }
    bool isOptional() const { return flags & (ParamOptional | ParamHasDefault); }
};

// Member flags, with the values of the type library's FUNCFLAG_ bits.
enum MemberFlag : unsigned {
    MemberRestricted = 0x01,
    MemberSource = 0x02,
    MemberBindable = 0x04,
    MemberHidden = 0x40,
    MemberDefaultBind = 0x20,
};

struct MemberInfo
{
    DISPID id = DISPID_UNKNOWN;
    std::u16string name;
    InvokeKind kind = InvokeKind::Method;
    std::vector<ParamInfo> params; // the retval is `result`, not listed here
    TypeDesc result;
    std::u16string help;
    unsigned flags = 0;
    // The name of the [out, retval] parameter that carries `result` (empty: none given).
    std::u16string resultName;

    std::size_t requiredCount() const;
    // The member with its result parameter named, for terse declarations:
    //   method(201, u"OpenQELFile", {...}, file).named(u"dataFile")
    MemberInfo named(std::u16string name) &&
    {
        resultName = std::move(name);
        return std::move(*this);
    }
};

enum class InterfaceKind {
    Dual,     // vtable and IDispatch
    Dispatch, // dispinterface only (event interfaces)
    Custom,   // vtable only, derives IUnknown
};

// Type flags, with the values of the type library's TYPEFLAG_ bits.
enum TypeFlag : unsigned {
    TypeAppObject = 0x01,
    TypeCanCreate = 0x02,
    TypePredeclared = 0x08,
    TypeHidden = 0x10,
    TypeControl = 0x20,
    TypeDual = 0x40,
    TypeOleAutomation = 0x100,
    TypeDispatchable = 0x1000,
};

struct InterfaceInfo
{
    std::u16string name;
    IID iid;
    InterfaceKind kind = InterfaceKind::Dual;
    std::u16string help;
    std::vector<MemberInfo> members;
    const InterfaceInfo *base = nullptr; // null: IDispatch (IUnknown for Custom)
    WORD majorVersion = 1;
    WORD minorVersion = 0;

    // The type flags that follow from the kind (dual: dual, OLE-automation, dispatchable).
    unsigned typeFlags() const;
    // The member with this DISPID that serves a call with these DISPATCH_ flags
    // (a property get and a method are both accepted when both flags are set).
    const MemberInfo *findMember(DISPID id, WORD dispatchFlags) const;
    // Any member with this DISPID, in declaration order (base interfaces first).
    const MemberInfo *findMember(DISPID id) const;
    // The DISPID of a member name, compared without regard to case.
    std::optional<DISPID> findName(std::u16string_view name) const;
    // Every member, base interfaces' first.
    std::vector<const MemberInfo *> allMembers() const;
};

enum ImplFlag : unsigned {
    ImplDefault = 0x1,
    ImplSource = 0x2,
    ImplRestricted = 0x4,
};

struct CoClassInfo
{
    struct Impl
    {
        const InterfaceInfo *itf;
        unsigned flags = 0;
    };
    std::u16string name;
    CLSID clsid;
    std::u16string help;
    std::vector<Impl> interfaces;
    unsigned flags = TypeCanCreate;
    WORD majorVersion = 1;
    WORD minorVersion = 0;

    // The default interface that is neither a source nor restricted.
    const InterfaceInfo *defaultInterface() const;
    const InterfaceInfo *defaultSource() const;
};

struct EnumInfo
{
    std::u16string name;
    GUID guid;
    std::u16string help;
    std::vector<std::pair<std::u16string, LONG>> values;
};

// The kinds of type entry, with the values of the type library's TKIND_ numbers.
enum class TypeKind {
    Enum = 0,
    Record = 1,
    Module = 2,
    Interface = 3,
    Dispatch = 4,
    CoClass = 5,
    Alias = 6,
    Union = 7,
};

// An entry the model describes by name only (records, unions, aliases and
// modules of a library read from a file).
struct OtherTypeInfo
{
    std::u16string name;
    TypeKind kind = TypeKind::Record;
    GUID guid;
    std::u16string help;
};

// Library flags, with the values of the type library's LIBFLAG_ bits.
enum LibFlag : unsigned {
    LibRestricted = 0x1,
    LibControl = 0x2,
    LibHidden = 0x4,
};

struct TypeLibraryInfo
{
    using Entry = std::variant<const InterfaceInfo *, const CoClassInfo *, const EnumInfo *,
                               const OtherTypeInfo *>;

    std::u16string name;
    GUID libid;
    WORD majorVersion = 1;
    WORD minorVersion = 0;
    LCID lcid = 0;
    std::u16string help;
    unsigned flags = 0;       // LibFlag bits
    std::vector<Entry> types; // in declaration order

    const InterfaceInfo *findInterface(REFIID iid) const;
    const CoClassInfo *findCoClass(REFCLSID clsid) const;
    static std::u16string_view entryName(const Entry &e);
};

// The invoke kinds a call with these DISPATCH_ flags may reach, preferred first.
std::vector<InvokeKind> dispatchOrder(WORD dispatchFlags);

// Builders for terse member declarations.
ParamInfo param(std::u16string name, TypeDesc type);
ParamInfo outParam(std::u16string name, TypeDesc type); // [out], by reference
ParamInfo inOutParam(std::u16string name, TypeDesc type);
ParamInfo optionalParam(std::u16string name, TypeDesc type, Variant defaultValue = {});
MemberInfo method(DISPID id, std::u16string name, std::vector<ParamInfo> params = {},
                  TypeDesc result = {}, std::u16string help = {}, unsigned flags = 0);
MemberInfo propGet(DISPID id, std::u16string name, TypeDesc result,
                   std::vector<ParamInfo> params = {}, std::u16string help = {},
                   unsigned flags = 0);
// The new value is the last parameter (its name may be empty).
MemberInfo propPut(DISPID id, std::u16string name, TypeDesc value,
                   std::vector<ParamInfo> params = {}, std::u16string help = {}, unsigned flags = 0,
                   std::u16string valueName = {});
MemberInfo propPutRef(DISPID id, std::u16string name, TypeDesc value,
                      std::vector<ParamInfo> params = {}, std::u16string help = {},
                      unsigned flags = 0);

// Names compare without regard to case (as GetIDsOfNames does).
bool namesEqual(std::u16string_view a, std::u16string_view b);

} // namespace orlix::com
