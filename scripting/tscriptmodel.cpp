/*
 * Holds a script as numbered text sections: section 0 for global code, one per button from 1, five
 * event handlers from 11 and a click handler at 16. It also keeps button names and event flags. It
 * converts these to and from the binary script file, a plain text export, and one combined text
 * for the engine. GetScript builds the combined text and records each section's line count. The
 * line conversions use those counts, so they describe the text from the last GetScript call.
 * Decode checks the whole header and every length before it replaces the model.
 */
#include "scripting/tscriptmodel.h"

#include "common/cp1252.h"
#include "common/userfile.h"
#include "platform/base/linebreaks.h"

#include <QFile>
#include <QObject>
#include <QtEndian>

namespace {

// Header layout: byte 0 holds the signature length, the signature follows, the version sits at 32,
// and one 32-bit little-endian length per section starts at 36. One flag byte per event section
// starts at 104. Button name slots start at 110, 32 bytes each, as a length byte and then text.
constexpr char Signature[] = "QEL Script File";
constexpr int SignatureLength = 15;
constexpr int OffsetVersion = 32;
constexpr int OffsetLengths = 36;
constexpr int OffsetFlags = 104;
constexpr int OffsetNames = 110;
constexpr int NameSlot = 32;
constexpr int FirstEventSection = 11;

const char *const EventNames[] = {"OnScanEnds", "OnScanStarts", "OnSectionEnds", "OnNewFrames",
                                  "OnTimer"};

// Position just after line break number n (from 1) of a text, or its end.
std::u16string_view viewOf(const QString &text)
{
    // Views the QString's UTF-16 storage without copying; the view is valid only while text lives
    // and is unchanged.
    return {QStringView(text).utf16(), std::size_t(text.size())};
}

// n of 0 gives 0. For "a\nb\nc", n of 2 gives 4, the start of "c". When the text has fewer than n
// breaks, it gives the text's length.
int afterBreak(const QString &text, int n)
{
    const std::u16string_view view = viewOf(text);
    std::size_t at = 0;
    for (int seen = 0; seen < n; ++seen) {
        at = orlix::lines::lineAt(view, at).next;
        if (at == orlix::lines::npos)
            return int(view.size());
    }
    return int(at);
}

qint32 readInt(const QByteArray &b, int offset)
{
    // Reads four unaligned bytes as little-endian; callers keep offset+4 inside the header, whose
    // size Decode checks first.
    return qFromLittleEndian<qint32>(b.constData() + offset);
}

} // namespace

TScriptModel TScriptModel::NewScript(Language language)
{
    TScriptModel s;
    const bool vb = language == Language::VBScript;
    const QString body = vb ? QStringLiteral("\r\n    ' Enter event code here\r\n\r\nEnd Sub")
                            : QStringLiteral("\r\n{    // Enter event code here\r\n\r\n}");
    const QString head =
        vb ? QStringLiteral("Sub Application_%1()") : QStringLiteral("function Application_%1()");
    s.scriplets[0] = vb ? QStringLiteral("' Enter global code here")
                        : QStringLiteral("// Enter global code here");
    // Sections 1 to ButtonCount get a click handler named after their number, plus a default
    // button name.
    for (int i = 1; i <= ButtonCount; ++i) {
        s.scriplets[i] = head.arg(QStringLiteral("Btn%1_Click").arg(i)) + body;
        s.btnNames[i] = QStringLiteral("Button %1").arg(i);
    }
    for (int i = 0; i < 5; ++i)
        s.scriplets[FirstEventSection + i] = head.arg(QLatin1String(EventNames[i])) + body;
    s.scriplets[16] = (vb ? QStringLiteral("Sub Application_OnClick(X, Y, chIndex)")
                          : QStringLiteral("function Application_OnClick(X, Y, chIndex)")) +
                      body;
    return s;
}

int TScriptModel::LineCount(const QString &text)
{
    // Empty text has no lines, and any other text has at least one.
    if (text.isEmpty())
        return 0;
    const std::u16string_view view = viewOf(text);
    int lines = 1;
    for (std::size_t at = orlix::lines::lineAt(view, 0).next; at != orlix::lines::npos;
         at = orlix::lines::lineAt(view, at).next)
        ++lines;
    return lines;
}

QString TScriptModel::GetScript()
{
    QString combined;
    // Sections 1 onward come first, each non-empty one followed by CRLF and each empty one
    // skipped, which agrees with its line count of 0; section 0 goes last without a trailing
    // break.
    for (int s = 1; s < SectionCount; ++s) {
        fScripletLineCounts[s] = LineCount(scriplets[s]);
        if (!scriplets[s].isEmpty())
            combined += scriplets[s] + QStringLiteral("\r\n");
    }
    fScripletLineCounts[0] = LineCount(scriplets[0]);
    return combined + scriplets[0];
}

int TScriptModel::ScripletLineCount(int section) const
{
    return section >= 0 && section < SectionCount ? fScripletLineCounts[section] : 0;
}

bool TScriptModel::CombinedLineToScriplet(int combinedLine, int *section, int *line) const
{
    if (combinedLine < 0)
        return false;
    int total = 0;
    for (int s = 1; s < SectionCount; ++s) {
        if (combinedLine < total + fScripletLineCounts[s]) {
            *section = s;
            *line = combinedLine - total;
            return true;
        }
        total += fScripletLineCounts[s];
    }
    *section = 0;
    *line = combinedLine - total;
    return true;
}

int TScriptModel::ScripletLineToCombined(int section, int line) const
{
    if (section < 0 || section >= SectionCount || line < 0 || line >= fScripletLineCounts[section])
        return -1;
    int combined = line;
    const int last = section == 0 ? SectionCount - 1 : section - 1;
    for (int s = 1; s <= last; ++s)
        combined += fScripletLineCounts[s];
    return combined;
}

int TScriptModel::ScripletCharOffset(int section, int line) const
{
    if (section < 0 || section >= SectionCount)
        return 0;
    int offset = 0;
    const int last = section == 0 ? SectionCount - 1 : section - 1;
    for (int s = 1; s <= last; ++s) {
        // The +2 is the CRLF that GetScript appends, and empty sections add nothing there too. The
        // offset uses the current texts, not the recorded counts.
        if (!scriplets[s].isEmpty())
            offset += int(scriplets[s].size()) + 2;
    }
    return offset + afterBreak(scriplets[section], line);
}

int TScriptModel::ScripletLineLength(int section, int line) const
{
    if (section < 0 || section >= SectionCount || line < 0)
        return 0;
    const QString &text = scriplets[section];
    const int start = afterBreak(text, line);
    int end = start;
    // The length leaves out the line break; a line past the end starts at the text's end and gives
    // 0.
    while (end < text.size() && text[end] != u'\r' && text[end] != u'\n')
        ++end;
    return end - start;
}

QByteArray TScriptModel::Encode() const
{
    // Each section is converted once, so one byte length serves both the header field and the
    // copy.
    std::array<QByteArray, SectionCount> texts;
    qsizetype total = HeaderSize;
    for (int s = 0; s < SectionCount; ++s) {
        texts[s] = unicodeToCp1252(scriplets[s]);
        total += texts[s].size();
    }
    // Zero-filled, so unused header bytes and the tails of name slots hold 0.
    QByteArray out(total, '\0');
    char *p = out.data();
    p[0] = char(SignatureLength);
    memcpy(p + 1, Signature, SignatureLength);
    qToLittleEndian<qint32>(Version, p + OffsetVersion);
    for (int s = 0; s < SectionCount; ++s)
        qToLittleEndian<qint32>(qint32(texts[s].size()), p + OffsetLengths + 4 * s);
    for (int s = FirstEventSection; s < SectionCount; ++s)
        p[OffsetFlags + s - FirstEventSection] = scripletsEnabled[s] ? 1 : 0;
    for (int b = 1; b <= ButtonCount; ++b) {
        // The name is cut to MaxButtonName bytes before its length byte is written, so the length
        // and the copied text agree.
        const QByteArray name = unicodeToCp1252(btnNames[b]).left(MaxButtonName);
        char *slot = p + OffsetNames + NameSlot * (b - 1);
        slot[0] = char(name.size());
        memcpy(slot + 1, name.constData(), size_t(name.size()));
    }
    // Texts follow the header in section order from 0, unlike the combined text, which puts
    // section 0 last.
    qsizetype at = HeaderSize;
    for (const QByteArray &t : texts) {
        memcpy(p + at, t.constData(), size_t(t.size()));
        at += t.size();
    }
    return out;
}

TFileErr TScriptModel::Decode(const QByteArray &bytes)
{
    if (bytes.size() < HeaderSize)
        return feBadFileType; // too short to be a script file at all
    // Byte 0 must hold the signature length, followed by exactly that signature.
    const int announced = quint8(bytes[0]);
    if (announced != SignatureLength ||
        QByteArrayView(bytes.constData() + 1, SignatureLength) != QByteArrayView(Signature))
        return feBadFileType;
    // The version is a signed 32-bit value: a negative one is old too.
    if (readInt(bytes, OffsetVersion) <= 0xFFFF)
        return feBadVersion;
    // Decoded into a copy that is assigned only on success, so every early return leaves this
    // model unchanged.
    TScriptModel loaded;
    // Lengths are checked against what the file holds before anything is taken.
    qint64 at = HeaderSize;
    std::array<qint64, SectionCount> lengths{};
    for (int s = 0; s < SectionCount; ++s) {
        // Read as unsigned, so a stored 0xFFFFFFFF becomes a large length that fails the bound
        // check instead of a negative one; the check uses 64-bit values and cannot wrap.
        lengths[s] = quint32(readInt(bytes, OffsetLengths + 4 * s));
        if (lengths[s] > bytes.size() - at)
            return feUnexpectedEOF;
        at += lengths[s];
    }
    for (int s = FirstEventSection; s < SectionCount; ++s)
        loaded.scripletsEnabled[s] = bytes[OffsetFlags + s - FirstEventSection] != 0;
    for (int b = 1; b <= ButtonCount; ++b) {
        const int slot = OffsetNames + NameSlot * (b - 1);
        // A length byte above MaxButtonName reads only MaxButtonName bytes.
        const int length = std::min<int>(quint8(bytes[slot]), MaxButtonName);
        loaded.btnNames[b] = cp1252ToUnicode(QByteArrayView(bytes.constData() + slot + 1, length));
    }
    at = HeaderSize;
    for (int s = 0; s < SectionCount; ++s) {
        loaded.scriplets[s] = cp1252ToUnicode(QByteArrayView(bytes.constData() + at, lengths[s]));
        at += lengths[s];
    }
    *this = loaded;
    return feOK;
}

QByteArray TScriptModel::EncodeText() const
{
    QByteArray out;
    // Every section, empty ones included, is followed by CRLF, in storage order from section 0.
    for (const QString &s : scriplets)
        out += unicodeToCp1252(s) + "\r\n";
    return out;
}

bool WriteScriptFile(const QString &path, const TScriptModel &script, QString *message)
{
    return writeUserFile(path, script.Encode(), message);
}

bool WriteScriptText(const QString &path, const TScriptModel &script, QString *message)
{
    return writeUserFile(path, script.EncodeText(), message);
}

TFileErr ReadScriptFile(const QString &path, TScriptModel *script, QString *message)
{
    QFile file(path);
    QString reason;
    if (!openUserFileForRead(file, &reason)) {
        if (message)
            *message = reason;
        // A failed open gives feAccessDenied when the file exists, else feCannotFindFile.
        return file.exists() ? feAccessDenied : feCannotFindFile;
    }
    // Far beyond any script: refused before anything is read.
    if (file.size() > MaxScriptFileSize) {
        if (message)
            *message = QObject::tr("This file is too large to be a QEL script file.");
        return feBadFileType;
    }
    const TFileErr result = script->Decode(file.readAll());
    if (message) {
        // Only the three decode failures set a message; on feOK the message is left as it was.
        if (result == feBadFileType)
            *message = QObject::tr("This file is not a QEL script file.");
        else if (result == feBadVersion)
            *message = QObject::tr("Old script version.");
        else if (result == feUnexpectedEOF)
            *message = QObject::tr("The file is shorter than its sections.");
    }
    return result;
}
