/*
 * Writes a test file in an OLE compound-file format holding foreign document properties and
 * streams. The file is produced by an embedded Python script that receives a JSON spec on stdin
 * and the output path and code page as arguments. The script builds a property-set stream named
 * DocumentSummaryInformation with two sections, writes each requested stream into a temporary
 * folder, and packs the folder with gsf createole. When a root class id is given, the script then
 * patches it into the first directory entry.
 */
#include "foreignpropertyfile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace orlix::test {

namespace {

// argv: output file, code page; stdin: {"user": [[name or null, type, value], ...],
// "company": text or null, "streams": [[path, [[format, values], ...]], ...],
// "clsid": text or null}; "bytes" values are base64 texts.
const char *kWriter = R"PY(
import base64, json, os, struct, subprocess, sys, tempfile, uuid
out, cp = sys.argv[1], int(sys.argv[2])
spec_in = json.load(sys.stdin)
spec = spec_in['user']
enc = 'utf-16-le' if cp == 1200 else 'cp1252'
nul = b'\0\0' if cp == 1200 else b'\0'
def pad(b): return b + b'\0' * ((-len(b)) % 4)
def typed(vt, v): return pad(struct.pack('<HH', vt, 0) + v)
def lpstr(s):
    e = s.encode(enc) + nul
    return typed(30, struct.pack('<I', len(e)) + e)
def lpwstr(s):
    e = s.encode('utf-16-le') + b'\0\0'
    return typed(31, struct.pack('<I', len(e) // 2) + e)
kinds = {'i2': lambda v: typed(2, struct.pack('<h', v)),
         'i4': lambda v: typed(3, struct.pack('<i', v)),
         'i8': lambda v: typed(20, struct.pack('<q', v)),
         'r8': lambda v: typed(5, struct.pack('<d', v)),
         'bool': lambda v: typed(11, struct.pack('<h', (-1 if v else 0) if type(v) is bool else v)),
         'lpstr': lpstr, 'lpwstr': lpwstr,
         'clsid': lambda v: typed(72, uuid.UUID(v).bytes_le)}
def dictionary(names):
    b = struct.pack('<I', len(names))
    for pid, n in names:
        e = struct.pack('<II', pid, len(n) + 1) + n.encode(enc) + nul
        b += pad(e) if cp == 1200 else e
    return pad(b)
def section(props):
    table, body = b'', b''
    for pid, v in props:
        table += struct.pack('<II', pid, 8 + 8 * len(props) + len(body))
        body += pad(v)
    return struct.pack('<II', 8 + len(table) + len(body), len(props)) + table + body
codepage = typed(2, struct.pack('<h', cp if cp < 32768 else cp - 65536))
props = [(1, codepage),
         (0, dictionary([(i + 2, n) for i, (n, _, _) in enumerate(spec) if n is not None]))]
props += [(i + 2, kinds[t](v)) for i, (_, t, v) in enumerate(spec)]
dsi = section([(1, codepage)] + ([(2, lpstr(spec_in['company']))] if spec_in['company'] is not None else []))
usr = section(props)
header = struct.pack('<HHI', 0xFFFE, 0, 0x00020006) + b'\0' * 16 + struct.pack('<I', 2)
header += uuid.UUID('D5CDD502-2E9C-101B-9397-08002B2CF9AE').bytes_le + struct.pack('<I', 68)
header += uuid.UUID('D5CDD505-2E9C-101B-9397-08002B2CF9AE').bytes_le + struct.pack('<I', 68 + len(dsi))
def packed(fmt, values):
    if fmt == 'utf16': return values[0].encode('utf-16-le')
    if fmt == 'bytes': return base64.b64decode(values[0])
    return struct.pack('<%d%s' % (len(values), fmt), *values)
with tempfile.TemporaryDirectory() as d:
    name = '\x05DocumentSummaryInformation'
    with open(os.path.join(d, name), 'wb') as f:
        f.write(header + dsi + usr)
    entries = [name]
    for path, parts in spec_in.get('streams', []):
        full = os.path.join(d, *path.split('/'))
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, 'wb') as f:
            for fmt, values in parts: f.write(packed(fmt, values))
        if path.split('/')[0] not in entries: entries.append(path.split('/')[0])
    subprocess.run(['gsf', 'createole', os.path.abspath(out)] + entries, cwd=d, check=True,
                   stdout=subprocess.DEVNULL)
if spec_in['clsid'] is not None:
    # The root entry, the first directory entry, holds the class id at offset 80.
    with open(out, 'r+b') as f:
        head = f.read(512)
        sector = 1 << struct.unpack_from('<H', head, 30)[0]
        first_dir = struct.unpack_from('<I', head, 48)[0]
        f.seek((first_dir + 1) * sector + 80)
        f.write(uuid.UUID(spec_in['clsid']).bytes_le)
)PY";

} // namespace

// Converts the Qt arguments into the script's JSON input and returns whatever runPython reports
// for the run. Failures of the script or of gsf surface only through that result.
ProcessResult writeForeignPropertyFile(const QString &path, int codePage,
                                       const QList<ForeignProperty> &properties,
                                       const QString &company, const QList<ForeignStream> &streams,
                                       const QString &rootClass)
{
    // Each property becomes [name or null, type, value]. Its property id is its position plus 2,
    // so the first two properties get ids 2 and 3. An unnamed one keeps its id but gets no entry
    // in the section's name dictionary.
    QJsonArray spec;
    for (const ForeignProperty &p : properties)
        spec.append(QJsonArray{p.name.isNull() ? QJsonValue() : QJsonValue(p.name), p.type,
                               QJsonValue::fromVariant(p.value)});
    QJsonArray streamSpec;
    for (const ForeignStream &st : streams) {
        QJsonArray parts;
        for (const ForeignStreamPart &part : st.parts) {
            // A copy, so the base64 rewrite below leaves the caller's part unchanged.
            QVariantList values = part.values;
            // JSON has no byte type, so bytes values travel as base64 text. The script decodes
            // only the first value of a bytes part.
            if (part.format == QLatin1String("bytes"))
                for (QVariant &v : values)
                    v = QString::fromLatin1(v.toByteArray().toBase64());
            // For formats other than utf16 and bytes, the script packs all values little-endian
            // with the format repeated by count. For example, format i with three values packs as
            // <3i, which is 12 bytes.
            parts.append(QJsonArray{part.format, QJsonArray::fromVariantList(values)});
        }
        // Paths use '/' as separator. The script creates the subfolders and hands only each path's
        // first component to gsf, once per distinct name.
        streamSpec.append(QJsonArray{st.path, parts});
    }
    // A null company or root class becomes JSON null. The script then omits the company property
    // from the first section, or skips the class id patch.
    const QJsonObject input{{"user", spec},
                            {"company", company.isNull() ? QJsonValue() : QJsonValue(company)},
                            {"streams", streamSpec},
                            {"clsid", rootClass.isNull() ? QJsonValue() : QJsonValue(rootClass)}};
    // Code page 1200 makes the script encode names and strings as UTF-16LE, and any other value
    // selects cp1252. Pages of 32768 or more are stored as signed 16-bit, so 65001 is written as
    // 65001 - 65536 = -535.
    return runPython(kWriter, {path, QString::number(codePage)},
                     QJsonDocument(input).toJson(QJsonDocument::Compact));
}

} // namespace orlix::test
