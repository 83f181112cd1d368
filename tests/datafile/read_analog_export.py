#!/usr/bin/python3
"""Reads the analog exports (binary file, 8-bit and 16-bit text) of every case
folder given and compares them with its own computation from the raw
"AI Channels" stream and the channel settings the test packed beside them.

A case folder holds case.json (frequency, fromTime, toTime, decimal, and per
channel enabled, inputRange, convFactor, offset), stream.bin (the raw stream:
256 bytes of calibration polynomials, then interleaved int16 samples of the
enabled channels) and the exports out.bin, out8.txt, out16.txt."""

import json
import os
import struct
import sys

import numpy as np


def format_general(v, sep):
    """Up to 15 significant digits; fixed notation for 15 integer digits or
    fewer and |v| >= 0.00001, else d.dddE<exp>; trailing zeros dropped."""
    if v == 0:
        return "0"
    mantissa, exponent = ("%.14e" % abs(v)).split("e")
    exponent = int(exponent)
    digits = mantissa.replace(".", "").rstrip("0") or "0"
    out = "-" if v < 0 else ""
    integer_digits = exponent + 1
    if integer_digits <= 15 and exponent >= -5:
        if exponent >= 0:
            whole = digits[:integer_digits]
            out += whole + "0" * (integer_digits - len(whole))
            if len(digits) > integer_digits:
                out += sep + digits[integer_digits:]
        else:
            out += "0" + sep + "0" * (-exponent - 1) + digits
    else:
        out += digits[0]
        if len(digits) > 1:
            out += sep + digits[1:]
        out += "E%d" % exponent
    return out


def expected(case, stream):
    enabled = [ch for ch in range(8) if case["enabled"][ch]]
    cal = np.frombuffer(stream[:256], "<f8").reshape(8, 4)
    raw = np.frombuffer(stream[256:256 + (len(stream) - 256) // (2 * len(enabled)) * 2 * len(enabled)],
                        "<i2").reshape(-1, len(enabled))
    count = raw.shape[0]
    interval = 1.0 / case["frequency"]
    sep = case["decimal"]
    rows = round((case["toTime"] - case["fromTime"]) / interval) + 1

    def calibrated(ch, index):
        c0, c1, c2, c3 = (float(x) for x in cal[ch])
        a = float(raw[index, enabled.index(ch)])
        volts = c0 + a * (c1 + a * (c2 + a * c3))
        return max(-32768, min(32767, round(volts * 32768.0 / case["inputRange"][ch])))

    header = bytearray(512)
    struct.pack_into("<id", header, 0, len(enabled), case["frequency"])
    for ch in range(8):
        struct.pack_into("<i", header, 12 + 4 * ch, -1 if case["enabled"][ch] else 0)
        struct.pack_into("<d", header, 44 + 8 * ch, case["inputRange"][ch])
    binary = bytearray(header)
    text = []
    for i in range(rows):
        t = case["fromTime"] + i * interval
        index = round(t / interval)
        line = ("%.6f" % t).replace(".", sep) + "\t"
        if 0 <= index < count:
            values = []
            for ch in enabled:
                s = calibrated(ch, index)
                binary += struct.pack("<h", s)
                r = case["inputRange"][ch]
                values.append(format_general(case["offset"][ch] + case["convFactor"][ch] * r * s / 32768.0, sep))
            line += "\t".join(values)
        text.append(line + "\r\n")
    return bytes(binary), "".join(text)


def check(folder):
    with open(os.path.join(folder, "case.json")) as f:
        case = json.load(f)
    with open(os.path.join(folder, "stream.bin"), "rb") as f:
        stream = f.read()
    binary, text = expected(case, stream)
    failures = []
    with open(os.path.join(folder, "out.bin"), "rb") as f:
        got = f.read()
    count, frequency = struct.unpack_from("<id", got, 0)
    flags = struct.unpack_from("<8i", got, 12)
    ranges = struct.unpack_from("<8d", got, 44)
    if count != sum(1 for e in case["enabled"] if e) or frequency != case["frequency"]:
        failures.append("binary header count/frequency %r %r" % (count, frequency))
    if list(flags) != [-1 if e else 0 for e in case["enabled"]] or list(ranges) != case["inputRange"]:
        failures.append("binary header flags/ranges %r %r" % (flags, ranges))
    if any(got[108:512]):
        failures.append("binary header reserved bytes are not zero")
    if got != binary:
        failures.append("binary rows differ (%d bytes, expected %d)" % (len(got), len(binary)))
    for name, codec in (("out8.txt", "cp1252"), ("out16.txt", "utf-16-le")):
        with open(os.path.join(folder, name), "rb") as f:
            raw = f.read()
        if codec == "utf-16-le" and raw[:2] == b"\xff\xfe":
            failures.append(name + " starts with a byte-order mark")
        got_text = raw.decode(codec)
        if got_text != text:
            g, e = got_text.split("\r\n"), text.split("\r\n")
            first = next((k for k in range(min(len(g), len(e))) if g[k] != e[k]), min(len(g), len(e)))
            failures.append("%s differs at row %d: %r expected %r" % (
                name, first, g[first] if first < len(g) else None, e[first] if first < len(e) else None))
    return failures


def main():
    bad = False
    for folder in sys.argv[1:]:
        for failure in check(folder):
            print("%s: %s" % (os.path.basename(folder), failure))
            bad = True
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
