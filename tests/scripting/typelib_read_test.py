"""Compiled type libraries read back by LoadTypeLib (through orlix_typelib_idl
read): the program's own library written as IDL and compiled by widl equals
the library in code; libraries of our own IDL give the entries, flags and
members that msft.py (an independent reader of the format) finds, and that
the IDL declares. The stand-in stdole2.tlb is compiled from a small IDL of
IUnknown and IDispatch, as the fuzz corpus's libraries are.

usage: typelib_read_test.py <orlix_typelib_idl> <widl>"""

import json
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "fuzz"))
import make_typelib_corpus as corpus  # noqa: E402
import msft  # noqa: E402

TOOL, WIDL = sys.argv[1], sys.argv[2]

# A restricted library with a dual interface derived from another, a custom
# interface and a dispinterface with a property.
DERIVED_IDL = """import "base.idl";
[uuid(7A1C0002-0000-4000-8000-000000000001), version(1.0), restricted]
library Two
{
    importlib("stdole2.tlb");
    [uuid(7A1C0002-0000-4000-8000-000000000010), dual, oleautomation]
    interface IBase : IDispatch { [id(1)] HRESULT A(); };
    [uuid(7A1C0002-0000-4000-8000-000000000011), dual, oleautomation]
    interface IDerived : IBase { [id(2)] HRESULT B([in] long n); };
    [uuid(7A1C0002-0000-4000-8000-000000000012), object]
    interface ICustom : IUnknown { HRESULT C([in] long n, [out, retval] long *r); };
    [uuid(7A1C0002-0000-4000-8000-000000000013)]
    dispinterface DProps { properties: [id(5)] long Count; methods: [id(6)] long Get([in] long i); };
    [uuid(7A1C0002-0000-4000-8000-000000000020)]
    coclass K { [default] interface IDerived; interface ICustom; [source] dispinterface DProps; };
};
"""


def run(*args):
    return subprocess.run(args, check=True, capture_output=True, text=True).stdout


class ReadBack(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        sources = {"base.idl": corpus.BASE_IDL, "stdole2.idl": corpus.STDOLE_IDL,
                   "widgets.idl": corpus.WIDGETS_IDL, "two.idl": DERIVED_IDL,
                   "orlix.idl": run(TOOL, "idl")}
        for name, text in sources.items():
            with open(cls.path(name), "w") as f:
                f.write(text)
        for name in ("stdole2", "widgets", "two", "orlix"):
            r = subprocess.run([WIDL, "--win64", "-t", "-I", cls.dir.name, "-L", cls.dir.name,
                                "-o", name + ".tlb", name + ".idl"],
                               capture_output=True, text=True, cwd=cls.dir.name)
            assert r.returncode == 0, r.stderr

    @classmethod
    def tearDownClass(cls):
        cls.dir.cleanup()

    @classmethod
    def path(cls, name):
        return os.path.join(cls.dir.name, name)

    def read(self, name):
        return json.loads(run(TOOL, "read", self.path(name)))

    def test_own_library_compiled_and_read_equals_the_library_in_code(self):
        model = json.loads(run(TOOL, "json"))
        got = self.read("orlix.tlb")
        for key in ("name", "guid", "help", "version", "flags"):
            self.assertEqual(got[key], model[key], key)
        ours = {t["name"] for t in model["types"]}
        compiled = {t["name"]: t for t in got["types"]}
        # The IDL's preamble adds the base interfaces and the GUID record (an
        # alias of a structure the compiler names).
        extra = {n for n in set(compiled) - ours if not n.startswith("__WIDL_")}
        self.assertEqual(extra, {"IUnknown", "IDispatch", "GUID"})
        self.assertEqual([t["name"] for t in got["types"] if t["kind"] == "coclass"],
                         [t["name"] for t in model["types"] if t["kind"] == "coclass"])
        for want in model["types"]:
            have = dict(compiled[want["name"]])
            want = dict(want)
            with self.subTest(want["name"]):
                if want["kind"] == "coclass":
                    # IDL has no way to say "predeclared".
                    want["flags"] &= ~0x8
                if want["kind"] == "dispatch":
                    del want["version"], have["version"]  # IDL gives a dispinterface no version
                self.assertEqual(have, want)

    def test_our_reader_agrees_with_an_independent_one(self):
        for name in ("widgets.tlb", "two.tlb", "stdole2.tlb", "orlix.tlb"):
            with open(self.path(name), "rb") as f:
                other = msft.TypeLib(f.read())
            got = self.read(name)
            with self.subTest(name):
                self.assertEqual((got["name"], got["guid"], got["help"] or None),
                                 (other.name, other.guid, other.help))
                self.assertEqual([t["name"] for t in got["types"]],
                                 [t["name"] for t in other.types])
                for ours, theirs in zip(got["types"], other.types):
                    kind = {"interface": "dispatch", "custom": "interface"}.get(ours["kind"],
                                                                                ours["kind"])
                    self.assertEqual((kind, ours["guid"], ours["help"] or None),
                                     (theirs["kind"], theirs["guid"] or "00000000-0000-0000-0000-000000000000",
                                      theirs["help"]), ours["name"])
                    members = ours.get("members", [])
                    self.assertEqual([(m["name"], m["id"], m["kind"]) for m in members],
                                     [(f["name"], f["id"], f["kind"]) for f in theirs["functions"]])
                    for m, f in zip(members, theirs["functions"]):
                        # The retval parameter is our member's result.
                        names = [p or "" for p in f["params"]]
                        retval = len(names) - len(m["params"])
                        self.assertIn(retval, (0, 1))
                        self.assertEqual(m["params"], names[:len(m["params"])])
                        if retval:
                            self.assertNotEqual(m["result"]["vt"], 0, m["name"])
                            self.assertEqual(m["resultname"], names[-1], m["name"])

    def test_flags_bases_and_default_interfaces(self):
        two = self.read("two.tlb")
        self.assertEqual(two["flags"], 1, "restricted")
        types = {t["name"]: t for t in two["types"]}
        self.assertEqual(types["IDerived"]["base"], "IBase")
        self.assertEqual(types["IBase"]["base"], "")
        self.assertEqual(types["ICustom"]["kind"], "custom")
        self.assertEqual(types["ICustom"]["members"][0]["result"], {"vt": 3, "name": ""})
        self.assertEqual(types["DProps"]["kind"], "dispatch")
        self.assertEqual(types["DProps"]["members"][0]["result"], {"vt": 3, "name": ""})
        k = types["K"]
        # The compiler makes the only source the default source.
        self.assertEqual((k["interfaces"], k["implflags"], k["default"]),
                         (["IDerived", "ICustom", "DProps"], [1, 0, 3], "IDerived"))
        widgets = {t["name"]: t for t in self.read("widgets.tlb")["types"]}
        self.assertEqual(widgets["Widget"]["implflags"], [1, 3, 4])
        self.assertEqual(widgets["Widget"]["default"], "IWidget")
        self.assertEqual([widgets[c]["flags"] & 0x31 for c in ("Widget", "App", "Hidden", "Ctl")],
                         [0, 0x1, 0x10, 0x20])

    def test_damaged_and_foreign_files_fail(self):
        for name, code in (("damaged.tlb", "80028018"), ("old.tlb", "80028019")):
            with open(self.path(name), "wb") as f:
                if name == "old.tlb":
                    f.write(b"SLTG" + bytes(60))
                else:
                    with open(self.path("widgets.tlb"), "rb") as src:
                        f.write(src.read()[:200])
            r = subprocess.run([TOOL, "read", self.path(name)], capture_output=True, text=True)
            self.assertEqual((r.returncode, r.stdout.strip()), (3, code), name)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
