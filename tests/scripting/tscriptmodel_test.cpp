/*
 * Exercises the script model's file format and the text built from its sections. New scripts are
 * encoded and decoded back, and damaged headers are refused while the model keeps its old
 * contents. The combined script is mapped between combined lines and section lines, and names and
 * texts pass through the file's single-byte code page. A separate Python tool reads and writes the
 * same format, and saves on a tiny disk must keep the old file or write the new one whole.
 */
#include "scripting/tscriptmodel.h"

#include "testsupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

namespace {

const QString Python = QStringLiteral("/usr/bin/python3");
// The tool's path comes from the build macro, and the tests run it with the interpreter at the
// fixed path above.
const QString Tool = QStringLiteral(ORLIX_QSCRPT_PY);

// Returns an empty array when the file cannot be opened, so a later comparison fails instead of
// the test crashing.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(TScriptModel, NewScriptRoundTripsThroughTheFile)
{
    for (const auto language :
         {TScriptModel::Language::VBScript, TScriptModel::Language::JScript}) {
        const TScriptModel script = TScriptModel::NewScript(language);
        const QByteArray bytes = script.Encode();
        qsizetype texts = 0;
        for (const QString &s : script.scriplets)
            texts += s.size();
        // The file is a fixed-size header followed by the section texts. The new-script texts are
        // ASCII, so each character takes one byte.
        EXPECT_EQ(bytes.size(), TScriptModel::HeaderSize + texts);
        TScriptModel back;
        ASSERT_EQ(back.Decode(bytes), feOK);
        EXPECT_EQ(back.scriplets, script.scriplets);
        EXPECT_EQ(back.btnNames[1], QStringLiteral("Button 1"));
        EXPECT_EQ(back.btnNames[10], QStringLiteral("Button 10"));
        // A new script leaves sections 11 to 16 disabled.
        for (int s = 11; s < 17; ++s)
            EXPECT_FALSE(back.scripletsEnabled[s]);
    }
    const TScriptModel js = TScriptModel::NewScript(TScriptModel::Language::JScript);
    EXPECT_EQ(js.scriplets[3],
              QStringLiteral(
                  "function Application_Btn3_Click()\r\n{    // Enter event code here\r\n\r\n}"));
    // 43 is exactly the length of the signature line, so only the handler's header is compared,
    // not its body.
    EXPECT_EQ(js.scriplets[16].left(43),
              QStringLiteral("function Application_OnClick(X, Y, chIndex)"));
    const TScriptModel vb = TScriptModel::NewScript(TScriptModel::Language::VBScript);
    EXPECT_EQ(vb.scriplets[12],
              QStringLiteral(
                  "Sub Application_OnScanStarts()\r\n    ' Enter event code here\r\n\r\nEnd Sub"));
}

TEST(TScriptModel, ReadingRefusesDamagedFiles)
{
    const QByteArray good = TScriptModel::NewScript(TScriptModel::Language::VBScript).Encode();
    // The version is a little-endian 32-bit value at byte 32, and section lengths follow from byte
    // 36 at four bytes each. The helpers patch these places in a good file.
    auto withVersion = [&](quint32 v) {
        QByteArray b = good;
        qToLittleEndian<quint32>(v, b.data() + 32);
        return b;
    };
    auto withByte = [&](int at, char c) {
        QByteArray b = good;
        b[at] = c;
        return b;
    };
    auto withLength = [&](int section, quint32 n) {
        QByteArray b = good;
        qToLittleEndian<quint32>(n, b.data() + 36 + 4 * section);
        return b;
    };
    // The expectations show versions read as signed: anything below 0x10000, including every
    // negative value, is refused, while later versions are accepted. Byte 0 holds the signature's
    // length and byte 1 starts its letters. A 431-byte file is too short for the header, and
    // lengths reaching past the end, even 0xFFFFFFFF, report an early end of file.
    const struct
    {
        const char *name;
        QByteArray bytes;
        TFileErr expected;
    } cases[] = {
        {"intact", good, feOK},
        {"later version", withVersion(0x00020000), feOK},
        {"old version", withVersion(0x0000FFFF), feBadVersion},
        {"version 0", withVersion(0), feBadVersion},
        {"lowest negative version", withVersion(0x80000000), feBadVersion},
        {"version -1", withVersion(0xFFFFFFFF), feBadVersion},
        {"highest version", withVersion(0x7FFFFFFF), feOK},
        {"signature's first letter", withByte(1, 'X'), feBadFileType},
        {"signature length", withByte(0, 14), feBadFileType},
        {"shorter than the header", good.left(431), feBadFileType},
        {"cut in the last section", good.left(good.size() - 1), feUnexpectedEOF},
        {"length past the end", withLength(3, 0x7FFFFFFF), feUnexpectedEOF},
        {"negative length", withLength(0, 0xFFFFFFFF), feUnexpectedEOF},
    };
    for (const auto &c : cases) {
        // Section 0 is seeded with a marker so each refused decode can be shown to leave the model
        // untouched.
        TScriptModel model;
        model.scriplets[0] = QStringLiteral("kept");
        EXPECT_EQ(model.Decode(c.bytes), c.expected) << c.name;
        if (c.expected != feOK)
            EXPECT_EQ(model.scriplets[0], QStringLiteral("kept")) << c.name; // unchanged
    }
}

TEST(TScriptModel, CombinedTextAndLineMaps)
{
    TScriptModel s;                                     // every section empty
    s.scriplets[1] = QStringLiteral("a\r\nbb\rccc\nd"); // CRLF, CR and LF: 4 lines
    s.scriplets[0] = QStringLiteral("g0\r\ng1");
    s.scriplets[5] = QStringLiteral("x");
    const QString combined = s.GetScript();
    EXPECT_EQ(combined, QStringLiteral("a\r\nbb\rccc\nd\r\nx\r\ng0\r\ng1"));
    EXPECT_EQ(s.ScripletLineCount(1), 4);
    EXPECT_EQ(s.ScripletLineCount(2), 0);
    EXPECT_EQ(s.ScripletLineCount(5), 1);
    const struct
    {
        int combined, section, line;
    } lines[] = {{0, 1, 0}, {3, 1, 3}, {4, 5, 0}, {5, 0, 0}, {6, 0, 1}};
    for (const auto &l : lines) {
        int section = -1, line = -1;
        ASSERT_TRUE(s.CombinedLineToScriplet(l.combined, &section, &line));
        EXPECT_EQ(std::make_pair(section, line), std::make_pair(l.section, l.line)) << l.combined;
        EXPECT_EQ(s.ScripletLineToCombined(section, line), l.combined);
        // The offset of each mapped line is where that line starts in the combined text.
        const int offset = s.ScripletCharOffset(section, line);
        const QString expectedLine = combined.mid(offset, s.ScripletLineLength(section, line));
        EXPECT_FALSE(expectedLine.contains(u'\r') || expectedLine.contains(u'\n')) << l.combined;
    }
    // Section 1 is 11 characters, and the CRLF after it puts section 5 at offset 13.
    EXPECT_EQ(s.ScripletCharOffset(5, 0), s.scriplets[1].size() + 2);
    // 11 + 2 for section 1, 1 + 2 for section 5's "x" and its CRLF, so section 0 starts at 16.
    EXPECT_EQ(s.ScripletCharOffset(0, 0), s.scriplets[1].size() + 2 + 1 + 2);
    EXPECT_EQ(s.ScripletLineLength(1, 2), 3);
    // Lines a section does not have map nowhere.
    EXPECT_EQ(s.ScripletLineToCombined(2, 0), -1);
    EXPECT_EQ(s.ScripletLineToCombined(0, 2), -1);
    EXPECT_EQ(s.ScripletLineToCombined(17, 0), -1);
    // "a\r\n" is 3 characters and "bb\r" another 3, so "ccc" begins at 6.
    EXPECT_EQ(s.ScripletCharOffset(1, 2), 6);

    // Section 1 of 4 lines, others but 0 empty: combined line 4 is line 0 of section 0.
    TScriptModel t;
    t.scriplets[1] = QStringLiteral("1\r\n2\r\n3\r\n4");
    t.scriplets[0] = QStringLiteral("main");
    t.GetScript();
    int section = -1, line = -1;
    t.CombinedLineToScriplet(4, &section, &line);
    EXPECT_EQ(std::make_pair(section, line), std::make_pair(0, 0));
    // Section 1 is 10 characters, so with its CRLF section 0 begins at 12.
    EXPECT_EQ(t.ScripletCharOffset(0, 0), t.scriplets[1].size() + 2);
}

TEST(TScriptModel, NamesAndTextsInTheCodePage)
{
    TScriptModel s = TScriptModel::NewScript(TScriptModel::Language::JScript);
    s.btnNames[2] = QString(40, u'n');
    s.btnNames[3] = QStringLiteral("Caf\u00e9 \u20ac");
    s.scriplets[0] = QStringLiteral("// \u4e2d \u00fc");
    s.scripletsEnabled[13] = true;
    TScriptModel back;
    ASSERT_EQ(back.Decode(s.Encode()), feOK);
    // Button names keep at most 31 characters.
    EXPECT_EQ(back.btnNames[2], QString(31, u'n'));
    EXPECT_EQ(back.btnNames[3], QStringLiteral("Caf\u00e9 \u20ac"));
    // Characters outside the code page become "?", while é, € and ü survive the round trip.
    EXPECT_EQ(back.scriplets[0], QStringLiteral("// ? \u00fc"));
    EXPECT_TRUE(back.scripletsEnabled[13]);
    EXPECT_FALSE(back.scripletsEnabled[12]);
    // EncodeText writes section 0 first, each section as one byte per character and ended with
    // CRLF. This differs from GetScript, which puts section 0 last.
    EXPECT_TRUE(s.EncodeText().endsWith("\r\n\r\n}\r\n")); // the last section ends its line too
    EXPECT_TRUE(s.EncodeText().startsWith("// ? \xfc\r\nfunction Application_Btn1_Click()"));
}

TEST(TScriptModel, IndependentReaderAndWriterAgree)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TScriptModel s = TScriptModel::NewScript(TScriptModel::Language::VBScript);
    s.btnNames[4] = QStringLiteral("Measure \u00e9");
    s.scripletsEnabled[16] = true;
    s.scriplets[2].clear();
    const QString ours = dir.filePath(QStringLiteral("ours.QSCRPT"));
    QString message;
    ASSERT_TRUE(WriteScriptFile(ours, s, &message)) << message.toStdString();

    QProcess dump;
    dump.start(Python, {Tool, QStringLiteral("dump"), ours});
    ASSERT_TRUE(dump.waitForFinished(30000));
    ASSERT_EQ(dump.exitCode(), 0) << dump.readAllStandardError().toStdString();
    const QJsonObject read = QJsonDocument::fromJson(dump.readAllStandardOutput()).object();
    // Our writer stores version 0x10000.
    EXPECT_EQ(read[u"version"].toInt(), 0x10000);
    // The tool lists names from button 1, so index 3 is button 4, and flags from section 11, so
    // index 5 is section 16.
    EXPECT_EQ(read[u"names"].toArray()[3].toString(), s.btnNames[4]);
    EXPECT_EQ(read[u"flags"].toArray()[5].toInt(), 1);
    for (int i = 0; i < 17; ++i)
        EXPECT_EQ(read[u"sections"].toArray()[i].toString(), s.scriplets[i]) << i;

    // The other way: the tool's file, with a later version, read by ours.
    QJsonObject theirs = read;
    // The tool's file carries a later version and a new section 0 containing a non-ASCII letter,
    // to check that our reader accepts both.
    theirs[u"version"] = 0x20000;
    QJsonArray sections = theirs[u"sections"].toArray();
    sections[0] = QStringLiteral("MsgBox \"\u00e4\"\r\nlast line");
    theirs[u"sections"] = sections;
    const QString json = dir.filePath(QStringLiteral("theirs.json"));
    const QString theirsPath = dir.filePath(QStringLiteral("theirs.QSCRPT"));
    QFile f(json);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QJsonDocument(theirs).toJson());
    f.close();
    QProcess make;
    make.start(Python, {Tool, QStringLiteral("make"), json, theirsPath});
    ASSERT_TRUE(make.waitForFinished(30000));
    ASSERT_EQ(make.exitCode(), 0) << make.readAllStandardError().toStdString();
    TScriptModel back;
    ASSERT_EQ(ReadScriptFile(theirsPath, &back, &message), feOK);
    EXPECT_EQ(back.scriplets[0], QStringLiteral("MsgBox \"\u00e4\"\r\nlast line"));
    EXPECT_EQ(back.btnNames[4], s.btnNames[4]);

    // A refused file leaves the model and reports the reason.
    QFile bad(dir.filePath(QStringLiteral("bad.QSCRPT")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // The first two bytes become a signature length of 15 and a wrong first letter. The model
    // still holds the previous successful read afterwards.
    bad.write(readAll(ours).replace(0, 2, QByteArray("\x0fX")));
    bad.close();
    EXPECT_EQ(ReadScriptFile(bad.fileName(), &back, &message), feBadFileType);
    EXPECT_EQ(message, QStringLiteral("This file is not a QEL script file."));
    EXPECT_EQ(back.scriplets[0], QStringLiteral("MsgBox \"\u00e4\"\r\nlast line"));

    // A good file grown (sparsely) past the size cap is refused unread.
    QFile huge(dir.filePath(QStringLiteral("huge.QSCRPT")));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    huge.write(readAll(ours));
    // Resizing makes the file larger than the cap without writing its bytes, and it is refused on
    // size before any content is read.
    ASSERT_TRUE(huge.resize(MaxScriptFileSize + 1));
    huge.close();
    EXPECT_EQ(ReadScriptFile(huge.fileName(), &back, &message), feBadFileType);
    EXPECT_EQ(message, QStringLiteral("This file is too large to be a QEL script file."));
    EXPECT_EQ(back.scriplets[0], QStringLiteral("MsgBox \"\u00e4\"\r\nlast line"));
}

} // namespace

namespace {

// A script whose file takes bytes bytes.
TScriptModel scriptOfSize(int bytes)
{
    TScriptModel s = TScriptModel::NewScript(TScriptModel::Language::VBScript);
    // The encoded size minus section 0's length is the fixed part, so section 0 gets bytes minus
    // that many characters. bytes must not be smaller than the fixed part.
    s.scriplets[0] = QString(bytes - int(s.Encode().size()) + int(s.scriplets[0].size()), u'x');
    return s;
}

} // namespace

// A full disk keeps the old script whole and says why, for both forms, under and over
// Qt's own 16 KiB write buffer (a buffer that fails only when it is flushed).
TEST(TScriptModel, SaveOnASmallDiskKeepsTheOldScriptOrWritesTheNewOne)
{
    orlix::test::SmallDisk disk;
    // The test needs a tiny tmpfs mount and is skipped where one cannot be made.
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here (" << disk.error().toStdString() << ")";
    const QByteArray old = scriptOfSize(2000).Encode();
    // Two sizes lie under the 16 KiB buffer and one over it, so failures appear both at write time
    // and at flush time.
    for (const int size : {3452, 10442, 70000}) {
        SCOPED_TRACE(size);
        const TScriptModel script = scriptOfSize(size);
        ASSERT_EQ(script.Encode().size(), size);
        const auto expectReason = [](const orlix::test::SaveOutcome &out) {
            // Whenever an outcome is not marked reported, its message must still give the
            // disk-full reason.
            if (!out.reported) {
                EXPECT_EQ(out.message, QStringLiteral("No space left on device."));
            }
        };
        orlix::test::runSaveTable(
            disk, QStringLiteral("run.QSCRPT"), old, script.Encode(),
            [&](const QString &path, QString *message) {
                return WriteScriptFile(path, script, message);
            },
            expectReason);
        // The same table is run for the plain-text form, with the bytes from EncodeText.
        orlix::test::runSaveTable(
            disk, QStringLiteral("run.txt"), old, script.EncodeText(),
            [&](const QString &path, QString *message) {
                return WriteScriptText(path, script, message);
            },
            expectReason);
    }
}
