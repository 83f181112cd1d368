// The oscilloscope's "To Matlab..." against a real octave-cli through the MATLAB link.

#include "common/matlabconnection.h"
#include "common/orlixu.h"
#include "common/widgets/promptservice.h"
#include "datafile/tanalogframegroup.h"
#include "platform/com/bstr.h"
#include "platform/com/dispatchcall.h"
#include "platform/octave/octaveserver.h"
#include "scopetest.h"
#include "tests/support/testpump.h"
#include "tests/viewer/fakematlabprovider.h"

#include <QAction>
#include <QApplication>

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>

using namespace orlix::com;
using orlix::octave::OctaveServer;

namespace orlix::test {
namespace {

// Each test talks to a live Octave started in SetUp; the FakeMatlabProvider hands that server to
// the scope.
class ScopeMatlabTest : public ScopeTest
{
protected:
    void SetUp() override
    {
        ScopeTest::SetUp();
        QString error;
        provider.server = orlix::test::StartOctave(&error);
        // If Octave cannot start, the failed assertion in SetUp ends the test before its body
        // runs.
        ASSERT_TRUE(provider.server) << error.toStdString();
    }
    std::string execute(const std::string &command)
    {
        Variant arg(BStr::fromUtf8(command).str());
        Variant result;
        const orlix::test::TestPump pump;
        // A failed call or a non-string result yields "<failed>", which matches no expected text,
        // so the comparison fails visibly.
        if (FAILED(callMethod(provider.server.get(), u"Execute", {&arg, 1}, &result)) ||
            result.vt != VT_BSTR)
            return "<failed>";
        return BStr::copyOf(result.bstrVal).toUtf8();
    }
    // What Octave holds under name: "rows cols:" and every value with "%.17g", column by column.
    std::string matrix(const std::string &name)
    {
        // A missing variable prints "none"; the tests compare against that to prove nothing was
        // sent.
        return execute("if exist ('" + name + "', 'var') m = " + name +
                       "; printf ('%d %d:', rows (m), columns (m)); printf (' %.17g', m); "
                       "else printf ('none'); end");
    }
    // The same from the document's own values.
    static std::string expected(TScope *scope)
    {
        TAnalogFrameGroup *g = scope->Document()->AnalogFrameGroup();
        const double f = scope->Document()->AnalogChFrequency();
        int K = 0;
        // K counts channels up to the first index for which GetRealAnalogChIndex returns a
        // negative value.
        while (g->GetRealAnalogChIndex(K) >= 0)
            ++K;
        std::string text = std::to_string(g->SampleCount()) + " " + std::to_string(K) + ":";
        char buf[40];
        for (int k = 0; k < K; ++k)
            for (int i = 0; i < g->SampleCount(); ++i) {
                double v = 0;
                // Sample i is read at time i / f. The channel-outer, sample-inner order gives the
                // column-by-column order that Octave prints.
                g->GetValues(g->GetRealAnalogChIndex(k), i / f, v);
                // The same "%.17g" format as the Octave side makes the two texts comparable
                // character for character.
                std::snprintf(buf, sizeof buf, " %.17g", v);
                text += buf;
            }
        return text;
    }

    // Installed before the windows open, as the main window is.
    FakeMatlabProvider provider;
};

ScopeFile withChannels(std::vector<int> channels)
{
    ScopeFile spec;
    spec.channels = std::move(channels);
    spec.samples = 1500;
    // Values that need all 17 digits: raw samples over an odd range.
    spec.sample = [](int ch, int s) {
        // The modulo and the shift spread raw values across the whole signed 16-bit range.
        return std::int16_t((s * 7919 + ch * 104729) % 65536 - 32768);
    };
    return spec;
}

// Exports a three-channel and then a one-channel file and compares Octave's matrix with the
// document's physical values.
TEST_F(ScopeMatlabTest, ChannelsArriveAsColumnsOfPhysicalValues)
{
    TScope *three = open(withChannels({1, 4, 6}));
    ASSERT_TRUE(three);
    EXPECT_TRUE(three->Command("To Matlab...")->isEnabled());
    // The scripted answers fill the workspace box first and the array box second.
    ScriptedPrompts prompts;
    prompts.answerText("base");
    prompts.answerText("scopeData");
    three->CustomItem4Click();
    EXPECT_EQ(provider.starts, 1);
    ASSERT_EQ(prompts.records().size(), 2u);
    EXPECT_EQ(prompts.records()[0].caption, QString("Matlab Workspace name"));
    EXPECT_EQ(prompts.records()[0].text, QString("Enter Workspace name"));
    EXPECT_EQ(prompts.records()[0].defaultText, QString("base"));
    EXPECT_EQ(prompts.records()[1].caption, QString("Array name"));
    EXPECT_EQ(prompts.records()[1].text, QString("Enter array name"));
    EXPECT_EQ(prompts.records()[1].defaultText, QString("analogData"));
    const std::string want = expected(three);
    // 1500 samples become 1500 rows, and three channels become three columns.
    EXPECT_EQ(want.substr(0, 7), "1500 3:");
    EXPECT_EQ(matrix("scopeData"), want);

    TScope *one = open(withChannels({2}));
    ASSERT_TRUE(one);
    ScriptedPrompts again;
    again.answerText("base");
    again.answerText("single");
    one->CustomItem4Click();
    EXPECT_EQ(matrix("single").substr(0, 7), "1500 1:");
    EXPECT_EQ(matrix("single"), expected(one));
    // No override cursor may remain after the export ends.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// Neither a cancelled name box, a failed start, too many values nor a bad sampling rate may create
// any variable in Octave.
TEST_F(ScopeMatlabTest, CancelledBoxesAndAFailedStartSendNothing)
{
    TScope *scope = open(withChannels({0, 3}));
    ASSERT_TRUE(scope);
    {
        ScriptedPrompts prompts;
        prompts.cancel(); // the workspace box
        scope->CustomItem4Click();
        prompts.answerText("base");
        prompts.cancel(); // the array box
        scope->CustomItem4Click();
        // The first click stops after one box and the second after two, giving three records;
        // starts of 0 shows the link is not started until both names are given.
        EXPECT_EQ(prompts.records().size(), 3u);
        EXPECT_EQ(provider.starts, 0);
    }
    {
        provider.startConnects = false;
        ScriptedPrompts prompts;
        prompts.answerText("base");
        prompts.answerText("notSent");
        scope->CustomItem4Click();
        EXPECT_EQ(provider.starts, 1);
        // A failed start is attempted once and shows no box of its own.
        EXPECT_EQ(prompts.records().size(), 2u) << "no box of its own";
        provider.startConnects = true;
    }
    {
        // More values than a safe array counts: the size in an error box.
        TScope::MatlabElementLimit = 2999;
        ScriptedPrompts prompts;
        prompts.answerText("base");
        prompts.answerText("tooLarge");
        scope->CustomItem4Click();
        // The static limit is restored before the assertions below, so a failed assertion cannot
        // leave it lowered for later tests.
        TScope::MatlabElementLimit = 0xFFFFFFFFu;
        ASSERT_EQ(prompts.records().size(), 3u);
        EXPECT_EQ(prompts.records()[2].type, mtError);
        EXPECT_TRUE(prompts.records()[2].text.contains("1500 x 2 values"))
            << prompts.records()[2].text.toStdString();
    }
    {
        // No sampling rate to place the samples in time: refused with a box.
        double &rate = scope->Document()->Properties().fAnalogChFrequency;
        const double kept = rate;
        for (const double bad : {0.0, -1000.0, std::numeric_limits<double>::quiet_NaN(),
                                 std::numeric_limits<double>::infinity()}) {
            SCOPED_TRACE(bad);
            rate = bad;
            ScriptedPrompts prompts;
            prompts.answerText("base");
            prompts.answerText("noRate");
            scope->CustomItem4Click();
            ASSERT_EQ(prompts.records().size(), 3u);
            EXPECT_EQ(prompts.records()[2].type, mtError);
            EXPECT_EQ(prompts.records()[2].text,
                      "The file gives no valid analog sampling frequency.");
        }
        rate = kept;
    }
    // "analogData" is the array box's default, and it was never sent either.
    EXPECT_EQ(matrix("analogData"), "none");
    EXPECT_EQ(matrix("notSent"), "none");
    EXPECT_EQ(matrix("tooLarge"), "none");
    EXPECT_EQ(matrix("noRate"), "none");
}

} // namespace
} // namespace orlix::test
