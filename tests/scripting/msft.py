"""A small reader of compiled type libraries (the "MSFT" format): the type
entries in order with kind, name, GUID, version and help string, and for each
the functions with DISPID, invoke kind and parameter names."""

import struct

TKIND = {0: "enum", 1: "record", 2: "module", 3: "interface", 4: "dispatch",
         5: "coclass", 6: "alias", 7: "union"}
INVKIND = {1: "method", 2: "propget", 4: "propput", 8: "propputref"}


class TypeLib:
    def __init__(self, data: bytes):
        self.data = data
        if data[:4] != b"MSFT":
            raise ValueError("not a compiled type library")
        (_, _, self.posguid, _, _, varflags, version, _, ntypes,
         helpstring) = struct.unpack_from("<4s9i", data, 0)
        pos = 0x54 + (4 if varflags & 0x100 else 0)
        pos += 4 * ntypes  # the type entries' offsets; the entries lie in order
        self.segments = [struct.unpack_from("<4i", data, pos + 16 * i)[:2] for i in range(15)]
        self.version = (version & 0xFFFF, version >> 16)
        self.ntypes = ntypes
        name_offset = struct.unpack_from("<i", data, 0x38)[0]
        self.name = self.name_at(name_offset)
        self.guid = self.guid_at(self.posguid)
        self.help = self.string_at(helpstring)
        self.types = [self._type(i) for i in range(ntypes)]

    def name_at(self, offset):
        if offset < 0:
            return None
        base = self.segments[7][0] + offset
        length = struct.unpack_from("<i", self.data, base + 8)[0] & 0xFF
        return self.data[base + 12:base + 12 + length].decode("latin-1")

    def string_at(self, offset):
        if offset < 0:
            return None
        base = self.segments[8][0] + offset
        length = struct.unpack_from("<h", self.data, base)[0]
        return self.data[base + 2:base + 2 + length].decode("latin-1")

    def guid_at(self, offset):
        if offset < 0:
            return None
        d1, d2, d3 = struct.unpack_from("<IHH", self.data, self.segments[5][0] + offset)
        d4 = self.data[self.segments[5][0] + offset + 8:self.segments[5][0] + offset + 16]
        return "%08X-%04X-%04X-%s-%s" % (d1, d2, d3, d4[:2].hex().upper(), d4[2:].hex().upper())

    def _type(self, index):
        base = self.segments[0][0] + 100 * index
        f = struct.unpack_from("<19i2h", self.data, base)
        typekind, memoffset, celement = f[0], f[1], f[6]
        posguid, name_offset, version, docstring = f[11], f[13], f[14], f[15]
        nfuncs, nvars = celement & 0xFFFF, celement >> 16
        return {
            "kind": TKIND.get(typekind & 0xF, typekind & 0xF),
            "name": self.name_at(name_offset),
            "guid": self.guid_at(posguid),
            "version": "%d.%d" % (version & 0xFFFF, version >> 16),
            "help": self.string_at(docstring),
            "functions": self._functions(memoffset, nfuncs, nvars),
        }

    def _functions(self, offset, nfuncs, nvars):
        if nfuncs == 0:
            return []
        data = self.data
        infolen = struct.unpack_from("<i", data, offset)[0]
        rec = offset + 4
        out = []
        for i in range(nfuncs):
            size = struct.unpack_from("<i", data, rec)[0] & 0xFFFF
            fkccic = struct.unpack_from("<i", data, rec + 16)[0]
            nargs = struct.unpack_from("<h", data, rec + 20)[0]
            memid = struct.unpack_from("<i", data, offset + infolen + 4 * (i + 1))[0]
            name = struct.unpack_from("<i", data, offset + infolen + 4 * (nfuncs + nvars + i + 1))[0]
            params = []
            for a in range(nargs):
                _, pname, _ = struct.unpack_from("<3i", data, rec + size - 12 * (nargs - a))
                params.append(self.name_at(pname))
            out.append({"name": self.name_at(name), "id": memid,
                        "kind": INVKIND.get((fkccic >> 3) & 0xF), "params": params})
            rec += size
        return out
