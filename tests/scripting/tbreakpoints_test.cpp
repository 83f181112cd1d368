// The breakpoint list and its lines in the combined script.

#include "scripting/tbreakpoints.h"
#include "scripting/tscriptmodel.h"

#include <gtest/gtest.h>

TEST(TBreakpoints, TogglesOnePerLineAndMapsEnabledOnesToCombinedLines)
{
    TBreakpoints b;
    EXPECT_FALSE(b.GetEnabled());
    b.SetResetBreakpoint(0, 1);
    b.SetResetBreakpoint(5, 0);
    b.SetResetBreakpoint(1, 3);
    b.SetResetBreakpoint(2, 0); // section 2 is empty: no line to stop on
    b.SetResetBreakpoint(0, 1); // the same line again: removed
    EXPECT_TRUE(b.GetEnabled());
    EXPECT_EQ(b.Count(), 3);
    EXPECT_EQ(b.GetBkPtListIndex(5, 0), 0);
    EXPECT_EQ(b.GetBkPtListIndex(0, 1), -1);
    EXPECT_TRUE(b.IsLineBreakPoint(1, 3));
    // Indexes past the end answer false and -1; setting one does nothing.
    b.SetBkptEnabled(3, false);
    EXPECT_FALSE(b.GetBkEnabled(3));
    EXPECT_EQ(b.GetBkptLineIndex(3), -1);
    EXPECT_EQ(b.GetBkptScripletIndex(-1), -1);

    TScriptModel script;
    script.scriplets[1] = QStringLiteral("a\r\nb\r\nc\r\nd");
    script.scriplets[5] = QStringLiteral("x");
    script.scriplets[0] = QStringLiteral("g0\r\ng1");
    script.GetScript();
    EXPECT_EQ(b.EnabledCombinedLines(script), (std::vector<unsigned>{4, 3}));
    EXPECT_EQ(b.GetCombinedLine(2, script), -1);
    b.SetBkptEnabled(0, false);
    EXPECT_FALSE(b.GetBkEnabled(0));
    EXPECT_EQ(b.EnabledCombinedLines(script), (std::vector<unsigned>{3}));
    b.Clear();
    EXPECT_FALSE(b.GetEnabled());
    EXPECT_TRUE(b.EnabledCombinedLines(script).empty());
}
