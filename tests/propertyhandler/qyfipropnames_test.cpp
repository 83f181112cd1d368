// The canonical names are what users type in queries and what the index's
// columns are called: pinned here by their rule and by the names the search
// page offers.

#include "propertyhandler/qyfipropnames.h"

#include <QRegularExpression>
#include <QString>
#include <gtest/gtest.h>

#include <set>

namespace {

QString qs(std::u16string_view s) { return QString::fromUtf16(s.data(), qsizetype(s.size())); }

// The naming rule, written out again independently of the table.
QString byRule(QString display)
{
    display.replace("Analog/Digital Stimulation", "ADStim").replace("Fast Stack", "FS");
    display.remove(QRegularExpression(R"(\s*\([^)]*\))"));
    const QRegularExpression channel(R"((Scanning|Analog) Ch (\d))");
    if (const auto m = channel.match(display); m.hasMatch())
        display.replace(m.capturedStart(2), 1, QString::number(m.captured(2).toInt() + 1));
    QString key;
    for (const QString &word : display.split(QRegularExpression("[^A-Za-z0-9]+"), Qt::SkipEmptyParts))
        key += word.left(1).toUpper() + word.mid(1);
    return "Tavrin.Orlix." + key;
}

} // namespace

TEST(QYFIPropNames, EveryNameFollowsTheRuleAndIsUnique)
{
    std::set<QString> seen;
    for (std::size_t i = 0; i < QYFIPropCount; ++i) {
        EXPECT_EQ(qs(QYFIPropNames[i]), byRule(qs(QYFIPropDisplayNames[i])))
            << qs(QYFIPropDisplayNames[i]).toStdString();
        seen.insert(qs(QYFIPropNames[i]));
    }
    EXPECT_EQ(seen.size(), QYFIPropCount);
}

TEST(QYFIPropNames, TheSearchPageNamesAndTheKnownKeysAreInTheTable)
{
    std::set<QString> table;
    for (auto n : QYFIPropNames)
        table.insert(qs(n));
    QStringList wanted{"Tavrin.Orlix.Age",        "Tavrin.Orlix.AnimalID",   "Tavrin.Orlix.AnimalType",
                       "Tavrin.Orlix.Anesthetics", "Tavrin.Orlix.Comments",   "Tavrin.Orlix.CreatedBy",
                       "Tavrin.Orlix.CreatedOn",   "Tavrin.Orlix.Experiment", "Tavrin.Orlix.Fluorophore",
                       "Tavrin.Orlix.Subject",     "Tavrin.Orlix.FrameBitDepth",
                       "Tavrin.Orlix.ADStimEnabled", "Tavrin.Orlix.FSSectionCount",
                       "Tavrin.Orlix.ScanningCh1Name", "Tavrin.Orlix.AnalogCh8InputRange"};
    for (int t = 1; t <= 20; ++t)
        wanted << QString("Tavrin.Orlix.Tag%1").arg(t);
    for (const QString &name : wanted)
        EXPECT_TRUE(table.count(name)) << name.toStdString();
    EXPECT_EQ(qs(QYFIPropNames[0]), "Tavrin.Orlix.CreatedBy");
    EXPECT_EQ(qs(QYFIPropNames[122]), "Tavrin.Orlix.Tag20");
}
