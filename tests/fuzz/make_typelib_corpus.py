#!/usr/bin/python3
"""Writes the type-library fuzz corpus: a small valid library compiled by widl
(x86_64-w64-mingw32-widl from mingw-w64-tools) and damaged copies of it, one
fault each, made by changing the few bytes of that fault. Run it from
anywhere; it rewrites its own files (the compiler stamps its libraries with
the time, so rewritten libraries differ in those bytes alone).

The valid library imports a stand-in stdole2.tlb (IUnknown, IDispatch), so it
holds outside references as well as its own interfaces, an enumeration, a
dispinterface and four coclasses."""
import os
import struct
import subprocess
import sys
import tempfile

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "typelib")
WIDL = "x86_64-w64-mingw32-widl"

BASE_IDL = """typedef long HRESULT;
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
"""

STDOLE_IDL = BASE_IDL + """[uuid(00020430-0000-0000-C000-000000000046), version(2.0)]
library stdole
{
    interface IUnknown;
    interface IDispatch;
};
"""

WIDGETS_IDL = """import "base.idl";
typedef double DATE;
[uuid(7A1C0001-0000-4000-8000-000000000001), version(2.3), helpstring("Widget Library")]
library Widgets
{
    importlib("stdole2.tlb");
    interface IGadget;
    typedef [uuid(7A1C0001-0000-4000-8000-0000000000E1)] enum Colour { Red = 1, Green = 2, Blue = -5 } Colour;
    [uuid(7A1C0001-0000-4000-8000-000000000010), version(1.0), dual, oleautomation, helpstring("The widget")]
    interface IWidget : IDispatch
    {
        [id(1), helpstring("Draws it")] HRESULT Draw([in] long x, [in, optional] VARIANT y, [in, defaultvalue(3)] long z);
        [id(2), propget] HRESULT Name([out, retval] BSTR *value);
        [id(2), propput] HRESULT Name([in] BSTR value);
        [id(3), propputref] HRESULT Child([in] IGadget *value);
        [id(4), hidden] HRESULT Secret();
        [id(5), restricted] HRESULT Internal();
        [id(6)] HRESULT Data([in] SAFEARRAY(double) values, [out, retval] SAFEARRAY(short) *result);
        [id(7)] HRESULT Tint([in] Colour c, [out] DATE *when, [out, retval] IGadget **g);
    };
    [uuid(7A1C0001-0000-4000-8000-000000000011), dual, oleautomation]
    interface IGadget : IDispatch
    {
        [id(1)] HRESULT Spin([in] VARIANT_BOOL fast);
    };
    [uuid(7A1C0001-0000-4000-8000-000000000012)]
    dispinterface DWidgetEvents
    {
    properties:
    methods:
        [id(1)] void Clicked([in] long button);
    };
    [uuid(7A1C0001-0000-4000-8000-000000000020), helpstring("A widget")]
    coclass Widget
    {
        [default] interface IWidget;
        [default, source] dispinterface DWidgetEvents;
        [restricted] interface IGadget;
    };
    [uuid(7A1C0001-0000-4000-8000-000000000021), appobject]
    coclass App { [default] interface IGadget; };
    [uuid(7A1C0001-0000-4000-8000-000000000022), hidden]
    coclass Hidden { [default] interface IGadget; };
    [uuid(7A1C0001-0000-4000-8000-000000000023), control]
    coclass Ctl { [default] interface IGadget; };
};
"""


def compile_libraries():
    with tempfile.TemporaryDirectory() as d:
        for name, text in (("base.idl", BASE_IDL), ("stdole2.idl", STDOLE_IDL),
                           ("widgets.idl", WIDGETS_IDL)):
            with open(os.path.join(d, name), "w") as f:
                f.write(text)
        for idl, tlb in (("stdole2.idl", "stdole2.tlb"), ("widgets.idl", "widgets.tlb")):
            subprocess.run([WIDL, "--win64", "-t", "-I", d, "-L", d, "-o", tlb, idl],
                           cwd=d, check=True)
        with open(os.path.join(d, "stdole2.tlb"), "rb") as f:
            stdole = f.read()
        with open(os.path.join(d, "widgets.tlb"), "rb") as f:
            widgets = f.read()
    return stdole, widgets


class Layout:
    """The offsets of the fields the faults change."""

    def __init__(self, data):
        self.ntypes = struct.unpack_from("<i", data, 0x20)[0]
        self.segdir = 0x54 + 4 * self.ntypes
        self.segments = [struct.unpack_from("<2i", data, self.segdir + 16 * i) for i in range(15)]
        self.entry_offsets = list(struct.unpack_from("<%di" % self.ntypes, data, 0x54))

    def entry(self, index):
        return self.segments[0][0] + self.entry_offsets[index]


def patched(data, *changes):
    out = bytearray(data)
    for fmt, offset, value in changes:
        struct.pack_into(fmt, out, offset, value)
    return bytes(out)


def shared_names(params):
    """A library of one dispinterface whose one method has `params`
    parameters, all named by the same 255-character name: a small file whose
    names decode to many times its size."""
    header_end = 0x54 + 4
    typeinfo = header_end + 15 * 16
    names = typeinfo + 100
    members = names + 12 + 256
    record = 0x18 + 12 * params
    out = bytearray(struct.pack("<4s20i", b"MSFT", 0x00010002, -1, 0, 0, 3, 0,
                                0, 1, -1, 0, 0, 1, 255, 0, -1, -1, 0x20, 0x80, -1, 0))
    out += struct.pack("<i", 0)
    segments = [(-1, 0)] * 15
    segments[0] = (typeinfo, 100)
    segments[7] = (names, 12 + 256)
    for offset, length in segments:
        out += struct.pack("<iiii", offset, length, -1, 0x0F)
    entry = [0] * 25
    entry[0], entry[1], entry[6], entry[11], entry[12] = 4, members, 1, -1, 0x1000
    entry[13], entry[15], entry[18], entry[21], entry[22] = 0, -1, -1, -1, 0
    out += struct.pack("<25i", *entry)
    out += struct.pack("<iiI", -1, -1, 255) + b"a" * 255 + b"W"
    out += struct.pack("<i", record)
    out += struct.pack("<iiiHHiHH", record, -0x7FE7FFE8, 0, 0, 0, (1 << 3) | (4 << 8), params, 0)
    out += struct.pack("<iii", -0x7FFCFFFD, 0, 1) * params
    out += struct.pack("<iii", 0, 0, 0)
    return bytes(out)


def faults(widgets):
    lay = Layout(widgets)
    # Entries: 0 IGadget, 1 Colour, 2 IWidget, 3 DWidgetEvents, 4 Widget, ...
    gadget, widget, coclass = lay.entry(0), lay.entry(2), lay.entry(4)
    widget_members = struct.unpack_from("<i", widgets, widget + 4)[0]
    first_record = widget_members + 4
    reftab = lay.segments[3][0] + struct.unpack_from("<i", widgets, coclass + 0x54)[0]
    typedesc = lay.segments[9][0]
    # The type description at 0x18 is the pointer to IGadget (IWidget.Child).
    assert struct.unpack_from("<H", widgets, typedesc + 0x18)[0] == 26
    return {
        "segdir_offset_past_end.tlb":
            patched(widgets, ("<i", lay.segdir + 16 * 7, len(widgets) + 16)),
        "segdir_length_past_end.tlb":
            patched(widgets, ("<i", lay.segdir + 16 * 8 + 4, 0x7FFFFFF0)),
        "typeinfo_count_huge.tlb": patched(widgets, ("<i", 0x20, 0x7FFFFFFF)),
        "typeinfo_count_past_end.tlb": patched(widgets, ("<i", 0x20, 30)),
        "typeinfo_ref_unknown.tlb": patched(widgets, ("<i", 0x54, 7)),
        "impltype_cycle.tlb": patched(widgets, ("<i", reftab + 12, reftab - lay.segments[3][0])),
        "base_interface_cycle.tlb":
            patched(widgets, ("<i", gadget + 0x54, lay.entry_offsets[2]),
                    ("<i", widget + 0x54, lay.entry_offsets[0])),
        "typedesc_pointer_loop.tlb": patched(widgets, ("<i", typedesc + 0x18 + 4, 0x18)),
        "name_offset_past_segment.tlb":
            patched(widgets, ("<i", 0x38, lay.segments[7][1] - 4)),
        "string_offset_past_segment.tlb": patched(widgets, ("<i", 0x24, 0x7FFFFFF0)),
        "member_count_past_records.tlb": patched(widgets, ("<i", widget + 0x18, 0xFFFF)),
        "function_record_size_past_end.tlb": patched(widgets, ("<H", first_record, 0xFFFF)),
        "function_args_past_record.tlb": patched(widgets, ("<H", first_record + 0x14, 0x4000)),
        "invoke_kind_invalid.tlb": patched(widgets, ("<i", first_record + 0x10, 0x1419)),
        "member_offset_past_end.tlb": patched(widgets, ("<i", widget + 4, len(widgets) - 2)),
        "param_names_past_budget.tlb": shared_names(5000),
        "header_cut_short.tlb": widgets[:0x40],
        "segdir_cut_short.tlb": widgets[:lay.segdir + 40],
        "members_cut_short.tlb": widgets[:first_record + 0x30],
        "sltg_format.tlb": b"SLTG" + bytes(60),
        "program_with_resource.olb": b"MZ" + bytes(126),
        "not_a_library.tlb": b"This is a text file, not a type library.\n",
    }


def main():
    stdole, widgets = compile_libraries()
    os.makedirs(HERE, exist_ok=True)
    files = {"valid_widgets.tlb": widgets, "valid_stdole2.tlb": stdole,
             "valid_shared_names.tlb": shared_names(20)}
    files.update(faults(widgets))
    for name, data in files.items():
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(data)
    print("wrote %d files to %s" % (len(files), HERE))


if __name__ == "__main__":
    sys.exit(main())
