// The settings file's reader and writer against QSettings' own INI format: the
// same files, the same changes, the same bytes written and the same values read.

#include "platform/settings/iniformat.h"

#include "testsupport.h"

#include <QDateTime>
#include <QFile>
#include <QPoint>
#include <QRect>
#include <QSettings>
#include <QSize>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

using orlix::settings::IniValues;

namespace {

struct Change
{
    QString key;
    std::optional<QVariant> value; // none: removed
};

// What QSettings writes for file with changes made, and the values it reads from it.
QByteArray qsettingsWrites(const QString &path, const QByteArray &file,
                           const std::vector<Change> &changes, IniValues &read)
{
    EXPECT_TRUE(orlix::test::writeFile(path, file));
    {
        QSettings s(path, QSettings::IniFormat);
        read.clear();
        for (const QString &k : s.allKeys())
            read.insert(k, s.value(k));
        for (const Change &c : changes) {
            if (c.value)
                s.setValue(c.key, *c.value);
            else
                s.remove(c.key);
        }
        s.sync();
        // A FormatError says that some line was not read; the rest is.
        EXPECT_NE(s.status(), QSettings::AccessError);
    }
    return orlix::test::readFile(path);
}

QByteArray oursWrites(const QByteArray &file, const std::vector<Change> &changes, IniValues &read)
{
    orlix::settings::readIni(file, read);
    IniValues values = read;
    for (const Change &c : changes) {
        if (c.value) {
            values.insert(c.key, *c.value);
            continue;
        }
        const QString below = c.key + QLatin1Char('/');
        for (auto it = values.lowerBound(below); it != values.end() && it.key().startsWith(below);)
            it = values.erase(it);
        values.remove(c.key);
    }
    return orlix::settings::writeIni(values);
}

// QVariant's == compares a QDateTime by instant, a string list by items: good
// enough, with the type checked beside it.
void expectSameValues(const IniValues &ours, const IniValues &theirs)
{
    EXPECT_EQ(ours.keys(), theirs.keys());
    for (auto it = theirs.cbegin(); it != theirs.cend(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        // QSettings looks a key up without its empty parts, so it cannot ask
        // for a key read as "s/" (from "=value").
        if (orlix::settings::normalizedKey(it.key()) != it.key())
            continue;
        const QVariant mine = ours.value(it.key());
        EXPECT_EQ(mine.metaType(), it.value().metaType());
        EXPECT_TRUE(mine == it.value())
            << mine.toString().toStdString() << " vs " << it.value().toString().toStdString();
    }
}

} // namespace

// Values of every kind QSettings stores, under names that need escaping,
// written into a file that already holds sections out of order.
TEST(IniFormat, WritesTheBytesQSettingsWrites)
{
    orlix::test::ScratchDir dir;
    const QString path = dir.file("Orlix.ini");
    const QDateTime when(QDate(2024, 2, 29), QTime(13, 14, 15, 16), Qt::UTC);
    const std::vector<std::pair<const char *, QVariant>> values = {
        {"plain", QStringLiteral("/home/alice/QEL")},
        {"empty", QString()},
        {"blanks", QStringLiteral("  lead and trail  ")},
        {"tab end", QStringLiteral("tab\t")},
        {"quotes", QStringLiteral("say \"hi\" \\ back")},
        {"specials", QStringLiteral("a;b,c=d #e")},
        {"controls", QStringLiteral("l1\nl2\r\a\b\f\v\x01")},
        {"hex after escape", QStringLiteral("\x01"
                                            "abc9Z")},
        {"nul", QString(QStringLiteral("a%1b").arg(QChar(0)))},
        {"at", QStringLiteral("@home")},
        {"at at", QStringLiteral("@@twice")},
        {"at variant text", QStringLiteral("@Variant(not really)")},
        {"latin", QStringLiteral("Grüße, café")},
        {"wide", QString::fromUtf8("中文 \xF0\x9F\x98\x80 emoji")},
        {"del", QString(QChar(0x7F)) + QStringLiteral("x")},
        // A U+FEFF behind some of the value's text is kept by both readers.
        {"feff after escape", QStringLiteral("a\t") + QChar(0xFEFF) + QStringLiteral("b")},
        {"feff after text", QStringLiteral("a") + QChar(0xFEFF)},
        {"feff in quotes", QStringLiteral("a;") + QChar(0xFEFF) + QStringLiteral(",b")},
        {"feff list", QStringList{QStringLiteral("a"), QChar(0xFEFF) + QStringLiteral("b")}},
        {"int", -5},
        {"uint", 4000000000u},
        {"big", qlonglong(1) << 40},
        {"double", 0.1 + 0.2},
        {"bool", true},
        {"list", QStringList{"a", " b ", "c,d", "@e", ""}},
        {"list of one", QStringList{"only"}},
        {"empty list", QStringList{}},
        {"variant list", QVariantList{1, QStringLiteral("x"), QRect(1, 2, 3, 4)}},
        {"variant list of one", QVariantList{7}},
        {"bytes", QByteArray("\x00\x01\xFF raw;,=", 10)},
        {"rect", QRect(-1, 2, 30, 40)},
        {"size", QSize(640, 480)},
        {"point", QPoint(-7, 8)},
        {"date time", when},
        {"map", QVariantMap{{"k", 1}, {"l", QStringLiteral("v")}}},
        {"invalid", QVariant()},
    };
    const std::vector<QString> names = {
        QStringLiteral("Users"),      QStringLiteral("alice"),   QStringLiteral("General"),
        QStringLiteral("general"),    QStringLiteral("%2Fodd"),  QStringLiteral("with space"),
        QStringLiteral("Zürich 中"),  QStringLiteral("a.b_c-d"), QStringLiteral("#hash;semi"),
        QStringLiteral("=equals[x]"),
    };
    std::vector<Change> changes;
    for (const QString &section : names)
        for (const auto &[name, value] : values)
            changes.push_back({section + QLatin1Char('/') + QLatin1String(name), value});
    for (const auto &[name, value] : values)
        changes.push_back({QLatin1String(name), value});
    changes.push_back({QStringLiteral("deep/er/key"), QStringLiteral("nested")});
    changes.push_back({QStringLiteral("Users/with space"), std::nullopt});
    changes.push_back({QStringLiteral("alice"), std::nullopt});

    for (const QByteArray &start : {QByteArray(), QByteArray("[zeta]\nz=1\n[Alpha]\nb=2\na=1\n")}) {
        SCOPED_TRACE(start.constData());
        IniValues theirsRead, oursRead;
        const QByteArray theirs = qsettingsWrites(path, start, changes, theirsRead);
        const QByteArray ours = oursWrites(start, changes, oursRead);
        EXPECT_EQ(ours.toStdString(), theirs.toStdString());
        // What we wrote reads back as QSettings reads it.
        IniValues back, theirsBack;
        qsettingsWrites(path, ours, {}, theirsBack);
        orlix::settings::readIni(ours, back);
        expectSameValues(back, theirsBack);
    }
}

// Files written by hand or by other programs: each is read as QSettings reads
// it, and written back with one change as QSettings writes it.
TEST(IniFormat, ReadsWhatQSettingsReads)
{
    orlix::test::ScratchDir dir;
    const QString path = dir.file("Orlix.ini");
    const QByteArray files[] = {
        "",
        "   \n\n\t\n",
        "; only a comment\n",
        "\xef\xbb\xbf[a]\nk=v\n",
        "top=1\n[general]\nlower=2\n[General]\nupper=3\n[%General]\nescaped=4\n",
        "[b]\nk=1\n[a]\nk=2\n[b]\nk=3\nj=4\n",
        "[s]\nk = spaced value  ; comment\n#hash=not a comment\n;semi=comment\n",
        "[s]\nlist=a, b ,c\nquoted=\"a, b\" , c\none=\"x\"\nempty=\"\"\n",
        "[s]\nq=\"multi\nline\"\nnext=1\n",
        "[s]\ncont=one\\\ntwo\nafter=2\n",
        "[s]\r\nk=v\r\nw=x\r\n",
        "[s]\nhex=\\x41\\x42z\\x4g\noct=\\101\\1012\\8\nesc=\\a\\q\\'\\?\\\"\n",
        "[s]\ntrail=abc\\t  \nend=abc  \\\n",
        "[s]\nat=@@x\ninv=@Invalid()\nrect=@Rect(1 2 3 4)\nbad=@Rect(1 2)\nunk=@Nope(1)\n",
        "[s]\nbytes=@ByteArray(abc)\nlistat=@x, y\nlistatat=@@x, y\n",
        "[s]\nnoequals\n=emptykey\nk==v\n",
        "[unclosed\nk=v\n[x] trailing\nk=w\n",
        "[s]\nraw key ü=1\n%E9=2\n%U4E2D=3\n%ZZ=4\n%=5\nback\\slash=6\n",
        "[s]\nutf8=Grüße\nbad=\xff\xfe ok\n",
        "[s]\nesc=a\\t\xef\xbb\xbf" "b\nlist=a,\xef\xbb\xbf" "b\nq=\"a\xef\xbb\xbf\"\n",
        "[a%2Fb]\nc=1\n[a]\nb\\c=2\n",
        "[s]\nk=\"unterminated\n",
    };
    for (const QByteArray &file : files) {
        SCOPED_TRACE(file.toStdString());
        IniValues theirsRead, oursRead;
        const std::vector<Change> change = {{QStringLiteral("s/added"), QStringLiteral("x")}};
        const QByteArray theirs = qsettingsWrites(path, file, change, theirsRead);
        const QByteArray ours = oursWrites(file, change, oursRead);
        EXPECT_EQ(ours.toStdString(), theirs.toStdString());
        expectSameValues(oursRead, theirsRead);
    }
}

namespace {

QString character(char32_t code)
{
    // A surrogate code unit stands as itself: half a pair.
    if (code <= 0xFFFF)
        return QString(QChar(char16_t(code)));
    return QString::fromUcs4(&code, 1);
}

// The keys whose values differ from expected, with both, at most a few.
std::vector<std::string> differences(const IniValues &expected,
                                     const std::function<QVariant(const QString &)> &read)
{
    std::vector<std::string> out;
    for (auto it = expected.cbegin(); it != expected.cend() && out.size() < 8; ++it) {
        QVariant got = read(it.key());
        // A list item holding a nul is written as "@String(...)", which makes
        // the list one of variants when read.
        if (it.value().typeId() == QMetaType::QStringList &&
            got.typeId() == QMetaType::QVariantList)
            got = got.toStringList();
        if (got.metaType() == it.value().metaType() && got == it.value())
            continue;
        QString shown;
        for (const QVariant &v : {it.value(), got})
            for (const QString &s : v.toStringList()) {
                shown += QLatin1String(" [");
                for (const QChar c : s)
                    shown += QString::number(c.unicode(), 16) + QLatin1Char(' ');
                shown += QLatin1Char(']');
            }
        out.push_back(it.key().toStdString() + ":" + shown.toStdString());
    }
    return out;
}

} // namespace

// Every character of the BMP, half pairs included, and a sample of the others,
// behind every kind of boundary between the runs of text a value is read in:
// our file reads back whole by us and by QSettings, and QSettings' file reads
// back whole by us wherever it holds the character.
TEST(IniFormat, EveryCharacterBehindEveryBoundaryReadsBack)
{
    std::vector<char32_t> codes;
    for (char32_t c = 0; c <= 0xFFFF; ++c)
        codes.push_back(c);
    for (char32_t c = 0x10000; c <= 0x10FFFF; c += 0xFFF)
        codes.push_back(c);
    for (char32_t c : {0x1F600, 0x10FFFE, 0x10FFFF})
        codes.push_back(c);
    const QString a = QStringLiteral("a"), b = QStringLiteral("b");
    const std::pair<const char *, std::function<QVariant(const QString &)>> kinds[] = {
        {"alone", [](const QString &c) { return c; }},
        {"first", [&](const QString &c) { return c + b; }},
        {"last", [&](const QString &c) { return a + c; }},
        {"behind an escape", [&](const QString &c) { return a + QLatin1Char('\t') + c + b; }},
        {"behind a hex escape", [&](const QString &c) { return QChar(1) + c + b; }},
        {"behind a nul", [&](const QString &c) { return a + QChar(0) + c; }},
        // The ";" has the value quoted.
        {"behind a quote", [&](const QString &c) { return c + QStringLiteral(";") + b; }},
        {"first of a list", [&](const QString &c) { return QStringList{c, b}; }},
        {"behind a list's comma", [&](const QString &c) { return QStringList{a, c + b}; }},
        {"behind a list's escape",
         [&](const QString &c) { return QStringList{a, QStringLiteral("\t") + c}; }},
    };
    orlix::test::ScratchDir dir;
    for (const auto &[kind, make] : kinds) {
        SCOPED_TRACE(kind);
        IniValues values, wholeCharacters;
        for (const char32_t code : codes) {
            const QString key = QStringLiteral("s/k%1").arg(quint32(code), 0, 16);
            values.insert(key, make(character(code)));
            // Half a surrogate pair has no UTF-8 form: QSettings writes U+FFFD
            // or nothing for it, and no reader of its file can have it back.
            if (code < 0xD800 || code > 0xDFFF)
                wholeCharacters.insert(key, values.value(key));
        }

        // Ours, read by us and by QSettings.
        const QByteArray ours = orlix::settings::writeIni(values);
        IniValues back;
        EXPECT_TRUE(orlix::settings::readIni(ours, back));
        EXPECT_EQ(differences(values, [&](const QString &k) { return back.value(k); }),
                  std::vector<std::string>{});
        const QString oursPath = dir.file("ours.ini");
        ASSERT_TRUE(orlix::test::writeFile(oursPath, ours));
        {
            const QSettings theirs(oursPath, QSettings::IniFormat);
            EXPECT_EQ(differences(values, [&](const QString &k) { return theirs.value(k); }),
                      std::vector<std::string>{});
        }

        // QSettings', read by us.
        const QString theirsPath = dir.file("theirs.ini");
        QFile::remove(theirsPath);
        {
            QSettings theirs(theirsPath, QSettings::IniFormat);
            for (auto it = values.cbegin(); it != values.cend(); ++it)
                theirs.setValue(it.key(), it.value());
        }
        IniValues fromTheirs;
        EXPECT_TRUE(orlix::settings::readIni(orlix::test::readFile(theirsPath), fromTheirs));
        EXPECT_EQ(differences(wholeCharacters, [&](const QString &k) { return fromTheirs.value(k); }),
                  std::vector<std::string>{});
    }
}
