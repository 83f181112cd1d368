// The append in place (`s = s & t`) against the general way (the language's
// table runs both ways in programs_test.cpp): programs that put objects,
// default properties, functions, Eval, function references, With members,
// Null, arrays and errors in every part of an append to every kind of
// target, while the code they run changes the target, must write the same
// lines both ways.

#include "fakehost.h"

#include "platform/vbscript/vbsinterpreter.h"
#include "platform/vbscript/vbsvalue.h"

#include <gtest/gtest.h>

#include <QString>

#include <string>
#include <vector>

namespace orlix::vbscript::test {
namespace {

// Runs a text once with appends in place and once without.
struct BothWays
{
    std::vector<std::u16string> inPlace, general;
};

BothWays runBothWays(const std::u16string &source)
{
    BothWays r;
    r.inPlace = runProgram(source).lines;
    setAppendInPlace(false);
    r.general = runProgram(source).lines;
    setAppendInPlace(true);
    return r;
}

void expectSameLines(const BothWays &r, const std::string &what)
{
    ASSERT_EQ(r.inPlace.size(), r.general.size()) << what;
    for (std::size_t i = 0; i < r.general.size(); ++i)
        EXPECT_EQ(QString::fromStdU16String(r.inPlace[i]).toStdString(),
                  QString::fromStdU16String(r.general[i]).toStdString())
            << what << " line " << i + 1;
}

// What the generated programs share. Touch is the code the parts run: it
// counts its calls and, by the mode, changes every target to another text,
// a number, an object or Null, moves the index i and resizes d.
constexpr const char16_t *kShared = uR"(Option Explicit
Dim s, a(3), d(), objs(1), strs(2), arr(1), i, z, n, mode, init, calls, kobj, o, o2, wo, fr
Class K
    Public Default Property Get V()
        Touch
        V = "v"
    End Property
End Class
Class Holder
    Public v, f
    Private pv
    Public Property Get P()
        P = pv
    End Property
    Public Property Let P(x)
        pv = x
    End Property
    Public Property Get W()
        Touch
        W = "w"
    End Property
    Sub Body()
        On Error Resume Next
        With wo
            BODY_MEMBER
        End With
    End Sub
End Class
Sub Touch()
    calls = calls + 1
    Select Case mode
    Case 0
        s = "CHANGED": a(0) = "CHANGED": o.v = "CHANGED": o.P = "CHANGED"
        o2.f = "CHANGED": wo.v = "CHANGED": d(0) = "CHANGED"
    Case 1
        s = 12345: a(0) = 12345: o.v = 12345: o2.f = 12345: wo.v = 12345
    Case 2
        Set s = kobj: Set a(0) = kobj: Set o.v = kobj: Set o2.f = kobj: Set wo.v = kobj
    Case 3
        s = Null: a(0) = Null: o.v = Null: o2.f = Null: i = 2: ReDim d(4)
    Case Else
        s = "CHANGED": a(0) = "CHANGED": i = 2
    End Select
End Sub
Function Mut()
    Touch
    Mut = "m"
End Function
Function Idx()
    Touch
    Idx = 1
End Function
Sub Reset()
    calls = 0
    i = 0
    ReDim d(1)
    If mode = 4 Then
        Set s = kobj: Set a(0) = kobj: Set o.v = kobj: Set o2.f = kobj: Set wo.v = kobj
        Set d(0) = kobj: o.P = "ab"
    Else
        s = init: a(0) = init: o.v = init: o.P = init: o2.f = init: wo.v = init: d(0) = init
    End If
End Sub
Function Show(x)
    If IsObject(x) Then
        Show = "object " & TypeName(x)
    ElseIf IsArray(x) Then
        Show = "array"
    Else
        Show = TypeName(x) & " " & x
    End If
End Function
Sub Report(x)
    WriteMessage Show(x) & "|" & calls & "|" & Err.Number & "|" & i
    Err.Clear
End Sub
Sub BodyGlobal()
    On Error Resume Next
    With wo
        BODY_GLOBAL
    End With
End Sub
Sub BodyLocal()
    Dim l
    On Error Resume Next
    With wo
        BODY_LOCAL
    End With
End Sub
Sub BodyRef(x)
    On Error Resume Next
    With wo
        BODY_REF
    End With
End Sub
Set kobj = New K
Set o = New Holder
Set o2 = New Holder
Set wo = New Holder
Set objs(0) = kobj: Set objs(1) = kobj
strs(0) = "p": strs(1) = "q": strs(2) = "r"
z = 0: n = 7
Set fr = GetRef("Mut")
For mode = 0 To 4
    If mode = 3 Then init = 5 Else init = "ab"
    Reset: BodyGlobal
    Reset: BodyLocal
    Reset: BodyRef s
    Reset: BodyRef a(0)
    Reset: o2.Body
Next
)";

// The parts: plain values, code in every form, Null, an array and errors.
const std::vector<std::u16string> kParts = {
    u"\"x\"",
    u"n",
    u"strs(1)",
    u"strs(i)",
    u"UCase(strs(0))",
    u"Join(strs, \"\")",
    u"Null",
    u"a(1)",
    u"kobj",
    u"objs(0)",
    u"CStr(objs(1))",
    u"Len(kobj)",
    u"Join(objs, \"-\")",
    u"(objs(0) & \"\")",
    u"(kobj + \"\")",
    u"Mut()",
    u"Eval(\"Mut()\")",
    u"fr()",
    u"strs(Idx())",
    u".W",
    u"arr",
    u"(1 \\ z)",
    u"Err.Number",
    u"s",
    u"Array(1)",
};

// The parts beside which every part goes first and last: a plain one, Null,
// an object, a default property through a built-in function, a function, a
// function in an index and an array.
const std::vector<std::u16string> kFewParts = {u"\"x\"", u"Null",        u"objs(0)", u"Len(kobj)",
                                               u"Mut()", u"strs(Idx())", u"arr"};

// `target = target & p1 & p2 ...` for every part, every part beside each of
// the few, and the triples of four of the few, each after Reset and
// followed by its report.
std::u16string appends(const std::u16string &target, const std::u16string &reset)
{
    std::vector<std::vector<std::u16string>> lists;
    for (const auto &p : kParts) {
        lists.push_back({p});
        for (const auto &q : kFewParts) {
            lists.push_back({p, q});
            lists.push_back({q, p});
        }
    }
    const std::u16string four[] = {kFewParts[0], kFewParts[2], kFewParts[4], kFewParts[6]};
    for (const auto &p : four)
        for (const auto &q : four)
            for (const auto &r : four)
                lists.push_back({p, q, r});
    std::u16string out;
    for (const auto &list : lists) {
        out += reset + u": " + target + u" = " + target;
        for (const auto &p : list)
            out += u" & " + p;
        out += u"\n        Report " + target + u"\n        ";
    }
    return out;
}

void replace(std::u16string &text, std::u16string_view mark, const std::u16string &with)
{
    text.replace(text.find(mark), mark.size(), with);
}

TEST(VBScriptAppend, EveryPartInEveryTargetGivesWhatTheGeneralWayGives)
{
    struct Target
    {
        const char16_t *body; // where its appends go
        const char16_t *target;
        const char16_t *reset;
    };
    const Target targets[] = {
        {u"BODY_GLOBAL", u"s", u"Reset"},    {u"BODY_GLOBAL", u"a(0)", u"Reset"},
        {u"BODY_GLOBAL", u"a(i)", u"Reset"}, {u"BODY_GLOBAL", u"d(0)", u"Reset"},
        {u"BODY_GLOBAL", u"o.v", u"Reset"},  {u"BODY_GLOBAL", u"o.P", u"Reset"},
        {u"BODY_GLOBAL", u".v", u"Reset"},   {u"BODY_LOCAL", u"l", u"Reset: l = init"},
        {u"BODY_REF", u"x", u"Reset"},       {u"BODY_MEMBER", u"f", u"Reset"},
        {u"BODY_MEMBER", u"Me.f", u"Reset"},
    };
    for (const Target &t : targets) {
        std::u16string text = kShared;
        for (const char16_t *body : {u"BODY_GLOBAL", u"BODY_LOCAL", u"BODY_REF", u"BODY_MEMBER"})
            replace(text, body,
                    std::u16string_view(body) == t.body ? appends(t.target, t.reset)
                                                        : u"Err.Clear");
        const BothWays r = runBothWays(text);
        const std::string what = QString::fromStdU16String(t.target).toStdString();
        // A report for every list of parts in each of the five modes (x: twice).
        ASSERT_GT(r.general.size(), std::size_t(2000)) << what;
        EXPECT_EQ(r.general.back().find(u"error"), std::u16string::npos) << what;
        expectSameLines(r, what);
    }
}

// Programs for one rule each: a variable that Execute declares in a call
// hides the global of its name, also where it holds an object; an append
// past the bound raises its error and leaves the text as it was,
// whichever part crosses the bound.
TEST(VBScriptAppend, HiddenGlobalsAndTheLongestTextGiveWhatTheGeneralWayGives)
{
    const std::u16string hidden = uR"(Dim s, g, calls
Class K
    Public Default Property Get V()
        calls = calls + 1
        s = "CHANGED"
        V = "v"
    End Property
End Class
Sub P()
    Execute "Dim g"
    Set g = New K
    s = "ab"
    s = s & g & g
    WriteMessage s & " " & calls
    Execute "Dim s"
    s = "cd"
    s = s & "e"
    WriteMessage s
End Sub
g = "plain"
P
WriteMessage s & " " & g
)";
    const BothWays h = runBothWays(hidden);
    expectSameLines(h, "hidden");
    EXPECT_EQ(h.general, (std::vector<std::u16string>{u"abvv 2", u"cde", u"abvv plain"}));

    // Texts of 1 M characters at most (memory's bound: error 7), the bound
    // crossed by the second part.
    setMemoryBound(std::size_t(2) << 20);
    const BothWays l = runBothWays(uR"(Dim s, a(0)
On Error Resume Next
s = String(600000, "a")
s = s & String(300000, "b") & String(200000, "c")
WriteMessage Err.Number & " " & Len(s)
Err.Clear
a(0) = s
a(0) = a(0) & "d" & String(500000, "e")
WriteMessage Err.Number & " " & Len(a(0))
)");
    setMemoryBound(0);
    expectSameLines(l, "longest");
    EXPECT_EQ(l.general, (std::vector<std::u16string>{u"7 600000", u"7 600000"}));
}

} // namespace
} // namespace orlix::vbscript::test
