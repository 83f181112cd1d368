// Texts past the longest are refused with "Out of string space" before any of
// them is built: while each statement runs, the process's peak memory grows by
// no more than a small constant and the copies of its operands that a
// built-in function works on (its argument, its argument's text). The longest text is lowered here so
// that the operands stay a few megabytes; the language's table refuses texts
// past the real longest from operands of a few hundred kilobytes
// (rules_string_space_refused), and the benchmarks time them.

#include "fakehost.h"

#include "platform/vbscript/vbscase.h"
#include "platform/vbscript/vbsinterpreter.h"
#include "platform/vbscript/vbsvalue.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <fstream>
#include <string>

namespace orlix::vbscript::test {
namespace {

constexpr std::size_t kLongest = 4000000; // characters
constexpr std::size_t kSlack = std::size_t(2) << 20;

// A field of /proc/self/status, in bytes.
std::size_t statusBytes(const std::string &field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0)
            return std::stoull(line.substr(field.size() + 1)) * 1024;
    return 0;
}

// Memory given back, and the peak set to what the process holds now.
std::size_t resetPeak()
{
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    return statusBytes("VmRSS");
}

struct Case
{
    const char *name;
    std::u16string operands; // run first, outside the measure
    std::u16string statement;
    std::size_t copied; // bytes of the operands a function is handed copies of
    // The general way (without appends in place) reads an element as a
    // copy: the bytes of the elements it copies.
    std::size_t joined = 0;
    // Only with appends in place: the general way joins two parts at a time,
    // and makes each join as the language does.
    bool inPlaceOnly = false;
};

// Each refused statement's peak memory, with appends in place and without.
TEST(VBScriptStringSpace, TextsPastTheLongestAreRefusedBeforeTheyAreBuilt)
{
    // Every result below is longer than kLongest, from operands of less.
    const Case cases[] = {
        {"& of a variable with itself", u"a = Space(2100000)", u"s = a & a", 0},
        {"+ of two variables", u"a = Space(2100000): b = String(2100000, \"b\")", u"s = a + b", 0},
        {"& of a variable with itself first in a chain of 40",
         u"a = Space(2100000)",
         u"s = a & a" + [] {
             std::u16string rest;
             for (int i = 0; i < 38; ++i)
                 rest += u" & \"x\"";
             return rest;
         }(),
         0},
        // The text before the last operand is built (4.2 MB); the last is
        // read where it is kept.
        {"& of a variable last in a chain of 40", u"a = Space(2100000)",
         [] {
             std::u16string chain = u"s = \"x\"";
             for (int i = 0; i < 37; ++i)
                 chain += u" & \"x\"";
             return chain + u" & a & a";
         }(),
         4200100},
        {"& of a variable and a literal", u"a = Space(3999999)", u"s = a & \"xy\"", 0},
        {"append in place", u"s = Space(2100000): t = Space(2100000)", u"s = s & t", 0},
        {"append of several parts", u"s = Space(2000000): t = Space(1000000)", u"s = s & t & \"x\" & t",
         0, 0, true},
        {"append to an element", u"Dim e(1): e(1) = Space(2100000): t = Space(2100000)",
         u"e(1) = e(1) & t", 0, 4200000},
        {"Join by its separator", u"Dim e(1000): t = Space(5000)", u"s = Join(e, t)", 10000},
        {"Join of its elements", u"Dim e(3): For i = 0 To 3: e(i) = Space(1000001): Next",
         u"s = Join(e, \"\")", 8000008},
        {"Replace", u"t = Space(5000)", u"s = Replace(Space(1000), \" \", t)", 10000},
        {"Replace by text", u"t = Space(5000)",
         u"s = Replace(String(1000, ChrW(233)), \"\u00c9\", t, 1, -1, vbTextCompare)", 10000},
        {"RegExp Replace", u"Set r = New RegExp: r.Pattern = \" \": r.Global = True: t = Space(5000)",
         u"s = r.Replace(Space(1000), t)", 20000},
        {"RegExp Replace with $'", u"Set r = New RegExp: r.Pattern = \"x*\": r.Global = True",
         u"s = r.Replace(Space(3000), \"$'$'\")", 6000},
        {"Escape", u"t = String(700000, ChrW(256))", u"s = Escape(t)", 2 * 1400000},
        {"Space", u"", u"s = Space(4000001)", 0},
        {"String", u"", u"s = String(4000001, \"x\")", 0},
    };
    // The comparison by text's table of every character's form is made once
    // for the process, before the measures.
    compareText(u"\u00e9", u"E");
    setLongestText(kLongest);
    for (const bool inPlace : {true, false}) {
        setAppendInPlace(inPlace);
        for (const Case &c : cases) {
            if (c.inPlaceOnly && !inPlace)
                continue;
            SCOPED_TRACE(std::string(c.name) + (inPlace ? ", appends in place" : ", the general way"));
            EngineFixture f;
            ASSERT_EQ(f.run(u"Dim a, b, s, t, r, i, n\n" + c.operands + u"\n"), S_OK);
            const std::size_t before = resetPeak();
            ASSERT_EQ(f.run(u"On Error Resume Next\n" + c.statement + u"\nn = Err.Number\n"), S_OK);
            const std::size_t peak = statusBytes("VmHWM");
            EXPECT_EQ(f.text(u"n"), u"14");
            ::testing::Test::RecordProperty(std::string(c.name) + (inPlace ? "" : ", general way"),
                                            std::to_string(peak - before));
            EXPECT_LE(peak - before, c.copied + (inPlace ? 0 : c.joined) + kSlack)
                << "peak memory grew by " << peak - before;
        }
    }
    setAppendInPlace(true);
    setLongestText(0);
}


// A join that reads its long operands where they are kept gives what a join
// of copies gives: an object's default value, taken as the two are joined,
// that changes the other operand does not change the result.
TEST(VBScriptStringSpace, JoinsOfKeptTextsGiveWhatJoinsOfCopiesGive)
{
    std::u16string chain;
    for (int i = 0; i < 38; ++i)
        chain += u" & \"1\"";
    const struct
    {
        std::u16string statement, expected; // expected with old for a's text before
    } cases[] = {
        {u"s = o & a", u"\"x\" & old"},
        {u"s = o + a", u"\"x\" & old"},
        {u"s = a & o", u"old & \"x\""},
        {u"s = o & a" + chain, u"\"x\" & old & String(38, \"1\")"},
        // The join before a takes o's value, so a is read changed.
        {u"s = \"1\"" + chain + u" & o & a", u"String(39, \"1\") & \"x\" & a"},
    };
    for (const char16_t *length : {u"10", u"70000"}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.statement.begin(), c.statement.end()) + ", " +
                         std::string(length, length + std::char_traits<char16_t>::length(length)) +
                         " characters");
            EngineFixture f;
            ASSERT_EQ(f.run(u"Class C\nPublic Default Property Get V\na = String(5, \"z\")\n"
                            u"V = \"x\"\nEnd Property\nEnd Class\nDim a, s, o, old, same\n"
                            u"Set o = New C\nold = Space(" +
                            std::u16string(length) + u")\na = Space(" + length + u")\n" +
                            c.statement + u"\nsame = (s = " + c.expected + u")\n"),
                      S_OK);
            EXPECT_EQ(f.text(u"same"), u"True");
        }
    }
}

} // namespace
} // namespace orlix::vbscript::test
