#include "controls/physunits.h"
#include "controls/tphysedit.h"

#include <QTest>

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(PhysUnits, ConversionFunctions)
{
    EXPECT_EQ(UnitPrefixToListBoxIndex(-3), 8);
    EXPECT_EQ(UnitPrefixToListBoxIndex(0), 9);
    EXPECT_EQ(ListBoxIndexToUnitPrefix(0), -27);
    EXPECT_EQ(ListBoxIndexToUnitPrefix(18), 27);
    EXPECT_DOUBLE_EQ(PrefixToFactor(tpMILLI), 1e-3);
    EXPECT_DOUBLE_EQ(PrefixToFactor(tpKILO), 1e3);
    EXPECT_DOUBLE_EQ(PrefixToFactor(tpUNITY), 1);
    EXPECT_DOUBLE_EQ(PrefixToFactor(tpZERO), 1);
    EXPECT_DOUBLE_EQ(PrefixToFactor(tpNONE), 1);

    const struct
    {
        double v;
        TPrefix p;
    } prefixes[] = {{0, tpZERO},
                    {1e-31, tpZERO},
                    {1e-25, tpXENNO},
                    {0.0305, tpMILLI},
                    {-0.5, tpMILLI},
                    {1, tpUNITY},
                    {999, tpUNITY},
                    {1000, tpKILO},
                    {5e26, tpYOTTA},
                    {1e30, tpXENNA},
                    {std::numeric_limits<double>::quiet_NaN(), tpZERO}};
    for (const auto &c : prefixes)
        EXPECT_EQ(GetPrefixFromValue(c.v), c.p) << c.v;

    const struct
    {
        std::int64_t t;
        double value;
        int index;
    } times[] = {{0, 0, 3},
                 {999, 999, 0},
                 {1001, 1.001, 1},
                 {1000000000, 1000, 2},
                 {1001000000, 1.001, 3},
                 {120000000000, 2, 4},
                 {7200000000000, 2, 5},
                 {-2000, -2, 1}};
    for (const auto &c : times) {
        const TimeInUnit r = AbsoluteTimeToTimePrefix(c.t);
        EXPECT_DOUBLE_EQ(r.value, c.value) << c.t;
        EXPECT_EQ(r.index, c.index) << c.t;
    }
    EXPECT_DOUBLE_EQ(ListBoxIndexToTimePrefix(2), 1e6);
    EXPECT_DOUBLE_EQ(ListBoxIndexToTimePrefix(5), 3.6e12);
    EXPECT_DOUBLE_EQ(ListBoxIndexToTimePrefix(7), 1);
    EXPECT_EQ(PhysUnitListItems("V").at(8), QString("mV"));
    EXPECT_EQ(PhysUnitListItems("V").at(7), QString::fromUtf8("\u00b5V"));
    EXPECT_EQ(PhysUnitListItems("V").size(), 19);
}

// Faults mended: a zero or non-finite factor, a time beyond 64-bit ns and a
// sample index beyond 32 bits never become garbage integers.
TEST(PhysUnits, BadFactorsAndHugeTimesAreRefused)
{
    PhysUnitScale s{0, 0, 0, false};
    EXPECT_FALSE(PhysicalValueToRaw(s, 1.0));
    s.convFactor = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(PhysicalValueToRaw(s, 1.0));
    s.convFactor = 10;
    EXPECT_EQ(PhysicalValueToRaw(s, 100.0), 32767);
    EXPECT_EQ(PhysicalValueToRaw(s, -100.0), -32768);
    EXPECT_FALSE(TypedTimeToNs(1e10, 3)); // 1e19 ns
    EXPECT_EQ(TypedTimeToNs(2.5, 2), 2500000);
    EXPECT_EQ(TimeToSampleIndexNs(std::numeric_limits<std::int64_t>::max(), 1, 0),
              std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(TimeToSampleIndexNs(-5000, 0, 0), -5000); // a step of 0 ns counts as 1
    EXPECT_EQ(SampleIndexToTimeNs(std::numeric_limits<std::int32_t>::max(),
                                  std::numeric_limits<std::int64_t>::max() / 2, 0),
              std::numeric_limits<std::int64_t>::max());
}

TPhysUnitEdit *voltEdit()
{
    auto *e = new TPhysUnitEdit;
    e->SetClip12Bits(false);
    e->SetConvFactor(10);
    e->SetPhysOffset(0);
    e->SetPrefix(0);
    e->SetPhysUnit("V");
    return e;
}

TEST(PhysUnitEdit, ShowsRawValuesWithAFittingPrefix)
{
    std::unique_ptr<TPhysUnitEdit> e(voltEdit());
    const struct
    {
        int raw;
        const char *text, *unit;
    } cases[] = {{16384, "5", "V"}, {100, "30.5", "mV"}, {0, "0", "V"}};
    for (const auto &c : cases) {
        e->Setint32Value(c.raw);
        EXPECT_EQ(e->text().trimmed(), QString(c.text)) << c.raw;
        EXPECT_EQ(e->UnitList()->currentText(), QString(c.unit)) << c.raw;
        EXPECT_EQ(e->int32Value(), c.raw);
    }
    // Typing converts at every keystroke.
    e->UnitList()->setCurrentIndex(8); // mV
    e->setText("12");
    EXPECT_EQ(e->int32Value(), 39);
    EXPECT_FALSE(e->bConvError);
    e->UnitList()->setCurrentIndex(9);
    e->setText("100");
    EXPECT_EQ(e->int32Value(), 32767);
    // Not a number: the flag, and the last value stays.
    e->setText("abc");
    EXPECT_TRUE(e->bConvError);
    EXPECT_EQ(e->int32Value(), 32767);
    // A zero factor cannot be inverted: flagged, value kept.
    e->SetConvFactor(0);
    e->setText("1");
    EXPECT_TRUE(e->bConvError);
    EXPECT_EQ(e->int32Value(), 32767);

    TPhysUnitEdit twelve;
    twelve.SetPhysUnit("V");
    twelve.Setint32Value(5000);
    EXPECT_EQ(twelve.int32Value(), 2047);
}

TEST(TimeEdit, ShowsSampleIndexesAsTimes)
{
    TTimeEdit e;
    e.SetTimePerPoint(1000000); // 1 kHz
    const struct
    {
        int n;
        const char *text, *unit;
    } cases[] = {{1000, "1000", "ms"}, {1001, "1.001", "s"}, {0, "0", "s"}};
    for (const auto &c : cases) {
        e.SetlTime(c.n);
        EXPECT_EQ(e.text(), QString(c.text)) << c.n;
        EXPECT_EQ(e.UnitList()->currentText(), QString(c.unit)) << c.n;
    }
    e.UnitList()->setCurrentIndex(2);
    e.setText("2.5");
    EXPECT_EQ(e.RealTime(), 2500000);
    EXPECT_EQ(e.lTime(), 2);
    EXPECT_EQ(e.text(), QString("2.5"));
    // A change of unit converts too: 2.5 hr.
    e.UnitList()->setCurrentIndex(5);
    EXPECT_EQ(e.lTime(), 9000000);
    // A time beyond 64-bit nanoseconds: flagged, the last value stays.
    e.setText("1e10");
    EXPECT_TRUE(e.bConvError);
    EXPECT_EQ(e.lTime(), 9000000);
    // The step per sample is at least 1 ns.
    e.SetTimePerPoint(0);
    EXPECT_EQ(e.TimePerPoint(), 1);
}

TEST(PhysEdit, SpinAddsTenOrResetsANonNumber)
{
    std::unique_ptr<TPhysUnitEdit> e(voltEdit());
    e->setText("1.5");
    e->UpClick();
    EXPECT_EQ(e->text(), QString("    11.5"));
    EXPECT_FALSE(e->bConvError);
    e->setText("x");
    e->DownClick();
    EXPECT_EQ(e->text(), QString("0"));
}

} // namespace
