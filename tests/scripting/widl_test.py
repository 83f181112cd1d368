"""The automation type library written as IDL compiles with an outside IDL
compiler; the compiled library holds our entries in order with their GUIDs,
versions, help strings and members (DISPIDs, invoke kinds, parameters), and
the generated C++ header lays out each dual interface's vtable in our order.

usage: widl_test.py <orlix_typelib_idl> <widl>"""

import json
import os
import re
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import msft  # noqa: E402

TOOL, WIDL = sys.argv[1], sys.argv[2]


class CompiledTypeLibrary(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        idl = os.path.join(cls.dir.name, "orlix.idl")
        with open(idl, "w") as f:
            f.write(subprocess.run([TOOL, "idl"], check=True, capture_output=True, text=True).stdout)
        cls.model = json.loads(subprocess.run([TOOL, "json"], check=True, capture_output=True,
                                              text=True).stdout)
        cls.tlb = os.path.join(cls.dir.name, "orlix.tlb")
        cls.header = os.path.join(cls.dir.name, "orlix.h")
        for option, out in (("-t", cls.tlb), ("-h", cls.header)):
            r = subprocess.run([WIDL, "--win64", option, "-o", out, idl], capture_output=True,
                               text=True, cwd=cls.dir.name)
            assert r.returncode == 0, r.stderr

    @classmethod
    def tearDownClass(cls):
        cls.dir.cleanup()

    def test_the_library_holds_our_entries(self):
        with open(self.tlb, "rb") as f:
            lib = msft.TypeLib(f.read())
        self.assertEqual(lib.name, self.model["name"])
        self.assertEqual(lib.guid, self.model["guid"])
        ours = {t["name"] for t in self.model["types"]}
        # The compiler adds the base interfaces and types of the preamble.
        compiled = {t["name"]: t for t in lib.types if t["name"] in ours}
        self.assertEqual(set(compiled), ours)
        # The compiler writes an interface before the first one that names it;
        # the coclasses, which nothing names, keep our order.
        self.assertEqual([t["name"] for t in lib.types if t["kind"] == "coclass"],
                         [t["name"] for t in self.model["types"] if t["kind"] == "coclass"])
        for want in self.model["types"]:
            got = compiled[want["name"]]
            with self.subTest(want["name"]):
                self.assertEqual(got["guid"], want["guid"])
                if want["kind"] != "dispatch":  # IDL gives a dispinterface no version
                    self.assertEqual(got["version"], want["version"])
                if want["kind"] == "coclass":
                    self.assertEqual(got["kind"], "coclass")
                    continue
                # Dual and dispatch interfaces are both dispatch entries.
                self.assertEqual(got["kind"], "dispatch")
                self.assertEqual(got["help"] or "", want["help"])
                def shape(kind, params):
                    # The new value of a property put is stored without a name.
                    return [p or "" for p in params[:-1]] + ["(value)"] \
                        if kind == "propput" else params
                # A result is the last parameter, [out, retval], under its own name.
                def named(m):
                    return m["params"] + ([m["resultname"]] if m["result"]["vt"] else [])
                members = [(f["name"], f["id"], f["kind"], shape(f["kind"], f["params"]))
                           for f in got["functions"]]
                self.assertEqual(members, [(m["name"], m["id"], m["kind"],
                                            shape(m["kind"], named(m)))
                                           for m in want["members"]])

    def test_vtables_follow_our_order(self):
        with open(self.header) as f:
            header = f.read()
        for want in self.model["types"]:
            if want["kind"] != "interface":
                continue
            with self.subTest(want["name"]):
                block = re.search(r'MIDL_INTERFACE\("%s"\)\s*%s : public IDispatch\s*\{(.*?)\n\};'
                                  % (want["guid"].lower(), want["name"]), header, re.S)
                self.assertIsNotNone(block, "no declaration with the interface's IID")
                slots = re.findall(r"virtual HRESULT STDMETHODCALLTYPE (\w+)\(", block.group(1))
                prefix = {"propget": "get_", "propput": "put_", "propputref": "putref_",
                          "method": ""}
                self.assertEqual(slots, [prefix[m["kind"]] + m["name"] for m in want["members"]])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
