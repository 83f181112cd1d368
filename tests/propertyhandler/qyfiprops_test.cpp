// The table of display names and keys: its ids are fixed for ever, so they are
// recomputed here by an independent implementation of name-based UUIDs.

#include "propertyhandler/qyfiprops.h"

#include "datafile/qyfpropertyschema.h"

#include "testsupport.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <set>

using namespace orlix::test;

namespace {

QString guidText(const GUID &g)
{
    return QString::asprintf("%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", g.Data1, g.Data2,
                             g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4],
                             g.Data4[5], g.Data4[6], g.Data4[7]);
}

} // namespace

TEST(QYFIProps, FormatIdsAreTheFixedOnesAndNameBasedUuids)
{
    // The first five are given; every later one is uuid5(namespace, name).
    const char *kFixed[] = {
        "C5BF9D66-8EE8-4CC8-B341-B3AE69AE916E", "B6348F25-F3B5-4E5B-8F1D-FFE402A379B5",
        "82832874-2592-41F9-AA41-E4BE5E8D097C", "B0CDB01C-3EDB-414D-8DE3-94292435574B",
        "D186C4C0-6A31-4CD7-9AFC-88743EE90445"};
    QStringList names;
    for (std::u16string_view n : QYFIPropDisplayNames)
        names << QString::fromUtf16(n.data(), qsizetype(n.size()));
    const ProcessResult r =
        runPython("import sys, uuid\n"
                  "ns = uuid.UUID(sys.argv[1])\n"
                  "for n in sys.stdin.read().split('\\n'): print(str(uuid.uuid5(ns, n)).upper())\n",
                  {guidText(QYFIPropNamespace)}, names.join('\n').toUtf8());
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList expected = QString::fromUtf8(r.out).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(expected.size(), qsizetype(QYFIPropCount));

    std::set<GUID> distinct;
    for (std::size_t i = 0; i < QYFIPropCount; ++i) {
        const QString want = i < 5 ? QString(kFixed[i]) : expected[qsizetype(i)];
        EXPECT_EQ(guidText(QYFIPropFMTIDs[i]), want)
            << i << " " << names[qsizetype(i)].toStdString();
        distinct.insert(QYFIPropFMTIDs[i]);
    }
    EXPECT_EQ(distinct.size(), QYFIPropCount);
    EXPECT_EQ(
        std::set<std::u16string_view>(QYFIPropDisplayNames.begin(), QYFIPropDisplayNames.end())
            .size(),
        QYFIPropCount);
}

TEST(QYFIProps, FindComparesNamesExactly)
{
    struct Case
    {
        std::u16string_view name;
        int index; // -1: not found
    } cases[] = {
        {u"Created by", 0},
        {u"Analog resolution", 4},
        {u"Symmmetric Y Scan", 16},
        {u"Analog/Digital Stimulation File Name", 31},
        {u"z- Interval", 33},
        {u"Scanning Ch 3 Input Range", 53},
        {u"Analog Ch 7 Input Range", 69},
        {u"Laser Wavelength (nm)", 102},
        {u"Tag 20", 122},
        {u"created by", -1},
        {u"Created by ", -1},
        {u"Symmetric Y Scan", -1},
        {u"Scanning Ch 0 Enabled", -1},
        {u"", -1},
    };
    for (const Case &c : cases) {
        GUID fmtid = GUID_NULL;
        const bool found = FindQYFIPropKey(c.name, fmtid);
        EXPECT_EQ(found, c.index >= 0) << std::string(c.name.begin(), c.name.end());
        if (c.index >= 0) {
            EXPECT_EQ(fmtid, QYFIPropFMTIDs[std::size_t(c.index)]);
        }
    }
}

TEST(QYFIProps, SettingsAreNamedAsTheDataFileNamesThem)
{
    // The handler offers the data file's settings under their property names;
    // its other entries (the behaviour-video switch, annotations and tags) are
    // its own. A setting spelt differently from the property set fails here.
    std::set<std::size_t> own = {80};
    for (std::size_t i = 82; i <= 101; ++i)
        own.insert(i);
    for (std::size_t i = 103; i <= 122; ++i)
        own.insert(i);
    for (std::size_t i = 0; i < QYFIPropCount; ++i) {
        const std::u16string_view name = QYFIPropDisplayNames[i];
        const QYFProperty *p = FindQYFProperty(name);
        EXPECT_EQ(p != nullptr, !own.contains(i))
            << i << " " << QString::fromStdU16String(std::u16string(name)).toStdString();
    }
}
