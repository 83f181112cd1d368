// VBScript loops through the engine as a host runs it, parsed once per run:
// one million iterations of integer and real arithmetic with a Mod and a
// comparison; and a string built by 100,000 appends (to a variable, an
// array's element, an object's variable) beside the same loop without them,
// whose times should be of one order; objects made and freed, one by one
// and as a chain; and comparisons, searches and case
// changes by text of long texts, plain ASCII beside accented letters, whose
// times should grow with the texts' length alone; ten searches by text of a
// million letters that are not found, ASCII beside accented; and texts past
// the longest refused, whose times should not grow with what they would
// have been.
#include "platform/com/comobject.h"
#include "platform/vbscript/vbsengine.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using orlix::com::ComPtr;

class QuietSite : public orlix::com::ComObject<QuietSite, IActiveScriptSite>
{
public:
    HRESULT GetLCID(LCID *plcid) override
    {
        *plcid = 0;
        return S_OK;
    }
    HRESULT GetItemInfo(LPCOLESTR, DWORD, IUnknown **, ITypeInfo **) override { return E_INVALIDARG; }
    HRESULT GetDocVersionString(BSTR *) override { return E_NOTIMPL; }
    HRESULT OnScriptTerminate(const VARIANT *, const EXCEPINFO *) override { return S_OK; }
    HRESULT OnStateChange(SCRIPTSTATE) override { return S_OK; }
    HRESULT OnScriptError(IActiveScriptError *) override
    {
        failed = true;
        return S_OK;
    }
    HRESULT OnEnterScript() override { return S_OK; }
    HRESULT OnLeaveScript() override { return S_OK; }
    bool failed = false;
};

constexpr const char16_t *kLoop = u"Dim i, s, t\n"
                                  u"s = 0: t = 0.5\n"
                                  u"For i = 1 To 1000000\n"
                                  u"  s = s + (i * 3) Mod 7\n"
                                  u"  If s > 100000 Then s = s - 100000\n"
                                  u"  t = t * 1.0000001 + 0.25\n"
                                  u"Next\n";

// Runs a text in a fresh engine per iteration.
void runText(benchmark::State &state, const char16_t *text, std::int64_t items)
{
    orlix::vbscript::registerEngine();
    auto site = orlix::com::makeObject<QuietSite>();
    for (auto _ : state) {
        ComPtr<IActiveScript> engine;
        orlix::script::CreateScriptEngine(CLSID_VBScript, engine.put());
        auto parse = engine.as<IActiveScriptParse>();
        engine->SetScriptSite(site.get());
        parse->InitNew();
        engine->SetScriptState(SCRIPTSTATE_CONNECTED);
        parse->ParseScriptText(text, nullptr, nullptr, nullptr, 0, 0, SCRIPTTEXT_ISVISIBLE, nullptr,
                               nullptr);
        engine->Close();
    }
    if (site->failed)
        state.SkipWithError("the script failed");
    state.SetItemsProcessed(state.iterations() * items);
}

void BM_VBScriptArithmeticLoop(benchmark::State &state)
{
    runText(state, kLoop, 1000000);
}
BENCHMARK(BM_VBScriptArithmeticLoop)->Unit(benchmark::kMillisecond);

// 100,000 appends of one character, and of a number and a separator.
void BM_VBScriptAppendLoop(benchmark::State &state)
{
    runText(state,
            u"Dim i, s\ns = \"\"\nFor i = 1 To 100000\n  s = s & \"x\"\nNext\n"
            u"If Len(s) <> 100000 Then Err.Raise 5\n",
            100000);
}
BENCHMARK(BM_VBScriptAppendLoop)->Unit(benchmark::kMillisecond);

void BM_VBScriptAppendNumbersLoop(benchmark::State &state)
{
    runText(state,
            u"Dim i, s\ns = \"\"\nFor i = 1 To 100000\n  s = s & CStr(i) & \",\"\nNext\n"
            u"If Len(s) <> 588895 Then Err.Raise 5\n",
            100000);
}
BENCHMARK(BM_VBScriptAppendNumbersLoop)->Unit(benchmark::kMillisecond);

// 100,000 appends to an array's element and to an object's variable.
void BM_VBScriptAppendElementLoop(benchmark::State &state)
{
    runText(state,
            u"Dim i, a(1)\na(1) = \"\"\nFor i = 1 To 100000\n  a(1) = a(1) & \"x\"\nNext\n"
            u"If Len(a(1)) <> 100000 Then Err.Raise 5\n",
            100000);
}
BENCHMARK(BM_VBScriptAppendElementLoop)->Unit(benchmark::kMillisecond);

void BM_VBScriptAppendObjectVariableLoop(benchmark::State &state)
{
    runText(state,
            u"Class Box\n  Public v\nEnd Class\nDim i, o\nSet o = New Box\no.v = \"\"\n"
            u"For i = 1 To 100000\n  o.v = o.v & \"x\"\nNext\n"
            u"If Len(o.v) <> 100000 Then Err.Raise 5\n",
            100000);
}
BENCHMARK(BM_VBScriptAppendObjectVariableLoop)->Unit(benchmark::kMillisecond);

// The same loop, its body an assignment of the text instead of an append.
void BM_VBScriptLoopWithoutAppend(benchmark::State &state)
{
    runText(state, u"Dim i, s, t\ns = \"\"\nFor i = 1 To 100000\n  t = \"x\"\nNext\n", 100000);
}
BENCHMARK(BM_VBScriptLoopWithoutAppend)->Unit(benchmark::kMillisecond);

// 100,000 objects made and freed one by one, and a chain of 50,000 objects
// freed at once: freeing goes through the thread's outermost release.
void BM_VBScriptObjectLoop(benchmark::State &state)
{
    runText(state,
            u"Class Box\n  Public v, w\nEnd Class\nDim i, o\n"
            u"For i = 1 To 100000\n  Set o = New Box\n  o.v = i\nNext\n",
            100000);
}
BENCHMARK(BM_VBScriptObjectLoop)->Unit(benchmark::kMillisecond);

void BM_VBScriptObjectChain(benchmark::State &state)
{
    runText(state,
            u"Class Box\n  Public v, w\nEnd Class\nDim i, o, h\nSet h = Nothing\n"
            u"For i = 1 To 50000\n  Set o = New Box\n  Set o.v = h\n  Set h = o\nNext\n"
            u"Set o = Nothing\nSet h = Nothing\n",
            50000);
}
BENCHMARK(BM_VBScriptObjectChain)->Unit(benchmark::kMillisecond);

// Texts of state.range(0) letters, "x"/"X", or "é"/"É" where state.range(1)
// is 1, compared, searched and changed by text: the program raises an error
// where an answer is wrong.
std::u16string textProgram(const benchmark::State &state, const char16_t *body)
{
    const bool accented = state.range(1) != 0;
    const std::string count = std::to_string(state.range(0));
    std::u16string text = u"Dim a, b, n\nn = " + std::u16string(count.begin(), count.end()) +
                          u"\na = String(n, \"" + (accented ? u"\u00e9" : u"x") +
                          u"\")\nb = String(n, \"" + (accented ? u"\u00c9" : u"X") + u"\")\n";
    return text + body;
}

constexpr const char16_t *kStrComp = u"If StrComp(a, b, vbTextCompare) <> 0 Then Err.Raise 5\n";
constexpr const char16_t *kSearches =
    u"If InStr(1, a & \"!\", b & \"!\", vbTextCompare) <> 1 Then Err.Raise 5\n"
    u"If InStrRev(a, Left(b, 2), -1, vbTextCompare) <> n - 1 Then Err.Raise 5\n"
    u"If Len(Replace(a, Left(b, 1), \"yz\", 1, -1, vbTextCompare)) <> 2 * n Then Err.Raise 5\n"
    u"If UBound(Split(a, Left(b, 1), -1, vbTextCompare)) <> n Then Err.Raise 5\n"
    u"If UCase(a) <> b Or LCase(b) <> a Then Err.Raise 5\n";

void BM_VBScriptTextCompare(benchmark::State &state)
{
    runText(state, textProgram(state, kStrComp).c_str(), state.range(0));
}
BENCHMARK(BM_VBScriptTextCompare)
    ->ArgsProduct({{100000, 1000000}, {0, 1}})
    ->ArgNames({"letters", "accented"})
    ->Unit(benchmark::kMillisecond);

// InStr, InStrRev, Replace and Split by text, UCase and LCase.
void BM_VBScriptTextSearch(benchmark::State &state)
{
    runText(state, textProgram(state, kSearches).c_str(), state.range(0));
}
BENCHMARK(BM_VBScriptTextSearch)
    ->ArgsProduct({{100000, 1000000}, {0, 1}})
    ->ArgNames({"letters", "accented"})
    ->Unit(benchmark::kMillisecond);

// Ten InStr by text over a million letters, "x" or "é", for one that is not
// there.
void BM_VBScriptTenInStr(benchmark::State &state)
{
    const bool accented = state.range(0) != 0;
    const std::u16string text = std::u16string(u"Dim a, i\na = String(1000000, \"") +
                                (accented ? u"\u00e9" : u"x") +
                                u"\")\nFor i = 1 To 10\n"
                                u"  If InStr(1, a, \"\u00fc\", vbTextCompare) <> 0 Then Err.Raise 5\n"
                                u"Next\n";
    runText(state, text.c_str(), 10);
}
BENCHMARK(BM_VBScriptTenInStr)->Arg(0)->Arg(1)->ArgName("accented")->Unit(benchmark::kMillisecond);

// Texts past the longest (2,147,483,640 characters) from operands of a few
// hundred kilobytes: a Join whose separator makes it too long, a Replace, a
// RegExp's Replace; each is refused with "Out of string space".
constexpr const char16_t *kTooLong =
    u"Dim e(16400), s, r, wrong\nwrong = 0\nSet r = New RegExp: r.Pattern = \" \": r.Global = True\n"
    u"On Error Resume Next\n"
    u"s = Join(e, Space(131072))\nIf Err.Number <> 14 Then wrong = wrong + 1\nErr.Clear\n"
    u"s = Replace(Space(100000), \" \", Space(30000))\nIf Err.Number <> 14 Then wrong = wrong + 1\n"
    u"Err.Clear\n"
    u"s = Replace(Space(100000), \" \", Space(30000), 1, -1, vbTextCompare)\n"
    u"If Err.Number <> 14 Then wrong = wrong + 1\nErr.Clear\n"
    u"s = r.Replace(Space(100000), Space(30000))\nIf Err.Number <> 14 Then wrong = wrong + 1\n"
    u"On Error GoTo 0\nIf wrong > 0 Then Err.Raise 5\n";

void BM_VBScriptTooLongRefused(benchmark::State &state)
{
    runText(state, kTooLong, 4);
}
BENCHMARK(BM_VBScriptTooLongRefused)->Unit(benchmark::kMillisecond);

} // namespace
