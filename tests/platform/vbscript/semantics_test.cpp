// The language's values, operators, built-in functions, statements and
// errors, as a table of expressions and small programs.

#include "fakehost.h"

#include "platform/com/excepinfo.h"
#include "platform/vbscript/vbsparser.h"
#include "platform/vbscript/vbsvalue.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

namespace orlix::vbscript::test {
namespace {

// Turns each UTF-16 code unit into one char by a plain cast, which keeps ASCII text as it is. The
// cases and messages below are compared and printed through it.
std::string utf8(const std::u16string &s)
{
    return std::string(s.begin(), s.end());
}

// Renders a value the way the ValueCase table writes it: the type name, a space, then the text.
// For example, 1 + 1 gives "Integer 2" and 10 / 4 gives "Double 2.5".
std::u16string describe(const VARIANT &v)
{
    // Null is checked first and written alone, so "Null + 1" and "Len(Null)" both expect just
    // "Null", with no text part.
    if (v.vt == VT_NULL)
        return u"Null";
    // An array has no single text, so only its type name is given, such as "Variant()" for
    // Array(1).
    if (v.vt & VT_ARRAY)
        return typeName(v);
    return typeName(v) + u" " + toText(v);
}

// One row of the expression table: the source of one expression and the rendering it must give.
struct ValueCase
{
    const char16_t *expression;
    // An expression that fails is written as "error N", where N is the language's error number,
    // for example "error 11" for 1 / 0.
    const char16_t *expected; // "TypeName text", or "error N"
};

// Every expression is evaluated in one engine, and each result is turned into the same text form
// as its expected entry. A failure becomes "error N", a value goes through describe, and a
// mismatch names the expression.
TEST(VBScriptSemantics, ExpressionsGiveTypeAndText)
{
    // Rows are grouped by topic. Promotion shows in cases such as 32767 + 1, which no longer fits
    // an Integer and gives Long 32768. 200 * 200 likewise becomes Long 40000. Errors close the
    // table, the parse errors (numbers of 1000 and above) last.
    const ValueCase cases[] = {
        // numbers and promotion
        {u"1 + 1", u"Integer 2"},
        {u"32767 + 1", u"Long 32768"},
        {u"-32768", u"Long -32768"},
        {u"2147483647 + 1", u"Double 2147483648"},
        {u"200 * 200", u"Long 40000"},
        {u"CByte(200) + CByte(100)", u"Integer 300"},
        {u"&HFFFF", u"Integer -1"},
        {u"&H10000", u"Long 65536"},
        {u"&HFF&", u"Long 255"},
        {u"&O17", u"Integer 15"},
        {u"7 \\ 2", u"Integer 3"},
        {u"-7 \\ 2", u"Integer -3"},
        {u"6.5 \\ 2", u"Long 3"},
        {u"7 Mod -3", u"Integer 1"},
        {u"-7 Mod 3", u"Integer -1"},
        {u"10 / 4", u"Double 2.5"},
        {u"1 / 3", u"Double 0.333333333333333"},
        {u"0.1 + 0.2", u"Double 0.3"},
        {u"2 ^ 10", u"Double 1024"},
        {u"-2 ^ 2", u"Double -4"},
        {u"2 ^ -1", u"Double 0.5"},
        {u"1.5E+20", u"Double 1.5E+20"},
        {u"1E-5", u"Double 1E-05"},
        {u"123456789012345678", u"Double 1.23456789012346E+17"},
        {u"CSng(1) / 3", u"Single 0.3333333"},
        // strings, Empty, Null
        {u"\"a\" & 1", u"String a1"},
        {u"\"1\" + 1", u"Double 2"},
        {u"\"1\" + \"1\"", u"String 11"},
        {u"\"say \"\"hi\"\"\"", u"String say \"hi\""},
        {u"Empty + 1", u"Integer 1"},
        {u"Empty & \"x\"", u"String x"},
        {u"Null + 1", u"Null"},
        {u"Null & \"a\"", u"String a"},
        {u"Null = Null", u"Null"},
        {u"Len(Null)", u"Null"},
        {u"IsEmpty(neverAssigned)", u"Boolean True"},
        // logic and comparison
        {u"True + True", u"Integer -2"},
        {u"Not 0", u"Integer -1"},
        {u"Not True", u"Boolean False"},
        {u"5 And 3", u"Integer 1"},
        {u"5 Or 3", u"Integer 7"},
        {u"True Xor False", u"Boolean True"},
        {u"True Imp False", u"Boolean False"},
        {u"False Eqv False", u"Boolean True"},
        {u"False And Null", u"Boolean False"},
        {u"True Or Null", u"Boolean True"},
        {u"1 < 2", u"Boolean True"},
        {u"\"abc\" < \"abd\"", u"Boolean True"},
        {u"\"10\" > \"9\"", u"Boolean False"},
        {u"2 >= 2 And 3 <> 4", u"Boolean True"},
        {u"Nothing Is Nothing", u"Boolean True"},
        // conversions with half-even rounding
        {u"CInt(2.5)", u"Integer 2"},
        {u"CInt(3.5)", u"Integer 4"},
        {u"CInt(-2.5)", u"Integer -2"},
        {u"CLng(\"12\")", u"Long 12"},
        {u"CDbl(\" 2.25 \")", u"Double 2.25"},
        {u"CBool(\"True\")", u"Boolean True"},
        {u"CBool(0)", u"Boolean False"},
        {u"CStr(True)", u"String True"},
        {u"Round(2.5)", u"Double 2"},
        {u"Round(3.5)", u"Double 4"},
        {u"Round(-2.5)", u"Double -2"},
        {u"Round(7)", u"Integer 7"},
        {u"Int(-2.5)", u"Double -3"},
        {u"Fix(-2.5)", u"Double -2"},
        {u"Int(7)", u"Integer 7"},
        // built-in functions
        {u"Abs(-3.5)", u"Double 3.5"},
        {u"Abs(-32767)", u"Integer 32767"},
        {u"Sgn(-3)", u"Integer -1"},
        {u"Sqr(16)", u"Double 4"},
        {u"Exp(0)", u"Double 1"},
        {u"Log(1)", u"Double 0"},
        {u"Atn(0) + Sin(0) + Tan(0)", u"Double 0"},
        {u"Cos(0)", u"Double 1"},
        {u"Len(\"hello\")", u"Long 5"},
        {u"Len(123)", u"Long 3"},
        {u"Mid(\"hello\", 2, 3)", u"String ell"},
        {u"Mid(\"hello\", 4)", u"String lo"},
        {u"Mid(\"hello\", 9)", u"String "},
        {u"Left(\"hello\", 2)", u"String he"},
        {u"Right(\"hello\", 3)", u"String llo"},
        {u"Left(\"hi\", 9)", u"String hi"},
        {u"InStr(\"hello\", \"l\")", u"Long 3"},
        {u"InStr(4, \"hello\", \"l\")", u"Long 4"},
        {u"InStr(\"hello\", \"z\")", u"Long 0"},
        {u"InStr(1, \"HeLLo\", \"ll\", 1)", u"Long 3"},
        {u"InStrRev(\"hello\", \"l\")", u"Long 4"},
        {u"UCase(\"abc\") & LCase(\"DEF\")", u"String ABCdef"},
        {u"Trim(\"  a  \") & \"|\" & LTrim(\" b \") & \"|\" & RTrim(\" c \")",
         u"String a|b | c"},
        {u"Replace(\"a-b-c\", \"-\", \"+\")", u"String a+b+c"},
        {u"Replace(\"a-b-c\", \"-\", \"+\", 1, 1)", u"String a+b-c"},
        {u"Replace(\"aXbxc\", \"x\", \"\", 1, -1, 1)", u"String abc"},
        {u"Join(Split(\"a,b,c\", \",\"), \"|\")", u"String a|b|c"},
        {u"UBound(Split(\"a,b,c\", \",\"))", u"Long 2"},
        {u"UBound(Split(\"a,b,c\", \",\", 2))", u"Long 1"},
        {u"UBound(Split(\"\"))", u"Long -1"},
        {u"UBound(Array())", u"Long -1"},
        {u"LBound(Array(1, 2))", u"Long 0"},
        {u"Join(Array(1, \"x\", 2.5))", u"String 1 x 2.5"},
        {u"TypeName(Array(1))", u"String Variant()"},
        {u"IsArray(Array(1)) And Not IsArray(1)", u"Boolean True"},
        {u"Hex(255)", u"String FF"},
        {u"Hex(-1)", u"String FFFF"},
        {u"Hex(65536)", u"String 10000"},
        {u"Oct(8)", u"String 10"},
        {u"Asc(\"A\")", u"Integer 65"},
        {u"Chr(66)", u"String B"},
        {u"Asc(Chr(128))", u"Integer 128"},
        // Windows-1252 both ways, the five undefined bytes kept as their own codes.
        {u"Asc(Chr(&H81)) & Asc(Chr(&H8D)) & Asc(Chr(&H9D)) & Asc(Chr(&H9F))", u"String 129141157159"},
        {u"String(2, 128) = Chr(128) & Chr(128) And String(1, &H99) = Chr(&H99)", u"Boolean True"},
        {u"Len(Join(Array(Space(4194304), Space(4194303)), \"x\"))", u"Long 8388608"},
        {u"Len(Replace(Space(4194304), \" \", \"ab\", 1, 4194304))", u"Long 8388608"},
        // texts beyond 8 M characters: only memory bounds them
        {u"Len(Join(Array(Space(4194304), Space(4194304)), \"x\"))", u"Long 8388609"},
        {u"Len(Join(Array(Space(8388608), \"\")))", u"Long 8388609"},
        {u"Len(Replace(Space(4194305), \" \", \"ab\"))", u"Long 8388610"},
        {u"StrComp(\"a\", \"B\", 1)", u"Integer -1"},
        {u"StrComp(\"a\", \"A\")", u"Integer 1"},
        {u"StrComp(\"a\", \"a\")", u"Integer 0"},
        {u"String(3, \"xy\")", u"String xxx"},
        {u"String(2, 65)", u"String AA"},
        {u"Space(2) & \"|\"", u"String   |"},
        {u"IsNumeric(\"12.5\")", u"Boolean True"},
        {u"IsNumeric(\"x\")", u"Boolean False"},
        {u"IsNumeric(Empty)", u"Boolean True"},
        {u"IsNull(Null)", u"Boolean True"},
        {u"IsObject(Nothing)", u"Boolean True"},
        {u"VarType(\"a\")", u"Integer 8"},
        {u"VarType(Array())", u"Integer 8204"},
        {u"TypeName(1.5)", u"String Double"},
        {u"TypeName(Nothing)", u"String Nothing"},
        {u"TypeName(Empty) & TypeName(Null)", u"String EmptyNull"},
        {u"TypeName(CByte(1)) & TypeName(CSng(1))", u"String ByteSingle"},
        {u"Len(vbCrLf) + vbYesNo + vbQuestion", u"Long 38"},
        {u"vbObjectError", u"Long -2147221504"},
        {u"TypeName(Timer)", u"String Single"},
        // byte strings of odd length keep every byte when joined
        {u"LenB(ChrB(65) & ChrB(66) & ChrB(67))", u"Long 3"},
        {u"CInt(AscB(RightB(ChrB(65) & ChrB(66) & ChrB(67), 1)))", u"Integer 67"},
        {u"LenB(\"ab\" & ChrB(67)) & LenB(ChrB(67) & 12) & LenB(Null & ChrB(1))", u"String 551"},
        {u"ChrB(65) & ChrB(0) & \"b\"", u"String Ab"},
        // errors
        {u"1 / 0", u"error 11"},
        {u"0 / 0", u"error 6"},
        {u"5 \\ 0", u"error 11"},
        {u"5 Mod 0", u"error 11"},
        {u"CInt(32768)", u"error 6"},
        {u"CByte(256)", u"error 6"},
        {u"CInt(\"abc\")", u"error 13"},
        {u"\"a\" * 2", u"error 13"},
        {u"CStr(Null)", u"error 94"},
        {u"Sqr(-1)", u"error 5"},
        {u"Log(0)", u"error 5"},
        {u"Chr(300)", u"error 5"},
        {u"Mid(\"a\", 0)", u"error 5"},
        {u"Asc(\"\")", u"error 5"},
        {u"Left(\"a\", -1)", u"error 5"},
        {u"1 Is 1", u"error 424"},
        {u"UBound(1)", u"error 13"},
        {u"UBound(Array(1), 2)", u"error 9"},
        {u"Len()", u"error 450"},
        {u"CreateObject(\"Some.Thing\")", u"error 429"},
        {u"GetObject(\"x\")", u"error 429"},
        {u"NoSuchFunction(1)", u"error 13"},
        {u"(1 + 2", u"error 1006"},
        {u"1 +", u"error 1023"},
        {u"\"abc", u"error 1033"},
        {u"1 2", u"error 1025"},
        {u"1 ? 2", u"error 1032"},
    };
    // One fixture serves all rows. An expression is evaluated, not run, so "=" compares ("Null =
    // Null" gives Null) and no row assigns a variable that a later row would see. That is why
    // IsEmpty(neverAssigned) can expect True.
    EngineFixture f;
    for (const ValueCase &c : cases) {
        Variant v;
        // Zero-initialised so that, on success, ei holds nothing for clearExcepInfo to release.
        EXCEPINFO ei{};
        const HRESULT hr = f.eval(c.expression, v, &ei);
        std::u16string got;
        if (FAILED(hr)) {
            // The language's number is the low 16 bits of the failing scode. For example,
            // 0x800A000B masks to 0x000B, which is 11, so the text is "error 11".
            const long n = long(unsigned(ei.scode) & 0xFFFF);
            const std::string s = "error " + std::to_string(n);
            got = std::u16string(s.begin(), s.end());
        } else {
            got = describe(v);
        }
        // Called on success and failure alike, so whatever eval put into ei is released before the
        // next row.
        orlix::com::clearExcepInfo(ei);
        // The expression is streamed after the failure so a mismatch shows which row broke.
        EXPECT_EQ(utf8(got), utf8(c.expected)) << utf8(c.expression);
    }
}

// Round(x, n) gives what Python's round does: the nearest value, ties to even
// on the exact binary value.
// CR LF, CR and LF each end a line; a break at the end leaves an empty last line.
TEST(VBScriptSemantics, SourceLinesSplitOnEveryBreak)
{
    // Each row gives a text and the lines it must split into. Worked case: "x\n\r" is "x" ended by
    // LF, then an empty line ended by CR, then the empty last line after that break, three lines
    // in all. The empty text still gives one empty line.
    const struct
    {
        const char16_t *text;
        std::vector<std::u16string> lines;
    } cases[] = {
        {u"", {u""}},
        {u"a", {u"a"}},
        {u"a\r\nb\rc\nd", {u"a", u"b", u"c", u"d"}},
        {u"\n\r\r\n", {u"", u"", u"", u""}},
        {u"x\r", {u"x", u""}},
        {u"x\n\r", {u"x", u"", u""}},
    };
    // splitLines is compared as a whole vector, so both the count of lines and each line's text
    // must match.
    for (const auto &c : cases)
        EXPECT_EQ(splitLines(c.text), c.lines) << utf8(c.text);
}

// The expected results come from running python3's round on the same inputs, and the engine's
// Round must equal them bit for bit.
TEST(VBScriptSemantics, RoundingMatchesPython)
{
    // The pairs are a value and a digit count. They include halves such as 0.5 and 2.5, which go
    // to the even neighbour 0 and 2, and values such as 2.675 whose binary value lies just below
    // the half, so Python gives 2.67.
    const std::vector<std::pair<double, int>> cases = {
        {0.5, 0}, {1.5, 0}, {2.5, 0}, {-0.5, 0}, {-1.5, 0}, {2.675, 2}, {1.005, 2},
        {0.125, 2}, {0.375, 2}, {-0.125, 2}, {123.456789, 4}, {1e-7, 6}, {5.5e10, 0},
        {0.045, 2}, {2.5e-5, 5}, {1234.5, 0}, {1.15, 1}, {1.25, 1}, {1.35, 1}, {99.995, 2},
    };
    std::ostringstream script;
    // Seventeen significant digits make each double's text read back as the same double. With the
    // default six, 123.456789 would be written 123.457, and Python would round a different number.
    script.precision(17);
    // Builds a Python list of (x, n) tuples and prints one repr per line, in the same order as
    // cases.
    script << "for x, n in [";
    for (const auto &[x, n] : cases)
        script << "(" << x << "," << n << "),";
    script << "]: print(repr(float(round(x, n))))";
    // The script is wrapped in double quotes for the shell, which works because the text built
    // above contains none.
    const std::string cmd = "/usr/bin/python3 -c \"" + script.str() + "\"";
    FILE *p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::vector<double> expected;
    char line[128];
    // Each line holds one repr, and strtod reads it back as the double Python produced.
    while (std::fgets(line, sizeof line, p))
        expected.push_back(std::strtod(line, nullptr));
    pclose(p);
    // The count must match so that expected[i] belongs to cases[i]. If python3 cannot run, no
    // lines arrive and the test stops here, before comparing anything.
    ASSERT_EQ(expected.size(), cases.size());

    EngineFixture f;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        std::ostringstream e;
        e.precision(17);
        // The same precision as the Python script, so the engine parses exactly the literal Python
        // rounded.
        e << "Round(" << cases[i].first << ", " << cases[i].second << ")";
        const std::string es = e.str();
        Variant v;
        ASSERT_EQ(f.eval(std::u16string(es.begin(), es.end()), v), S_OK) << es;
        // Round of a Double must stay a Double; the exact value is compared next with no
        // tolerance.
        ASSERT_EQ(v.vt, VT_R8);
        EXPECT_EQ(v.dblVal, expected[i]) << es;
    }
}

TEST(VBScriptSemantics, NumberTextsUseTheDecimalSeparator)
{
    // A comma as the separator affects both how numbers are written and how number texts are read,
    // as CDbl("2,25") shows.
    setDecimalSeparator(',');
    EngineFixture f;
    // The literal in the source still uses a dot; only the output text takes the comma.
    EXPECT_EQ(f.text(u"1.5"), u"1,5");
    EXPECT_EQ(f.text(u"CDbl(\"2,25\") * 2"), u"4,5");
    // An Integer's text has no fraction, so the separator never shows there.
    EXPECT_EQ(f.text(u"1 & \"\""), u"1");
    // Zero returns to the locale's separator, which the last expectation checks as a dot. The
    // comma therefore does not outlast this test.
    setDecimalSeparator(0); // the locale's again: the host's en-US
    EXPECT_EQ(f.text(u"1.5"), u"1.5");
}

// A program to run, then an expression evaluated in the same engine, whose text must equal
// expected.
struct ProgramCase
{
    const char16_t *program;
    // Sees the program's globals, since it is evaluated in the engine that ran the program.
    const char16_t *expression; // evaluated after the program ran
    const char16_t *expected;
};

TEST(VBScriptSemantics, StatementsRun)
{
    // Worked rows: "For i = 1 To 0" leaves i at 1, because the start is assigned before the first
    // test fails. "Inc (x)" passes a copy through the parentheses, so only Call Inc(x) counts and
    // x ends at 2. ReDim Preserve m(1, 4) keeps old cells and leaves the new ones Empty, giving
    // "0;1;2;;;".
    const ProgramCase cases[] = {
        {u"s = 0\nFor i = 1 To 10: s = s + i: Next", u"s", u"55"},
        {u"s = \"\"\nFor i = 3 To 1 Step -1\n s = s & i\nNext i", u"s", u"321"},
        {u"s = \"\"\nFor i = 0 To 1 Step 0.25: s = s & i & \";\": Next", u"s", u"0;0.25;0.5;0.75;1;"},
        {u"For i = 1 To 0: Next", u"i", u"1"},
        {u"s = 0\nFor Each x In Array(1, 2, 3): s = s + x: Next", u"s", u"6"},
        {u"i = 0\nDo While i < 5\n i = i + 1\nLoop", u"i", u"5"},
        {u"i = 0\nDo\n i = i + 2\nLoop Until i >= 7", u"i", u"8"},
        {u"i = 0\nDo Until i = 3: i = i + 1: Loop", u"i", u"3"},
        {u"i = 10\nDo: i = i + 1: Loop While False", u"i", u"11"},
        {u"i = 0\nWhile i < 4\n i = i + 1\nWend", u"i", u"4"},
        {u"i = 0\nDo\n i = i + 1\n If i = 3 Then Exit Do\nLoop", u"i", u"3"},
        {u"For i = 1 To 10\n If i = 4 Then Exit For\nNext", u"i", u"4"},
        {u"x = 5\nIf x > 3 Then\n y = \"big\"\nElseIf x > 1 Then\n y = \"mid\"\nElse\n y = \"small\"\nEnd If",
         u"y", u"big"},
        {u"x = 2\nIf x > 3 Then y = \"big\" Else y = \"small\": z = 1", u"y & z", u"small1"},
        {u"If True Then a = 1: b = 2", u"a + b", u"3"},
        {u"Function Classify(n)\n Select Case n\n Case 1, 2: Classify = \"low\"\n"
         u" Case 3 To 5\n Classify = \"mid\"\n Case Is > 100: Classify = \"huge\"\n"
         u" Case Else: Classify = \"other\"\n End Select\nEnd Function",
         u"Classify(2) & Classify(4) & Classify(500) & Classify(50)", u"lowmidhugeother"},
        {u"Select Case \"b\"\nCase \"a\": r = 1\nCase \"b\": r = 2\nEnd Select", u"r", u"2"},
        {u"Sub Inc(ByRef a, ByVal b)\n a = a + 1\n b = b + 1\nEnd Sub\nx = 1: y = 1\nInc x, y",
         u"x & \",\" & y", u"2,1"},
        {u"Sub Inc(a)\n a = a + 1\nEnd Sub\nx = 1\nCall Inc(x)\nInc (x)", u"x", u"2"},
        {u"Function Fact(n)\n If n <= 1 Then\n Fact = 1\n Else\n Fact = n * Fact(n - 1)\n End If\nEnd Function",
         u"Fact(10)", u"3628800"},
        {u"Function F(n)\n F = 1\n If n > 0 Then Exit Function\n F = 2\nEnd Function", u"F(1) & F(0)", u"12"},
        {u"Function Nothing1()\nEnd Function", u"IsEmpty(Nothing1())", u"True"},
        {u"Dim a()\nReDim a(2)\na(0) = 5\nReDim Preserve a(4)\na(4) = 1", u"a(0) & UBound(a) & a(4)", u"541"},
        {u"ReDim a(2)\na(1) = 9\nReDim a(3)", u"IsEmpty(a(1)) & UBound(a)", u"True3"},
        {u"Dim m(2, 3)\nm(1, 2) = 7", u"m(1, 2) & UBound(m, 1) & UBound(m, 2)", u"723"},
        {u"ReDim m(1, 1)\nm(1, 0) = 3\nReDim Preserve m(1, 4)\nm(1, 4) = 4", u"m(1, 0) & m(1, 4)", u"34"},
        {u"ReDim m(1, 2)\nFor i = 0 To 1: For j = 0 To 2: m(i, j) = i * 10 + j: Next: Next\n"
         u"ReDim Preserve m(1, 4)\ns = \"\"\nFor i = 0 To 1: For j = 0 To 4: s = s & m(i, j) & \";\": Next: Next",
         u"s & UBound(m, 1) & UBound(m, 2)", u"0;1;2;;;10;11;12;;;14"},
        {u"ReDim m(2, 3)\nFor i = 0 To 2: For j = 0 To 3: m(i, j) = i * 10 + j: Next: Next\n"
         u"ReDim Preserve m(2, 1)\ns = \"\"\nFor i = 0 To 2: For j = 0 To 1: s = s & m(i, j) & \";\": Next: Next",
         u"s & UBound(m, 2)", u"0;1;10;11;20;21;1"},
        {u"Dim a(1)\na(0) = 1\nErase a", u"IsEmpty(a(0))", u"True"},
        {u"Const K = 5, L = \"x\"", u"K & L", u"5x"},
        {u"s = 1 + _\n    2", u"s", u"3"},
        {u"x = 1 ' a comment\nRem another\ny = 2", u"x + y", u"3"},
        {u"Dim v\nv = Array(1, Array(2, 3))", u"v(1)(0)", u"2"},
        {u"Function Twice(ByVal s)\n s = s & s\n Twice = s\nEnd Function\nt = \"ab\"\nu = Twice(t)",
         u"t & u", u"ababab"},
        {u"x = 1\nSub SetGlobal()\n x = 5\n localOnly = 3\nEnd Sub\nSetGlobal", u"x & IsEmpty(localOnly)",
         u"5True"},
        {u"On Error Resume Next\nx = 1 / 0\nn = Err.Number\nd = Err.Description\nErr.Clear",
         u"n & d & Err.Number", u"11Division by zero0"},
        {u"On Error Resume Next\nErr.Raise 1000, \"mine\", \"custom\"\nn = Err.Number & Err.Source & Err.Description",
         u"n", u"1000minecustom"},
        {u"On Error Resume Next\nErr.Raise vbObjectError + 1", u"Err.Number = vbObjectError + 1", u"True"},
        {u"Sub Bad()\n x = 1 / 0\n reached = True\nEnd Sub\nOn Error Resume Next\nBad\nafter = True",
         u"IsEmpty(reached) & after", u"TrueTrue"},
        {u"On Error Resume Next\nx = 1 / 0\nOn Error GoTo 0", u"Err.Number", u"0"},
        // A variable that Execute declares in a procedure hides the global of its
        // name there, in the executed text and in the procedure's own code.
        {u"Dim q, r\nq = \"global\"\nSub P()\n Execute \"Dim q: q = \"\"local\"\"\"\n"
         u" Execute \"q = q & \"\"!\"\"\"\n r = q & Eval(\"q\")\n q = q & \"?\"\n r = r & q\nEnd Sub\nP",
         u"r & \",\" & q", u"local!local!local!?,global"},
        {u"s = MsgBox(\"hello\", vbYesNo, \"title\")", u"s", u"1"},
        {u"s = InputBox(\"name?\", \"t\", \"dflt\")", u"s", u"dflt"},
    };
    for (const ProgramCase &c : cases) {
        // A fresh fixture per row, so no variable, procedure or Option setting carries from one
        // program into the next.
        EngineFixture f;
        EXPECT_EQ(f.run(c.program), S_OK) << utf8(c.program);
        // Only the first reported description is printed, enough to see why a program did not run
        // cleanly.
        EXPECT_TRUE(f.site->errors.empty()) << utf8(c.program) << ": "
                                            << (f.site->errors.empty() ? "" : utf8(f.site->errors[0].description));
        EXPECT_EQ(utf8(f.text(c.expression)), utf8(c.expected)) << utf8(c.program);
    }
}

// The error one program must report to the site. The line counts from 0 in the program's text.
struct ErrorCase
{
    const char16_t *program;
    long number;
    ULONG line;
    const char16_t *description;
};

// Errors reach the site with the language's number and text, the line from 0
// and that line's text; nothing after a parse error runs.
TEST(VBScriptSemantics, ErrorsReachTheSite)
{
    // Each program must report exactly one error. Numbers of 1000 and above are found while
    // parsing, the rest while running.
    const ErrorCase cases[] = {
        {u"x = 1\r\ny = x / 0", 11, 1, u"Division by zero"},
        {u"Option Explicit\nDim a\nb = 1", 500, 2, u"Variable is undefined: 'b'"},
        {u"Dim a(2)\n\na(3) = 1", 9, 2, u"Subscript out of range"},
        {u"ReDim m(1, 2)\nReDim Preserve m(2, 2)", 9, 1, u"Subscript out of range"},
        {u"ReDim m(2, 1)\nReDim Preserve m(1, 1)", 9, 1, u"Subscript out of range"},
        {u"Set x = 1", 424, 0, u"Object required"},
        {u"Const K = 1\nK = 2", 501, 1, u"Illegal assignment: 'K'"},
        {u"NoSuchSub", 13, 0, u"Type mismatch: 'NoSuchSub'"},
        {u"Err.Raise 6", 6, 0, u"Overflow"},
        {u"Function F(n)\n F = F(n + 1)\nEnd Function\nx = F(0)", 28, 1, u"Out of stack space"},
        {u"Sub S(a)\nEnd Sub\nS 1, 2", 450, 2, u"Wrong number of arguments or invalid property assignment: 'S'"},
        {u"x = 1\nIf x Then\nx = 2\n", 1014, 3, u"Expected 'End'"},
        {u"For i = 1 10\nNext", 1013, 0, u"Expected 'To'"},
        {u"x = 1\nExit Do", 1039, 1, u"Invalid 'exit' statement"},
        {u"Sub S(a, b)\nEnd Sub\nS(1, 2)", 1044, 2, u"Cannot use parentheses when calling a Sub"},
        {u"ran = 1\nx = 1 2", 1025, 1, u"Expected end of statement"},
        {u"Do\nx = 1\n", 1019, 2, u"Expected 'Loop'"},
        {u"Sub A()\nEnd Sub\nSub A()\nEnd Sub", 1041, 2, u"Name redefined"},
        {u"Dim a(n)", 1026, 0, u"Expected integer constant"},
        // classes
        {u"Class A\nPublic Default X\nEnd Class", 1056, 1,
         u"'Default' can be specified only on 'Property' or 'Function' or 'Sub'"},
        {u"Class A\nPrivate Default Function F()\nEnd Function\nEnd Class", 1057, 1,
         u"'Default' specification must also specify 'Public'"},
        {u"Class A\nPublic Default Property Let P(v)\nEnd Property\nEnd Class", 1058, 1,
         u"'Default' specification can only be on Property Get"},
        {u"Class A\nPublic Default Function F()\nEnd Function\nPublic Default Sub G()\nEnd Sub\nEnd Class",
         1052, 3, u"Cannot have multiple default property/method in a Class"},
        {u"Class A\nSub Class_Initialize(x)\nEnd Sub\nEnd Class", 1053, 1,
         u"Class initialize or terminate do not have arguments"},
        {u"Class A\nProperty Let P()\nEnd Property\nEnd Class", 1054, 1,
         u"Property set or let must have at least one argument"},
        {u"Class A\nProperty P\nEnd Property\nEnd Class", 1049, 1,
         u"Expected Let or Set or Get in property declaration"},
        {u"Class A\nPublic X\nSub X()\nEnd Sub\nEnd Class", 1041, 2, u"Name redefined"},
        {u"Class A\nFunction F()\nEnd Property\nEnd Class", 1015, 2, u"Expected 'Function'"},
        {u"Class A\nPublic X\nEnd Sub", 1047, 2, u"Expected 'Class'"},
        {u"Property Get P\nEnd Property", 1048, 0, u"Must be defined inside a Class"},
        {u"x = Me", 1037, 0, u"Invalid use of 'Me' keyword"},
        {u"Sub S\nWith x\nEnd Sub", 1029, 2, u"Expected 'With'"},
        {u"x = 1\n.y = 2", 1002, 1, u"Syntax error"},
    };
    for (const ErrorCase &c : cases) {
        EngineFixture f;
        // SCRIPT_E_REPORTED means the error was handed to the site, not only returned.
        EXPECT_EQ(f.run(c.program), SCRIPT_E_REPORTED) << utf8(c.program);
        ASSERT_EQ(f.site->errors.size(), 1u) << utf8(c.program);
        const ReportedError &e = f.site->errors[0];
        // The scode is the language's number inside 0x800A0000. For example, 9 becomes 0x800A0009.
        EXPECT_EQ(e.scode, HRESULT(0x800A0000u | unsigned(c.number))) << utf8(c.program);
        EXPECT_EQ(e.line, c.line) << utf8(c.program);
        EXPECT_EQ(utf8(e.description), utf8(c.description)) << utf8(c.program);
        // The program is split with the same rules the line number follows, so lines[c.line] is
        // the text the site should show.
        const auto lines = splitLines(c.program);
        // Guarded so a line number past the last split line skips the text check instead of
        // indexing out of range.
        if (c.line < lines.size()) {
            EXPECT_EQ(utf8(e.lineText), utf8(lines[c.line])) << utf8(c.program);
        }
        // The source text follows the same split as the table: 1025 is a compilation error, 500 a
        // runtime one.
        EXPECT_EQ(utf8(e.source), c.number >= 1000 ? "VBScript compilation error" : "VBScript runtime error");
        // Only the program that assigns ran before its parse error makes this check bite. ran
        // stays Empty because a compilation error stops the whole text before any of it runs.
        EXPECT_EQ(f.text(u"IsEmpty(ran)"), u"True") << utf8(c.program);
    }
}

TEST(VBScriptSemantics, LinesCountFromTheHostsStartAndEveryBreakStyle)
{
    // The same fixture is run again, so its site keeps every error reported so far.
    EngineFixture f;
    // CRLF, a lone CR and a lone LF each end one line.
    EXPECT_EQ(f.run(u"a = 1\r\nb = 2\rc = 3\nd = 1 / 0", 10), SCRIPT_E_REPORTED);
    ASSERT_EQ(f.site->errors.size(), 1u);
    EXPECT_EQ(f.site->errors[0].line, 13u);
    EXPECT_EQ(f.site->errors[0].lineText, u"d = 1 / 0");
}

// Nesting deeper than any thread's stack holds: its depth has no other bound.
TEST(VBScriptSemantics, DeepNestingIsAnErrorNotACrash)
{
    // Fifty thousand levels: the point is that the engine reports an error for such nesting rather
    // than crashing.
    constexpr int kDeeperThanAnyStack = 50000;
    std::u16string deep = u"x = " + std::u16string(kDeeperThanAnyStack, u'(') + u"1" +
                          std::u16string(kDeeperThanAnyStack, u')');
    EngineFixture f;
    EXPECT_EQ(f.run(deep), SCRIPT_E_REPORTED);
    ASSERT_EQ(f.site->errors.size(), 1u);
    // 0x800A001C is error 28, the "Out of stack space" of the error table.
    EXPECT_EQ(f.site->errors[0].scode, HRESULT(0x800A001C));
    // Fifty thousand unclosed If blocks. Only the reported failure is checked here, not which
    // error number it carries.
    std::u16string ifs;
    for (int i = 0; i < kDeeperThanAnyStack; ++i)
        ifs += u"If True Then\n";
    EXPECT_EQ(f.run(ifs), SCRIPT_E_REPORTED);
    // Alternating Not and unary minus nest fifty thousand unary operators around one operand.
    std::u16string nots = u"x = " ;
    for (int i = 0; i < kDeeperThanAnyStack; ++i)
        nots += u"Not -";
    EXPECT_EQ(f.run(nots + u"1"), SCRIPT_E_REPORTED);
    // Errors pile up in the one fixture's site, so the count before the next run lets the check
    // look at only its new error.
    const std::size_t reported = f.site->errors.size();
    // A Const value of one hundred thousand unary minus signs must also end in error 28, checked
    // on the last reported error.
    EXPECT_EQ(f.run(u"Const c = " + std::u16string(100000, u'-') + u"1"), SCRIPT_E_REPORTED);
    ASSERT_EQ(f.site->errors.size(), reported + 1);
    EXPECT_EQ(f.site->errors.back().scode, HRESULT(0x800A001C));
}

} // namespace
} // namespace orlix::vbscript::test
