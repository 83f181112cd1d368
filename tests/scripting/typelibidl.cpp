// Writes the program's type library as IDL (for an outside compiler) or as
// JSON (what the library holds, to compare with the compiled result), or a
// compiled library file read back by LoadTypeLib as the same JSON.
//   orlix_typelib_idl idl|json
//   orlix_typelib_idl read <file>   (exit 3 and the result code when it fails)

#include "platform/com/comptr.h"
#include "platform/com/oleauto.h"
#include "platform/com/typelib.h"
#include "scripting/orlixtypelib.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QTextStream>

#include <cstdio>

using namespace orlix::com;

namespace {

// Wraps the view by pointer and length, so it needs no terminating zero, and an empty view gives
// an empty string.
QString text(std::u16string_view s)
{
    return QString::fromUtf16(s.data(), qsizetype(s.size()));
}

// Writes the GUID in the usual 8-4-4-4-12 form, upper case and without braces. Data4's first two
// bytes form the fourth group and its last six the fifth. Example: Data1 0x1F prints as
// "0000001F". The IDL uuid() attributes and the JSON "guid" fields both use this, so the same GUID
// reads the same in both outputs.
QString guidText(const GUID &g)
{
    return QString::asprintf("%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", unsigned(g.Data1),
                             g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3],
                             g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
}

// Backslashes are doubled before quotes are escaped. In the other order, the backslash put before
// each quote would be doubled too. Example: say "hi" becomes "say \"hi\"".
QString quoted(std::u16string_view s)
{
    QString q = text(s);
    q.replace('\\', "\\\\").replace('"', "\\\"");
    return '"' + q + '"';
}

// An interface reference wins over the VARTYPE number. An array recurses on its element with the
// VT_ARRAY bit cleared, so VT_ARRAY|VT_BSTR gives SAFEARRAY(BSTR). Any other number ends the
// process with status 2 rather than writing a type the compiler would not know.
QString idlType(const TypeDesc &t)
{
    if (const InterfaceInfo *itf = t.interfaceInfo())
        return text(itf->name) + '*';
    if (t.vt & VT_ARRAY) {
        TypeDesc element(VARTYPE(t.vt & ~VT_ARRAY));
        return "SAFEARRAY(" + idlType(element) + ')';
    }
    switch (t.vt) {
    case VT_I2: return "short";
    case VT_I4: return "long";
    case VT_UI1: return "unsigned char";
    case VT_UI2: return "unsigned short";
    case VT_UI4: return "unsigned long";
    case VT_R4: return "float";
    case VT_R8: return "double";
    case VT_BSTR: return "BSTR";
    case VT_BOOL: return "VARIANT_BOOL";
    case VT_VARIANT: return "VARIANT";
    case VT_DISPATCH: return "IDispatch*";
    case VT_UNKNOWN: return "IUnknown*";
    default: break;
    }
    std::fprintf(stderr, "no IDL type for VARTYPE %u\n", unsigned(t.vt));
    std::exit(2);
}

// Method and any value outside the four cases fall through to "method". The IDL writer only prints
// the word for non-methods, but the JSON always carries it as the member's kind.
const char *kindName(InvokeKind k)
{
    switch (k) {
    case InvokeKind::PropertyGet: return "propget";
    case InvokeKind::PropertyPut: return "propput";
    case InvokeKind::PropertyPutRef: return "propputref";
    case InvokeKind::Method: break;
    }
    return "method";
}

// widl needs the few automation types and the two base interfaces that a
// full SDK would import; it maps BSTR, VARIANT, VARIANT_BOOL and HRESULT by name.
const char *const Preamble = R"(typedef long HRESULT;
typedef unsigned long ULONG;
typedef short VARIANT_BOOL;
typedef wchar_t *BSTR;
typedef struct tagVARIANT { double placeholder[2]; } VARIANT;
typedef struct { unsigned long Data1; unsigned short Data2; unsigned short Data3; unsigned char Data4[8]; } GUID;
[object, uuid(00000000-0000-0000-C000-000000000046), local]
interface IUnknown
{
    HRESULT QueryInterface([in] const GUID *riid, [out] void **ppv);
    ULONG AddRef();
    ULONG Release();
};
[object, uuid(00020400-0000-0000-C000-000000000046), local]
interface IDispatch : IUnknown
{
};
)";

// Writes the attribute block, then the header, then one line per member. A dispinterface lists
// members under "methods:" returning void, while dual and custom ones return HRESULT.
void writeInterface(QTextStream &out, const InterfaceInfo &itf)
{
    out << "    [uuid(" << guidText(itf.iid) << ')';
    // The compiler takes no version for a dispinterface.
    if (itf.kind != InterfaceKind::Dispatch)
        out << ", version(" << itf.majorVersion << '.' << itf.minorVersion << ')';
    if (itf.kind == InterfaceKind::Dual)
        out << ", dual, oleautomation";
    if (!itf.help.empty())
        out << ", helpstring(" << quoted(itf.help) << ')';
    out << "]\n";
    if (itf.kind == InterfaceKind::Dispatch) {
        out << "    dispinterface " << text(itf.name) << "\n    {\n    properties:\n    methods:\n";
    } else {
        // An explicit base wins. Otherwise a custom interface derives from IUnknown and a dual one
        // from IDispatch.
        const QString base = itf.base ? text(itf.base->name)
                                      : (itf.kind == InterfaceKind::Custom ? "IUnknown" : "IDispatch");
        out << "    interface " << text(itf.name) << " : " << base << "\n    {\n";
    }
    for (const MemberInfo &m : itf.members) {
        out << "        [id(" << m.id << ')';
        if (m.kind != InvokeKind::Method)
            out << ", " << kindName(m.kind);
        if (!m.help.empty())
            out << ", helpstring(" << quoted(m.help) << ')';
        out << "] ";
        QStringList params;
        for (const ParamInfo &p : m.params) {
            // Out only gives "out", in and out gives "in, out", and anything else, including
            // neither flag, is written as "in". Out parameters also gain a pointer level.
            QString flags = p.isOut() ? (p.isIn() ? "in, out" : "out") : "in";
            QString type = idlType(p.type) + (p.isOut() ? "*" : "");
            // An unnamed parameter is written as "value" so the declaration still parses.
            params << '[' + flags + "] " + type + ' ' +
                          (p.name.empty() ? QStringLiteral("value") : text(p.name));
        }
        // VT_EMPTY means no result. Any other result becomes a trailing [out, retval] pointer,
        // named "retval" when the member gives no name, e.g. "[out, retval] long* retval".
        if (m.result.vt != VT_EMPTY)
            params << "[out, retval] " + idlType(m.result) + "* " +
                          (m.resultName.empty() ? QStringLiteral("retval") : text(m.resultName));
        const QString ret = itf.kind == InterfaceKind::Dispatch ? "void" : "HRESULT";
        out << ret << ' ' << text(m.name) << '(' << params.join(", ") << ");\n";
    }
    out << "    };\n";
}

// appobject is added when TypeAppObject is set, and noncreatable when TypeCanCreate is clear. Each
// implemented interface is dereferenced without a check, so every Impl must point at an interface.
// Its keyword follows that interface's kind.
void writeCoClass(QTextStream &out, const CoClassInfo &c)
{
    out << "    [uuid(" << guidText(c.clsid) << "), version(" << c.majorVersion << '.'
        << c.minorVersion << ')';
    if (!c.help.empty())
        out << ", helpstring(" << quoted(c.help) << ')';
    if (c.flags & TypeAppObject)
        out << ", appobject";
    if (!(c.flags & TypeCanCreate))
        out << ", noncreatable";
    out << "]\n    coclass " << text(c.name) << "\n    {\n";
    for (const CoClassInfo::Impl &i : c.interfaces) {
        QStringList attrs;
        if (i.flags & ImplDefault)
            attrs << "default";
        if (i.flags & ImplSource)
            attrs << "source";
        out << "        ";
        if (!attrs.isEmpty())
            out << '[' << attrs.join(", ") << "] ";
        out << (i.itf->kind == InterfaceKind::Dispatch ? "dispinterface " : "interface ")
            << text(i.itf->name) << ";\n";
    }
    out << "    };\n";
}

// Writes the preamble, the library header, forward declarations, then the bodies in library order.
// Only interfaces and coclasses are written, so enumerations and other entries get no IDL.
void writeIdl(QTextStream &out, const TypeLibraryInfo &lib)
{
    out << Preamble << "\n[uuid(" << guidText(lib.libid) << "), version(" << lib.majorVersion
        << '.' << lib.minorVersion << ')';
    if (!lib.help.empty())
        out << ", helpstring(" << quoted(lib.help) << ')';
    out << "]\nlibrary " << text(lib.name) << "\n{\n";
    // Interfaces may name ones declared later.
    for (const auto &entry : lib.types)
        if (auto *itf = std::get_if<const InterfaceInfo *>(&entry))
            out << "    " << ((*itf)->kind == InterfaceKind::Dispatch ? "dispinterface " : "interface ")
                << text((*itf)->name) << ";\n";
    for (const auto &entry : lib.types) {
        if (auto *itf = std::get_if<const InterfaceInfo *>(&entry))
            writeInterface(out, **itf);
        else if (auto *c = std::get_if<const CoClassInfo *>(&entry))
            writeCoClass(out, **c);
    }
    out << "};\n";
}

// A type as its VARIANT type number and the name of the interface or
// enumeration it refers to.
QJsonObject typeJson(const TypeDesc &t)
{
    // Without an interface the name comes from typeName, which may be empty for plain types.
    const InterfaceInfo *itf = t.interfaceInfo();
    return {{"vt", int(t.vt)}, {"name", itf ? text(itf->name) : text(t.typeName)}};
}

// params, paramtypes and paramflags run in parallel: entry i of each describes parameter i. Flags
// stay raw integers so a compiled library read back compares bit for bit.
QJsonObject memberJson(const MemberInfo &m)
{
    QJsonArray params, types, flags;
    for (const ParamInfo &p : m.params) {
        params << text(p.name);
        types << typeJson(p.type);
        flags << int(p.flags);
    }
    return {{"name", text(m.name)},         {"id", int(m.id)},
            {"kind", kindName(m.kind)},     {"params", params},
            {"paramtypes", types},          {"paramflags", flags},
            {"help", text(m.help)},         {"flags", int(m.flags)},
            {"result", typeJson(m.result)}, {"resultname", text(m.resultName)}};
}

// Dual maps to "interface" and Custom or an unknown value to "custom". These are the same words
// the kinds table below uses for types read from a compiled file.
const char *interfaceKindName(InterfaceKind k)
{
    switch (k) {
    case InterfaceKind::Dual: return "interface";
    case InterfaceKind::Dispatch: return "dispatch";
    case InterfaceKind::Custom: break;
    }
    return "custom";
}

// One JSON object per library entry, each with a name and a guid, plus fields that depend on which
// alternative the entry holds. Both the program's own library and one loaded from a file pass
// through here, so the two dumps can be compared field by field.
QJsonDocument modelJson(const TypeLibraryInfo &lib)
{
    QJsonArray types;
    for (const auto &entry : lib.types) {
        QJsonObject t{{"name", text(TypeLibraryInfo::entryName(entry))}};
        if (auto *itf = std::get_if<const InterfaceInfo *>(&entry)) {
            t["guid"] = guidText((*itf)->iid);
            t["kind"] = interfaceKindName((*itf)->kind);
            // A missing base is an empty string rather than an absent key, so both sources give
            // the same keys.
            t["base"] = (*itf)->base ? text((*itf)->base->name) : QString();
            t["version"] = QString("%1.%2").arg((*itf)->majorVersion).arg((*itf)->minorVersion);
            t["help"] = text((*itf)->help);
            QJsonArray members;
            for (const MemberInfo &m : (*itf)->members)
                members << memberJson(m);
            t["members"] = members;
        } else if (auto *c = std::get_if<const CoClassInfo *>(&entry)) {
            t["guid"] = guidText((*c)->clsid);
            t["kind"] = "coclass";
            t["version"] = QString("%1.%2").arg((*c)->majorVersion).arg((*c)->minorVersion);
            t["help"] = text((*c)->help);
            t["flags"] = int((*c)->flags);
            QJsonArray impls, implFlags;
            for (const CoClassInfo::Impl &i : (*c)->interfaces) {
                impls << text(i.itf->name);
                implFlags << int(i.flags);
            }
            t["interfaces"] = impls;
            t["implflags"] = implFlags;
            // Whatever defaultInterface() picks, or an empty string when it returns null.
            const InterfaceInfo *def = (*c)->defaultInterface();
            t["default"] = def ? text(def->name) : QString();
        } else if (auto *e = std::get_if<const EnumInfo *>(&entry)) {
            t["guid"] = guidText((*e)->guid);
            t["kind"] = "enum";
            t["help"] = text((*e)->help);
            QJsonArray values;
            // Each value is a two-element [name, number] array, kept in stored order.
            for (const auto &[name, value] : (*e)->values)
                values << QJsonArray{text(name), int(value)};
            t["values"] = values;
        } else if (auto *o = std::get_if<const OtherTypeInfo *>(&entry)) {
            // Indexed by the kind's numeric value: 0 gives "enum" and 6 gives "alias".
            static const char *const kinds[] = {"enum",     "record",  "module", "interface",
                                                "dispatch", "coclass", "alias",  "union"};
            t["guid"] = guidText((*o)->guid);
            t["kind"] = kinds[int((*o)->kind)];
            t["help"] = text((*o)->help);
        }
        types << t;
    }
    return QJsonDocument(QJsonObject{
        {"name", text(lib.name)},
        {"guid", guidText(lib.libid)},
        {"help", text(lib.help)},
        {"version", QString("%1.%2").arg(lib.majorVersion).arg(lib.minorVersion)},
        {"flags", int(lib.flags)},
        {"types", types}});
}

} // namespace

// idl and json describe the running program's library, while read describes a file. The exit
// status is 0 on success, 2 for bad usage or an unmapped type, and 3 when loading fails.
int main(int argc, char **argv)
{
    const QString what = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    QTextStream out(stdout);
    if (what == "idl")
        writeIdl(out, orlixTypeLibrary());
    else if (what == "json")
        out << modelJson(orlixTypeLibrary()).toJson();
    else if (what == "read" && argc > 2) {
        // LoadTypeLib takes a UTF-16 path, so the local-8-bit argument is converted first.
        const std::u16string path = QString::fromLocal8Bit(argv[2]).toStdU16String();
        ComPtr<ITypeLib> lib;
        if (const HRESULT hr = LoadTypeLib(path.c_str(), lib.put()); FAILED(hr)) {
            // The failure code goes to standard output as eight hex digits, where the caller reads
            // the result.
            std::printf("%08X\n", unsigned(hr));
            return 3;
        }
        // The loaded library's description is written in the same JSON shape as "json" mode.
        out << modelJson(*lib->GetLibraryInfo()).toJson();
    } else {
        std::fprintf(stderr, "usage: orlix_typelib_idl idl|json|read <file>\n");
        return 2;
    }
    return 0;
}
