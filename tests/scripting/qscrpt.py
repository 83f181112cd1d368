#!/usr/bin/python3
"""An independent QSCRPT reader and writer made from the file's table.

    qscrpt.py dump FILE        prints the file as JSON (names, flags, sections)
    qscrpt.py make JSON FILE   writes FILE from such JSON
"""
import json
import struct
import sys

HEADER = 432


def read(path):
    data = open(path, "rb").read()
    assert len(data) >= HEADER, "short header"
    assert data[0] == 15 and data[1:16] == b"QEL Script File", "signature"
    (version,) = struct.unpack_from("<i", data, 32)
    lengths = struct.unpack_from("<17i", data, 36)
    flags = list(data[104:110])
    names = []
    for b in range(10):
        slot = data[110 + 32 * b:110 + 32 * (b + 1)]
        names.append(slot[1:1 + slot[0]].decode("cp1252"))
    sections, at = [], HEADER
    for n in lengths:
        sections.append(data[at:at + n].decode("cp1252"))
        at += n
    assert at == len(data), "trailing bytes"
    return {"version": version, "flags": flags, "names": names, "sections": sections}


def write(script, path):
    texts = [s.encode("cp1252") for s in script["sections"]]
    out = bytearray(HEADER)
    out[0] = 15
    out[1:16] = b"QEL Script File"
    struct.pack_into("<i", out, 32, script.get("version", 0x10000))
    struct.pack_into("<17i", out, 36, *[len(t) for t in texts])
    out[104:110] = bytes(script["flags"])
    for b, name in enumerate(script["names"]):
        raw = name.encode("cp1252")[:31]
        out[110 + 32 * b] = len(raw)
        out[111 + 32 * b:111 + 32 * b + len(raw)] = raw
    open(path, "wb").write(bytes(out) + b"".join(texts))


if __name__ == "__main__":
    if sys.argv[1] == "dump":
        print(json.dumps(read(sys.argv[2]), ensure_ascii=True))
    else:
        write(json.load(open(sys.argv[2], encoding="utf-8")), sys.argv[3])
