// The engine against a host: named items and their global members, late-bound
// calls with references and puts with arguments, the script's global object,
// interruption from another thread, and the debugger's stops.

#include "fakehost.h"

#include "platform/com/enumvariant.h"
#include "platform/com/excepinfo.h"
#include "platform/com/safearray.h"
#include "platform/vbscript/vbsinterpreter.h"
#include "platform/vbscript/vbsparser.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace orlix::vbscript::test {
namespace {

using namespace std::chrono_literals;

// A 4 x 3 frame of 16-bit pixels with Pixel(x, y) get and put, Width, a
// method that changes its by-reference argument, and one that fails.
ComPtr<FakeObject> makeFrame(std::vector<short> &pixels)
{
    // Pixel (x, y) lives at index y * 4 + x and starts as ten times that index, so (1, 2) starts
    // at 90 and all twelve sum to 660; the members capture pixels by reference, so the vector must
    // outlive the frame.
    pixels.assign(12, 0);
    for (int i = 0; i < 12; ++i)
        pixels[std::size_t(i)] = short(i * 10);
    auto frame = orlix::com::makeObject<FakeObject>();
    frame->add(u"Pixel", [&pixels](WORD flags, std::vector<VARIANT *> &args, VARIANT *result,
                                   EXCEPINFO *) -> HRESULT {
        // A property put carries the new value as a third argument after x and y; a get has only
        // the two coordinates.
        const std::size_t n = (flags & DISPATCH_PROPERTYPUT) ? 3 : 2;
        if (args.size() != n)
            return DISP_E_BADPARAMCOUNT;
        Variant x, y;
        if (FAILED(VariantChangeType(&x, args[0], 0, VT_I4)) ||
            FAILED(VariantChangeType(&y, args[1], 0, VT_I4)))
            return DISP_E_TYPEMISMATCH;
        // Coordinates outside the 4 x 3 frame fail with DISP_E_BADINDEX, which the error test
        // expects to see as Err.Number 9.
        if (x.lVal < 0 || x.lVal >= 4 || y.lVal < 0 || y.lVal >= 3)
            return DISP_E_BADINDEX;
        short &px = pixels[std::size_t(y.lVal * 4 + x.lVal)];
        if (flags & DISPATCH_PROPERTYPUT) {
            Variant v;
            if (FAILED(VariantChangeType(&v, args[2], 0, VT_I2)))
                return DISP_E_TYPEMISMATCH;
            px = v.iVal;
            return S_OK;
        }
        // The get answers as a 16-bit integer, so script arithmetic on it starts from Integer.
        result->vt = VT_I2;
        result->iVal = px;
        return S_OK;
    });
    frame->add(u"Width", [](WORD, std::vector<VARIANT *> &, VARIANT *result, EXCEPINFO *) {
        result->vt = VT_I4;
        result->lVal = 4;
        return S_OK;
    });
    // Bump accepts only a by-reference VARIANT, so it fails unless the engine passes the script's
    // variable itself; it writes back the value plus one as a Long, so 41 becomes 42.
    frame->add(u"Bump", [](WORD, std::vector<VARIANT *> &args, VARIANT *, EXCEPINFO *) -> HRESULT {
        if (args.size() != 1 || args[0]->vt != (VT_BYREF | VT_VARIANT))
            return DISP_E_TYPEMISMATCH;
        Variant v;
        VariantChangeType(&v, args[0]->pvarVal, 0, VT_I4);
        // Clears the old contents before overwriting, so a string or object the variable held is
        // released.
        VariantClear(args[0]->pvarVal);
        args[0]->pvarVal->vt = VT_I4;
        args[0]->pvarVal->lVal = v.lVal + 1;
        return S_OK;
    });
    // Fail fills the EXCEPINFO and returns DISP_E_EXCEPTION; the error test expects the engine to
    // turn its scode, description and source into Err.Number, Err.Description and Err.Source.
    frame->add(u"Fail", [](WORD, std::vector<VARIANT *> &, VARIANT *, EXCEPINFO *ei) {
        ei->scode = E_INVALIDARG;
        ei->bstrDescription = SysAllocString(u"The frame refuses.");
        ei->bstrSource = SysAllocString(u"Orlix.QELFrame");
        return DISP_E_EXCEPTION;
    });
    return frame;
}

// Adds an Application item whose members are global and a QELFile item with no object; the
// members' lambdas capture this, so they reach this fixture's frame, pixels and log.
struct AppFixture : EngineFixture
{
    AppFixture()
    {
        frame = makeFrame(pixels);
        app = orlix::com::makeObject<FakeObject>();
        // Frames ignores its argument and hands out the one frame with an added reference for the
        // caller, so Frames(0) and Frames(1) are the same object.
        app->add(u"Frames", [this](WORD, std::vector<VARIANT *> &, VARIANT *result, EXCEPINFO *) {
            result->vt = VT_DISPATCH;
            result->pdispVal = frame.get();
            frame->AddRef();
            return S_OK;
        });
        // ReadFrame returns a 4 x 3 Integer array holding a copy of pixels at the time of the
        // call; later Pixel puts do not change an array already read.
        app->add(u"ReadFrame", [this](WORD, std::vector<VARIANT *> &, VARIANT *result, EXCEPINFO *) {
            SAFEARRAYBOUND b[2] = {{4, 0}, {3, 0}};
            SAFEARRAY *psa = SafeArrayCreate(VT_I2, 2, b);
            std::copy(pixels.begin(), pixels.end(), static_cast<short *>(psa->pvData));
            result->vt = VT_ARRAY | VT_I2;
            result->parray = psa;
            return S_OK;
        });
        // A 2 x 2 array of the element type the argument names, all zero.
        app->add(u"TypedArray", [](WORD, std::vector<VARIANT *> &args, VARIANT *result,
                                   EXCEPINFO *) {
            const VARIANT *a = args[0]->vt == (VT_BYREF | VT_VARIANT) ? args[0]->pvarVal : args[0];
            // The argument is a VARTYPE number; a script constant such as 02 arrives as Integer,
            // so iVal is read in that case and lVal otherwise.
            const VARTYPE vt = VARTYPE(a->vt == VT_I2 ? a->iVal : a->lVal);
            SAFEARRAYBOUND b[2] = {{2, 0}, {2, 0}};
            result->vt = VARTYPE(VT_ARRAY | vt);
            result->parray = SafeArrayCreate(vt, 2, b);
            return S_OK;
        });
        // Report converts its argument to text, booleans as words, and appends it to log, which is
        // what the tests compare.
        app->add(u"Report", [this](WORD, std::vector<VARIANT *> &args, VARIANT *, EXCEPINFO *) {
            Variant s;
            VariantChangeType(&s, args[0]->vt == (VT_BYREF | VT_VARIANT) ? args[0]->pvarVal : args[0],
                              VARIANT_ALPHABOOL, VT_BSTR);
            log.emplace_back(s.bstrVal, SysStringLen(s.bstrVal));
            return S_OK;
        });
        app->add(u"Quit", [this](WORD, std::vector<VARIANT *> &, VARIANT *, EXCEPINFO *) {
            EXCEPINFO none{};
            // Quit interrupts the base script thread with an all-zero EXCEPINFO, which ends the
            // run without an error reaching the site.
            engine->InterruptScriptThread(SCRIPTTHREADID_BASE, &none, 0);
            return S_OK;
        });
        // Application is visible with its members global; QELFile gives no object.
        addItem(u"Application", SCRIPTITEM_ISVISIBLE | SCRIPTITEM_GLOBALMEMBERS, app.get());
        // With a null object, GetItemInfo fails for QELFile, so reading a member of it raises
        // error 424 in the error test.
        addItem(u"QELFile", SCRIPTITEM_ISVISIBLE, nullptr);
    }
    std::vector<short> pixels;
    ComPtr<FakeObject> frame;
    ComPtr<FakeObject> app;
    std::vector<std::u16string> log;
};

TEST(VBScriptHost, ApplicationMembersAreGlobalAndObjectsAreLateBound)
{
    AppFixture f;
    // UBound(a, 1) is 3 and UBound(a, 2) is 2, so the loop adds all twelve pixels. Then
    // fr.Pixel(1, 2) becomes 7, and Pixel(2, 2) becomes 14 through a second path to the same
    // frame.
    EXPECT_EQ(f.run(u"a = ReadFrame(0)\n"
                    u"s = 0\n"
                    u"For y = 0 To UBound(a, 2): For x = 0 To UBound(a, 1): s = s + a(x, y): Next: Next\n"
                    u"Report s\n"
                    u"Set fr = Frames(1)\n"
                    u"fr.Pixel(1, 2) = 7\n"
                    u"Application.Frames(1).Pixel(2, 2) = fr.Pixel(1, 2) * 2\n"
                    u"Report fr.Pixel(1, 2) + Frames(0).Pixel(2, 2)\n"
                    u"Report TypeName(a) & \" \" & TypeName(fr)\n"
                    u"v = 41\n"
                    u"fr.Bump v\n"
                    u"Report v\n"
                    u"Report fr.Width * 2\n"),
              S_OK);
    // Any error the site was told of becomes a test failure naming its zero-based line and text.
    for (const ReportedError &e : f.site->errors)
        ADD_FAILURE() << e.line << ": " << std::string(e.description.begin(), e.description.end());
    // 660 is the pixel sum, 21 is 7 + 14, ReadFrame's array names itself Integer(), Bump turned 41
    // into 42, and Width * 2 is 8.
    EXPECT_EQ(f.log, (std::vector<std::u16string>{u"660", u"21", u"Integer() Object", u"42", u"8"}));
    // Index 9 is (1, 2) and index 10 is (2, 2), showing both puts reached the host's pixels.
    EXPECT_EQ(f.pixels[2 * 4 + 1], 7);
    EXPECT_EQ(f.pixels[2 * 4 + 2], 14);
}

// An element of an array the host made, of any element type, passed to a
// ByRef parameter: the procedure's changes reach the element, through a
// statement call, Call, a class's method, a copy of the array, and a call
// that ends in an error.
TEST(VBScriptHost, ByRefElementsOfTypedArraysKeepTheirChanges)
{
    // Each element type beside the name TypeName should give for an array of it.
    const struct
    {
        VARTYPE vt;
        const char16_t *typeName;
    } types[] = {{VT_I2, u"Integer()"}, {VT_I4, u"Long()"},  {VT_R4, u"Single()"},
                 {VT_R8, u"Double()"},  {VT_UI1, u"Byte()"}, {VT_BSTR, u"String()"},
                 {VT_CY, u"Currency()"}};
    // A fresh fixture per type keeps logs and variables apart.
    for (const auto &t : types) {
        AppFixture f;
        // Writes vt as two decimal digits, so VT_I2 (2) gives Const vt = 02 and VT_UI1 (17) gives
        // Const vt = 17.
        const std::u16string vt = u"Const vt = " + std::u16string(1, char16_t(u'0' + t.vt / 10)) +
                                  std::u16string(1, char16_t(u'0' + t.vt % 10)) + u"\n";
        EXPECT_EQ(f.run(vt + u"Sub Inc(n) : n = n + 1 : End Sub\n"
                             u"Sub IncThenFail(n) : n = n + 1 : Err.Raise 5 : End Sub\n"
                             u"Class K : Sub Twice(n) : n = n * 2 : End Sub : End Class\n"
                             u"a = TypedArray(vt)\n"
                             u"a(1, 1) = 5\n"
                             u"Inc a(1, 1)\n"
                             u"Call Inc(a(1, 1))\n"
                             u"b = a : b(0, 0) = 1 : Inc b(0, 0)\n"
                             u"Set k = New K : k.Twice a(1, 1)\n"
                             u"On Error Resume Next\n"
                             u"IncThenFail a(1, 1)\n"
                             u"e = Err.Number\n"
                             u"On Error GoTo 0\n"
                             u"Report TypeName(a) & \" \" & a(1, 1) & \" \" & b(0, 0) & \" \" & "
                             u"b(1, 1) & \" \" & e\n"),
                  S_OK);
        for (const ReportedError &e : f.site->errors)
            ADD_FAILURE() << t.vt << ": "
                          << std::string(e.description.begin(), e.description.end());
        // Traced, a(1, 1) goes 5, then 6 by Inc, 7 by Call, 14 by Twice and 15 by IncThenFail
        // before Err.Raise 5. b was copied while a(1, 1) was 7, and b(0, 0) goes from 1 to 2, so
        // the log reads 15 2 7 5.
        EXPECT_EQ(f.log, std::vector<std::u16string>{std::u16string(t.typeName) + u" 15 2 7 5"})
            << "element type " << t.vt;
    }
}

TEST(VBScriptHost, ObjectErrorsCarryTheirNumberAndText)
{
    AppFixture f;
    // Under On Error Resume Next each failure lands in Err and the run still returns S_OK.
    ASSERT_EQ(f.run(u"On Error Resume Next\n"
                    u"Set fr = Frames(0)\n"
                    u"fr.Fail\n"
                    u"Report Err.Number & \" \" & Err.Description & \" \" & Err.Source\n"
                    u"Err.Clear\n"
                    u"fr.NoSuchMember\n"
                    u"Report Err.Number & \" \" & Err.Description\n"
                    u"Err.Clear\n"
                    u"x = fr.Pixel(9, 9)\n"
                    u"Report Err.Number\n"
                    u"Err.Clear\n"
                    u"x = QELFile.Name\n"
                    u"Report Err.Number\n"),
              S_OK);
    // E_INVALIDARG from Fail shows as -2147024809 with the object's text and source; an unknown
    // member shows as 438 with its name, the bad pixel index as 9, and a member of the object-less
    // QELFile as 424.
    EXPECT_EQ(f.log, (std::vector<std::u16string>{
                         u"-2147024809 The frame refuses. Orlix.QELFrame",
                         u"438 Object doesn't support this property or method: 'NoSuchMember'",
                         u"9", u"424"}));
    // Without On Error, the object's text reaches the site.
    EXPECT_EQ(f.run(u"Frames(0).Fail"), SCRIPT_E_REPORTED);
    ASSERT_EQ(f.site->errors.size(), 1u);
    EXPECT_EQ(f.site->errors[0].scode, E_INVALIDARG);
    EXPECT_EQ(f.site->errors[0].description, u"The frame refuses.");
    EXPECT_EQ(f.site->errors[0].source, u"Orlix.QELFrame");
}

TEST(VBScriptHost, GlobalObjectServesProceduresAndVariables)
{
    AppFixture f;
    // Visible text with no expression result: the procedures and count become members of the
    // global object.
    ASSERT_EQ(f.parse->ParseScriptText(u"Dim count\ncount = 0\n"
                                       u"Sub Application_Btn3_Click()\n count = count + 1\n Report \"three\"\nEnd Sub\n"
                                       u"Function Twice(n)\n Twice = n * 2\nEnd Function\n"
                                       u"Sub Broken()\n x = 1 / 0\nEnd Sub\n",
                                       nullptr, nullptr, nullptr, 0, 0, SCRIPTTEXT_ISVISIBLE, nullptr,
                                       nullptr),
              S_OK);
    ComPtr<IDispatch> global;
    ASSERT_EQ(f.engine->GetScriptDispatch(nullptr, global.put()), S_OK);
    DISPID ids[5] = {};
    const char16_t *names[5] = {u"Application_Btn3_Click", u"application_btn1_click", u"TWICE",
                                u"count", u"Broken"};
    for (int i = 0; i < 5; ++i) {
        LPOLESTR n[1] = {const_cast<LPOLESTR>(names[i])};
        // Lookups ignore case, so TWICE finds Twice; application_btn1_click was never defined, so
        // only index 1 fails.
        const HRESULT hr = global->GetIDsOfNames(GUID{}, n, 1, 0x0800, &ids[i]);
        EXPECT_EQ(hr, i == 1 ? DISP_E_UNKNOWNNAME : S_OK) << i;
    }
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    // Two calls to the handler add 2 to count and report three twice.
    EXPECT_EQ(global->Invoke(ids[0], GUID{}, 0x0800, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(global->Invoke(ids[0], GUID{}, 0x0800, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(f.log, (std::vector<std::u16string>{u"three", u"three"}));
    Variant arg(std::int32_t(21)), result;
    DISPPARAMS one{&arg, nullptr, 1, 0};
    // Twice(21) returns 42 through the result VARIANT.
    EXPECT_EQ(global->Invoke(ids[2], GUID{}, 0x0800, DISPATCH_METHOD, &one, result.put(), nullptr, nullptr), S_OK);
    EXPECT_EQ(result.toInt32(), 42);
    // count is read as a property, holding 2 after the two clicks.
    EXPECT_EQ(global->Invoke(ids[3], GUID{}, 0x0800, DISPATCH_PROPERTYGET, &none, result.put(), nullptr, nullptr), S_OK);
    EXPECT_EQ(result.toInt32(), 2);
    // An error in a procedure the host calls is reported like any other.
    EXCEPINFO ei{};
    // Broken's division by zero comes back as DISP_E_EXCEPTION with the engine's scode in ei, and
    // the site is told of it as well.
    EXPECT_EQ(global->Invoke(ids[4], GUID{}, 0x0800, DISPATCH_METHOD, &none, nullptr, &ei, nullptr),
              DISP_E_EXCEPTION);
    EXPECT_EQ(ei.scode, HRESULT(0x800A000B));
    orlix::com::clearExcepInfo(ei);
    ASSERT_EQ(f.site->errors.size(), 1u);
    EXPECT_EQ(f.site->errors[0].line, 10u);
    EXPECT_EQ(f.site->errors[0].lineText, u" x = 1 / 0");
}

TEST(VBScriptHost, GlobalCodeWaitsForTheStartedState)
{
    EngineFixture f;
    // Back to uninitialized with a fresh InitNew: text parsed now is kept, but its global code
    // does not run yet.
    f.engine->SetScriptState(SCRIPTSTATE_UNINITIALIZED);
    f.parse->InitNew();
    ASSERT_EQ(f.run(u"ran = True"), S_OK);
    // Moving to started runs the held code, so ran becomes True.
    f.engine->SetScriptState(SCRIPTSTATE_STARTED);
    EXPECT_EQ(f.text(u"ran"), u"True");
    // A new run forgets the last one's names.
    f.engine->SetScriptState(SCRIPTSTATE_UNINITIALIZED);
    f.parse->InitNew();
    f.engine->SetScriptState(SCRIPTSTATE_CONNECTED);
    EXPECT_EQ(f.text(u"IsEmpty(ran)"), u"True");
}

TEST(VBScriptHost, ConsoleTriesExpressionThenStatement)
{
    EngineFixture f;
    Variant v;
    EXCEPINFO ei{};
    EXPECT_EQ(f.eval(u"1+1", v, &ei), S_OK);
    EXPECT_EQ(v.vt, VT_I2);
    EXPECT_EQ(v.iVal, 2);
    // A statement is not an expression, so parsing Dim y with SCRIPTTEXT_ISEXPRESSION fails.
    EXPECT_TRUE(FAILED(f.eval(u"Dim y", v, &ei)));
    orlix::com::clearExcepInfo(ei);
    // Without the flag the same text runs as a statement and the result VARIANT is left Empty.
    EXPECT_EQ(f.parse->ParseScriptText(u"Dim y", nullptr, nullptr, nullptr, 0, 0, 0, v.put(), &ei), S_OK);
    EXPECT_EQ(v.vt, VT_EMPTY);
    // A syntax error fails the parse and fills ei with the parser's description.
    EXPECT_TRUE(FAILED(f.parse->ParseScriptText(u"x = = 1", nullptr, nullptr, nullptr, 0, 0, 0,
                                                v.put(), &ei)));
    EXPECT_EQ(std::u16string(ei.bstrDescription), u"Expected expression");
    orlix::com::clearExcepInfo(ei);
}

// The host's interrupt ends an endless loop from another thread; On Error
// does not catch it, and with an all-zero EXCEPINFO nothing is reported.
TEST(VBScriptHost, InterruptFromAnotherThreadEndsAnEndlessLoop)
{
    // No loop ends by itself. The last one checks that an interrupt raised inside a procedure is
    // not caught by the caller's On Error Resume Next, so after is never set.
    for (const char16_t *loop : {u"On Error Resume Next\nDo\n n = n + 1\nLoop",
                                 u"While True: Wend", u"For i = 1 To 2\n i = 1\nNext",
                                 u"Sub Spin()\n Do: Loop\nEnd Sub\nOn Error Resume Next\nSpin\nafter = 1"}) {
        EngineFixture f;
        std::atomic<bool> done{false};
        HRESULT hr = E_FAIL;
        std::thread script([&] {
            hr = f.run(loop);
            done = true;
        });
        // The sleep lets the loop start; done still being false shows the run has not ended on its
        // own.
        std::this_thread::sleep_for(50ms);
        EXPECT_FALSE(done.load());
        EXCEPINFO none{};
        // An all-zero EXCEPINFO ends the run with S_OK and nothing reported to the site.
        EXPECT_EQ(f.engine->InterruptScriptThread(SCRIPTTHREADID_ALL, &none, 0), S_OK);
        script.join();
        EXPECT_EQ(hr, S_OK);
        EXPECT_TRUE(f.site->errors.empty());
        EXPECT_EQ(f.text(u"IsEmpty(after)"), u"<error>"); // still interrupted until a new run
    }
}

TEST(VBScriptHost, InterruptWithExcepInfoIsReportedAndQuitEndsTheRun)
{
    EngineFixture f;
    std::thread script([&] { f.run(u"Do: Loop"); });
    std::this_thread::sleep_for(20ms);
    EXCEPINFO ei{};
    ei.scode = E_ABORT;
    ei.bstrDescription = SysAllocString(u"Script aborted.");
    // The test frees its description right after the call, so the engine must keep its own copy
    // for the report.
    f.engine->InterruptScriptThread(SCRIPTTHREADID_ALL, &ei, 0);
    SysFreeString(ei.bstrDescription);
    script.join();
    ASSERT_EQ(f.site->errors.size(), 1u);
    EXPECT_EQ(f.site->errors[0].description, u"Script aborted.");

    AppFixture app;
    // Quit interrupts the run from inside a host call; On Error Resume Next does not continue past
    // it, so only 1 is reported and no error reaches the site.
    EXPECT_EQ(app.run(u"On Error Resume Next\nReport 1\nQuit\nReport 2"), S_OK);
    EXPECT_EQ(app.log, std::vector<std::u16string>{u"1"});
    EXPECT_TRUE(app.site->errors.empty());
}

TEST(VBScriptHost, BoxesGoThroughTheSite)
{
    EngineFixture f;
    // MsgBox will answer 6, and InputBox the typed text instead of its default.
    f.site->msgBoxAnswer = 6;
    f.site->inputAnswer = u"typed";
    ASSERT_EQ(f.run(u"r = MsgBox(\"Go on?\", vbYesNo + vbQuestion, \"Orlix\")\ns = InputBox(\"Name\")"), S_OK);
    EXPECT_EQ(f.text(u"r = vbYes"), u"True");
    EXPECT_EQ(f.text(u"s"), u"typed");
    // vbYesNo + vbQuestion is 4 + 32 = 36; the site records prompt, title and button code joined
    // by |.
    EXPECT_EQ(f.site->boxes, std::vector<std::u16string>{u"Go on?|Orlix|36"});
}

TEST(VBScriptHost, StepBudgetEndsARun)
{
    // The bound the fuzz target relies on: endless code ends as interrupted.
    for (const char16_t *text : {u"Do: Loop", u"While 1: Wend", u"Sub R()\n Do: Loop\nEnd Sub\nR"}) {
        // Parses and runs directly on an Interpreter, without the COM engine or a site.
        ParseResult pr = parseProgram(text, false);
        ASSERT_FALSE(pr.error);
        Interpreter vm;
        // After 1000 steps the run throws VbsInterrupt, whichever loop form never ends.
        vm.setStepBudget(1000);
        const Program &prog = vm.addProgram(std::move(pr.program));
        EXPECT_THROW(vm.run(prog), VbsInterrupt);
    }
}

// A collection serving _NewEnum (DISPID_NEWENUM) over its values.
class Collection : public orlix::com::ComObject<Collection, IDispatch>
{
public:
    // Holds the values its enumerator walks; no name is served, so scripts reach the object only
    // through For Each.
    explicit Collection(std::vector<Variant> values) : m_values(std::move(values)) {}
    HRESULT GetTypeInfoCount(UINT *n) override
    {
        *n = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *ids) override
    {
        ids[0] = DISPID_UNKNOWN;
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS *, VARIANT *result, EXCEPINFO *,
                   UINT *) override
    {
        // Only DISPID_NEWENUM is answered, each time with a fresh enumerator over the values,
        // returned as an IUnknown in result.
        if (id != DISPID_NEWENUM)
            return DISP_E_MEMBERNOTFOUND;
        IEnumVARIANT *en = nullptr;
        const HRESULT hr = orlix::com::createVariantEnumerator(m_values, &en);
        if (FAILED(hr))
            return hr;
        result->vt = VT_UNKNOWN;
        result->punkVal = en;
        return S_OK;
    }

private:
    std::vector<Variant> m_values;
};

TEST(VBScriptHost, ForEachWalksTheEnumeratorOfACollection)
{
    AppFixture f;
    // Two strings and the frame itself, so the loop meets both plain values and an object.
    auto items = orlix::com::makeObject<Collection>(
        std::vector<Variant>{Variant(u"a"), Variant(u"b"), Variant(static_cast<IDispatch *>(f.frame.get()))});
    // Items captures the collection by reference and adds a reference for each caller.
    f.app->add(u"Items", [&](WORD, std::vector<VARIANT *> &, VARIANT *result, EXCEPINFO *) {
        result->vt = VT_DISPATCH;
        result->pdispVal = items.get();
        items->AddRef();
        return S_OK;
    });
    // The first loop builds a;b; and then the frame's Width 4. Exit For leaves v holding b.
    // Frames(0) has no enumerator, so For Each over it raises 451.
    ASSERT_EQ(f.run(u"For Each v In Items\n"
                    u"  If IsObject(v) Then s = s & v.Width Else s = s & v & \";\"\n"
                    u"Next\n"
                    u"Report s\n"
                    u"For Each v In Items: If v = \"b\" Then Exit For\n"
                    u"Next\n"
                    u"Report v\n"
                    u"On Error Resume Next\n"
                    u"For Each v In Frames(0): Next\n"
                    u"Report Err.Number & \" \" & Err.Description\n"),
              S_OK);
    EXPECT_EQ(f.log, (std::vector<std::u16string>{u"a;b;4", u"b", u"451 Object not a collection"}));
    EXPECT_TRUE(f.site->errors.empty());
}

TEST(VBScriptHost, ScriptObjectsAreCalledBackByTheHost)
{
    AppFixture f;
    // Declared after f, so kept is destroyed first, releasing what it holds while the fixture
    // still exists.
    std::vector<ComPtr<IDispatch>> kept;
    // CallBack(obj, name[, arg]) calls a member of a script's object by name.
    f.app->add(u"CallBack", [](WORD, std::vector<VARIANT *> &args, VARIANT *result, EXCEPINFO *) -> HRESULT {
        const VARIANT *o = args[0]->vt == (VT_BYREF | VT_VARIANT) ? args[0]->pvarVal : args[0];
        const VARIANT *n = args[1]->vt == (VT_BYREF | VT_VARIANT) ? args[1]->pvarVal : args[1];
        if (o->vt != VT_DISPATCH || n->vt != VT_BSTR)
            return DISP_E_TYPEMISMATCH;
        LPOLESTR names[1] = {n->bstrVal};
        DISPID id = 0;
        if (FAILED(o->pdispVal->GetIDsOfNames(GUID{}, names, 1, 0, &id)))
            return DISP_E_MEMBERNOTFOUND;
        Variant arg(std::int32_t(21));
        // 21 is passed whenever a third argument is given, whatever that argument is, so
        // CallBack(d, "Apply", 1) gives 21 * 2 = 42.
        DISPPARAMS dp{&arg, nullptr, args.size() > 2 ? 1u : 0u, 0};
        // Asks for method or property get, so a public field such as Factor answers as well as a
        // function.
        return o->pdispVal->Invoke(id, GUID{}, 0, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &dp, result,
                                   nullptr, nullptr);
    });
    // Keep holds the script's object past the run through a ComPtr.
    f.app->add(u"Keep", [&](WORD, std::vector<VARIANT *> &args, VARIANT *, EXCEPINFO *) -> HRESULT {
        const VARIANT *o = args[0]->vt == (VT_BYREF | VT_VARIANT) ? args[0]->pvarVal : args[0];
        if (o->vt != VT_DISPATCH)
            return DISP_E_TYPEMISMATCH;
        kept.emplace_back(o->pdispVal);
        return S_OK;
    });
    ASSERT_EQ(f.run(u"Class Doubler\n"
                    u"  Public Factor\n"
                    u"  Private Secret\n"
                    u"  Public Function Apply(n)\n"
                    u"    Apply = n * Factor\n"
                    u"  End Function\n"
                    u"  Private Sub Class_Terminate()\n"
                    u"    Report \"gone \" & Factor\n"
                    u"  End Sub\n"
                    u"End Class\n"
                    u"Function Handler(n)\n"
                    u"  Handler = n + 1\n"
                    u"  Report \"handler \" & n\n"
                    u"End Function\n"
                    u"Function Broken(n)\n"
                    u"  Broken = n / 0\n"
                    u"End Function\n"
                    u"Set d = New Doubler\n"
                    u"d.Factor = 2\n"
                    u"Report CallBack(d, \"Apply\", 1)\n"
                    u"Report CallBack(d, \"Factor\")\n"
                    u"On Error Resume Next\n"
                    u"x = CallBack(d, \"Secret\")\n"
                    u"Report Err.Number\n"
                    u"On Error GoTo 0\n"
                    u"Keep d\n"
                    u"Keep GetRef(\"Handler\")\n"
                    u"Keep GetRef(\"Broken\")\n"
                    u"Keep New Doubler\n"
                    u"Set d = Nothing\n"
                    u"Report \"released\"\n"),
              S_OK);
    // Secret is private, so the call by name fails with 438; released comes with no gone line
    // because Keep still holds d.
    EXPECT_EQ(f.log, (std::vector<std::u16string>{u"42", u"2", u"438", u"released"}));
    ASSERT_EQ(kept.size(), 4u);
    // Called later from outside any run: a handler by its default member.
    Variant arg(std::int32_t(5)), r;
    DISPPARAMS dp{&arg, nullptr, 1, 0};
    // A GetRef result called through DISPID_VALUE runs Handler, so 5 + 1 = 6.
    ASSERT_EQ(kept[1]->Invoke(DISPID_VALUE, GUID{}, 0, DISPATCH_METHOD, &dp, &r, nullptr, nullptr), S_OK);
    EXPECT_EQ(r.toInt32(), 6);
    EXPECT_EQ(f.log.back(), u"handler 5");
    // Its error reaches the site as any script error does.
    EXCEPINFO ei{};
    EXPECT_EQ(kept[2]->Invoke(DISPID_VALUE, GUID{}, 0, DISPATCH_METHOD, &dp, &r, &ei, nullptr),
              DISP_E_EXCEPTION);
    EXPECT_EQ(ei.scode, HRESULT(0x800A000B));
    orlix::com::clearExcepInfo(ei);
    ASSERT_EQ(f.site->errors.size(), 1u);
    EXPECT_EQ(f.site->errors[0].description, u"Division by zero");
    EXPECT_EQ(f.site->errors[0].line, 15u);
    // The last reference goes on the host's side: Class_Terminate runs then.
    kept[0] = nullptr;
    EXPECT_EQ(f.log.back(), u"gone 2");
    // Once the engine has closed, what the host still holds fails cleanly.
    f.engine->Close();
    // After Close, calls on references the host still holds return E_UNEXPECTED.
    EXPECT_EQ(kept[1]->Invoke(DISPID_VALUE, GUID{}, 0, DISPATCH_METHOD, &dp, &r, nullptr, nullptr),
              E_UNEXPECTED);
    LPOLESTR names[1] = {const_cast<LPOLESTR>(u"Factor")};
    DISPID id = 0;
    // kept.back() is the instance from Keep New Doubler; name lookup on it fails the same way.
    EXPECT_EQ(kept.back()->GetIDsOfNames(GUID{}, names, 1, 0, &id), E_UNEXPECTED);
}

// The engine's objects give their type information as the standard dispatch
// does, null pointers included: a class instance and a RegExp name their
// type, the global object and a procedure reference have none.
TEST(VBScriptHost, ObjectsAnswerForTheirTypeAsTheStandardDispatch)
{
    AppFixture f;
    ASSERT_EQ(f.parse->ParseScriptText(u"Class IShape\nEnd Class\nSub Twice()\nEnd Sub\n"
                                       u"Dim s, r, p\nSet s = New IShape\nSet r = New RegExp\n"
                                       u"Set p = GetRef(\"Twice\")\n",
                                       nullptr, nullptr, nullptr, 0, 0, SCRIPTTEXT_ISVISIBLE,
                                       nullptr, nullptr),
              S_OK);
    ComPtr<IDispatch> global;
    ASSERT_EQ(f.engine->GetScriptDispatch(nullptr, global.put()), S_OK);
    // Reads a global variable through the global object as a property get, giving a null ComPtr
    // unless it holds an object.
    const auto variable = [&](const char16_t *name) {
        LPOLESTR n[1] = {const_cast<LPOLESTR>(name)};
        DISPID id = 0;
        EXPECT_EQ(global->GetIDsOfNames(GUID{}, n, 1, 0x0800, &id), S_OK);
        DISPPARAMS none{nullptr, nullptr, 0, 0};
        Variant v;
        EXPECT_EQ(global->Invoke(id, GUID{}, 0x0800, DISPATCH_PROPERTYGET, &none, v.put(), nullptr,
                                 nullptr),
                  S_OK);
        return v.vt == VT_DISPATCH ? ComPtr<IDispatch>(v.pdispVal) : ComPtr<IDispatch>();
    };
    const struct
    {
        const char *what;
        ComPtr<IDispatch> object;
        std::u16string typeName; // empty: no type information
    } rows[] = {
        {"global object", global, u""},
        {"class instance", variable(u"s"), u"IShape"},
        {"RegExp", variable(u"r"), u"IRegExp2"},
        {"procedure reference", variable(u"p"), u""},
    };
    for (const auto &row : rows) {
        const char *what = row.what;
        ASSERT_TRUE(row.object) << what;
        // Null out-pointers give E_INVALIDARG for every row.
        EXPECT_EQ(row.object->GetTypeInfoCount(nullptr), E_INVALIDARG) << what;
        EXPECT_EQ(row.object->GetTypeInfo(0, 0, nullptr), E_INVALIDARG) << what;
        // Starts at 7 so the test sees the count written, not left as it was.
        UINT count = 7;
        EXPECT_EQ(row.object->GetTypeInfoCount(&count), S_OK) << what;
        EXPECT_EQ(count, row.typeName.empty() ? 0u : 1u) << what;
        ComPtr<ITypeInfo> info;
        // Index 1 is out of range for all rows.
        EXPECT_EQ(row.object->GetTypeInfo(1, 0, info.put()), DISP_E_BADINDEX) << what;
        const HRESULT hr = row.object->GetTypeInfo(0, 0, info.put());
        // Rows without type information fail index 0 too and leave info null.
        if (row.typeName.empty()) {
            EXPECT_EQ(hr, DISP_E_BADINDEX) << what;
            EXPECT_FALSE(info);
            continue;
        }
        ASSERT_EQ(hr, S_OK) << what;
        BSTR name = nullptr;
        ASSERT_EQ(info->GetDocumentation(DISPID_UNKNOWN, &name, nullptr, nullptr, nullptr), S_OK);
        EXPECT_EQ(std::u16string(name, SysStringLen(name)), row.typeName);
        SysFreeString(name);
    }
}

TEST(VBScriptHost, CyclesAndObjectsLeftAtTheEndAreFreed)
{
    // Two instances holding each other, and one the globals hold when the
    // run ends: closing the engine frees them (the sanitizer build watches);
    // Class_Terminate runs for what the globals held.
    AppFixture f;
    ASSERT_EQ(f.run(u"Class Node\n"
                    u"  Public Other\n"
                    u"  Private Sub Class_Terminate()\n"
                    u"    Report \"end\"\n"
                    u"  End Sub\n"
                    u"End Class\n"
                    u"Set a = New Node\n"
                    u"Set b = New Node\n"
                    u"Set a.Other = b\n"
                    u"Set b.Other = a\n"
                    u"Set a = Nothing\n"
                    u"Set b = Nothing\n"
                    u"Set c = New Node\n"),
              S_OK);
    // Nothing terminates during the run: a and b still hold each other, and c is held by the
    // globals.
    EXPECT_TRUE(f.log.empty());
    f.engine->SetScriptState(SCRIPTSTATE_UNINITIALIZED);
    // Uninitializing gives a single end, from c; the cycle's instances add none.
    EXPECT_EQ(f.log, std::vector<std::u16string>{u"end"});
}

// ---- debugger ----

struct Recorder : IScriptDebugClient
{
    // Forwards each break to onBreak, which must be set before a break can come; its return
    // decides how the run resumes.
    std::function<ScriptResumeAction(ScriptBreakReason, ULONG)> onBreak;
    ScriptResumeAction OnBreak(ScriptBreakReason reason, ULONG line) override
    {
        return onBreak(reason, line);
    }
};

// The trailing numbers are the zero-based lines that breakpoints, stops and frames use.
const char16_t *kDebugScript = u"Function Add(a, b)\n"   // 0
                               u" Dim t\n"                // 1
                               u" t = a + b\n"            // 2
                               u" Add = t\n"              // 3
                               u"End Function\n"          // 4
                               u"x = 1\n"                 // 5
                               u"y = Add(x, 2)\n"         // 6
                               u"arr = Array(4, 5)\n"     // 7
                               u"z = y * 10\n";           // 8

TEST(VBScriptDebug, BreakpointsFramesEvaluationAndVariables)
{
    EngineFixture f;
    ComPtr<IScriptDebug> dbg = f.engine.as<IScriptDebug>();
    ASSERT_TRUE(dbg);
    Recorder rec;
    std::vector<ULONG> stops;
    rec.onBreak = [&](ScriptBreakReason reason, ULONG line) -> ScriptResumeAction {
        EXPECT_EQ(reason, ScriptBreakReason::Breakpoint);
        stops.push_back(line);
        if (line == 3) {
            std::vector<ScriptStackFrame> frames;
            dbg->GetCallStack(&frames);
            EXPECT_EQ(frames.size(), 2u);
            EXPECT_EQ(frames[0].procedure, u"Add");
            EXPECT_EQ(frames[0].line, 3u);
            EXPECT_EQ(frames[1].procedure, u"");
            EXPECT_EQ(frames[1].line, 6u);
            Variant v;
            std::u16string err;
            // Evaluate takes a frame index: frame 0 sees Add's locals, frame 1 the global x.
            EXPECT_EQ(dbg->Evaluate(0, u"t * 2", &v, &err), S_OK);
            EXPECT_EQ(v.toInt32(), 6);
            EXPECT_EQ(dbg->Evaluate(1, u"x", &v, &err), S_OK);
            EXPECT_EQ(v.toInt32(), 1);
            EXPECT_EQ(dbg->Evaluate(0, u"1 / 0", &v, &err), HRESULT(0x800A000B));
            EXPECT_EQ(err, u"Division by zero");
            // Changing a local changes what the function returns.
            EXPECT_EQ(dbg->SetVariable(0, u"t", u"a * 100", &err), S_OK);
            EXPECT_EQ(dbg->SetVariable(0, u"nosuch", u"1", &err), HRESULT(0x800A01F4));
            std::vector<ScriptVariable> vars;
            dbg->GetVariables(0, u"", &vars);
            // Four variables are listed for Add's frame, with a at index 1 and t, now 100, at
            // index 3.
            EXPECT_EQ(vars.size(), 4u);
            if (vars.size() != 4)
                return ScriptResumeAction::Continue;
            EXPECT_EQ(vars[1].name, u"a");
            EXPECT_EQ(vars[1].value, u"1");
            EXPECT_EQ(vars[3].name, u"t");
            EXPECT_EQ(vars[3].value, u"100");
        }
        if (line == 8) {
            std::vector<ScriptVariable> vars;
            // Asking for arr's children lists its two elements, each with a full name such as
            // arr(1).
            dbg->GetVariables(0, u"arr", &vars);
            EXPECT_EQ(vars.size(), 2u);
            if (vars.size() == 2) {
                EXPECT_EQ(vars[1].fullName, u"arr(1)");
                EXPECT_EQ(vars[1].value, u"5");
            }
            dbg->GetVariables(0, u"", &vars);
            bool sawArr = false;
            for (const ScriptVariable &v : vars)
                if (v.name == u"arr")
                    sawArr = v.hasChildren && v.typeName == u"Variant()";
            EXPECT_TRUE(sawArr);
        }
        return ScriptResumeAction::Continue;
    };
    dbg->SetDebugClient(&rec);
    dbg->SetBreakpoints({3, 8});
    ASSERT_EQ(f.run(kDebugScript), S_OK);
    EXPECT_EQ(stops, (std::vector<ULONG>{3, 8}));
    EXPECT_EQ(f.text(u"z"), u"1000");
}

TEST(VBScriptDebug, StepsIntoOverAndOut)
{
    struct Case
    {
        ScriptResumeAction action;
        std::vector<ULONG> expected;
    };
    const Case cases[] = {
        {ScriptResumeAction::StepInto, {5, 6, 1, 2, 3, 7, 8}},
        {ScriptResumeAction::StepOver, {5, 6, 7, 8}},
        {ScriptResumeAction::ContinueNoBreaks, {5}},
    };
    for (const Case &c : cases) {
        EngineFixture f;
        ComPtr<IScriptDebug> dbg = f.engine.as<IScriptDebug>();
        Recorder rec;
        std::vector<ULONG> stops;
        rec.onBreak = [&](ScriptBreakReason, ULONG line) -> ScriptResumeAction {
            stops.push_back(line);
            return c.action;
        };
        dbg->SetDebugClient(&rec);
        dbg->SetBreakpoints({5, 8});
        ASSERT_EQ(f.run(kDebugScript), S_OK);
        EXPECT_EQ(stops, c.expected) << int(c.action);
    }
    // Step out of the function: the next stop is back in the caller.
    EngineFixture f;
    ComPtr<IScriptDebug> dbg = f.engine.as<IScriptDebug>();
    Recorder rec;
    std::vector<ULONG> stops;
    rec.onBreak = [&](ScriptBreakReason, ULONG line) -> ScriptResumeAction {
        stops.push_back(line);
        return line == 2 ? ScriptResumeAction::StepOut : ScriptResumeAction::Continue;
    };
    dbg->SetDebugClient(&rec);
    dbg->SetBreakpoints({2});
    ASSERT_EQ(f.run(kDebugScript), S_OK);
    EXPECT_EQ(stops, (std::vector<ULONG>{2, 7}));
}

TEST(VBScriptDebug, ClassProceduresWithBlocksAndStop)
{
    const char16_t *script = u"Class Acc\n"              // 0
                             u" Public Total\n"          // 1
                             u" Public Sub Add(n)\n"     // 2
                             u"  Total = Total + n\n"    // 3
                             u" End Sub\n"               // 4
                             u"End Class\n"              // 5
                             u"Set a = New Acc\n"        // 6
                             u"With a\n"                 // 7
                             u" .Add 2\n"                // 8
                             u" Stop\n"                  // 9
                             u"End With\n"               // 10
                             u"z = a.Total\n";           // 11
    EngineFixture f;
    ComPtr<IScriptDebug> dbg = f.engine.as<IScriptDebug>();
    Recorder rec;
    std::vector<std::pair<ScriptBreakReason, ULONG>> stops;
    rec.onBreak = [&](ScriptBreakReason reason, ULONG line) -> ScriptResumeAction {
        stops.emplace_back(reason, line);
        if (line == 3) {
            std::vector<ScriptStackFrame> frames;
            dbg->GetCallStack(&frames);
            EXPECT_EQ(frames.size(), 2u);
            if (frames.size() == 2) {
                EXPECT_EQ(frames[0].procedure, u"Acc.Add");
                EXPECT_EQ(frames[1].line, 8u);
            }
            Variant v;
            std::u16string err;
            // n is 2 and Total is still Empty, so 2 * 10 + True gives 20 - 1 = 19.
            EXPECT_EQ(dbg->Evaluate(0, u"n * 10 + IsEmpty(Total)", &v, &err), S_OK);
            EXPECT_EQ(v.toInt32(), 19);
            // The object's variables show beside the locals and can be changed.
            std::vector<ScriptVariable> vars;
            dbg->GetVariables(0, u"", &vars);
            EXPECT_EQ(vars.size(), 2u);
            if (vars.size() == 2) {
                EXPECT_EQ(vars[0].name, u"n");
                EXPECT_EQ(vars[1].name, u"Total");
                EXPECT_EQ(vars[1].value, u"Empty");
            }
            // Total set to 40 here becomes 42 once the line adds n.
            EXPECT_EQ(dbg->SetVariable(0, u"Total", u"40", &err), S_OK);
        }
        return line == 8 ? ScriptResumeAction::StepInto : ScriptResumeAction::Continue;
    };
    dbg->SetDebugClient(&rec);
    dbg->SetBreakpoints({8});
    ASSERT_EQ(f.run(script), S_OK);
    using R = ScriptBreakReason;
    EXPECT_EQ(stops, (std::vector<std::pair<R, ULONG>>{{R::Breakpoint, 8}, {R::Step, 3}, {R::DebuggerStatement, 9}}));
    EXPECT_EQ(f.text(u"z"), u"42");
    // Without a debugger Stop does nothing.
    EngineFixture plain;
    EXPECT_EQ(plain.run(script), S_OK);
    // Without the debugger setting Total, it ends at just 2.
    EXPECT_EQ(plain.text(u"z"), u"2");
}

TEST(VBScriptDebug, AbortAndBreakRequestFromAnotherThread)
{
    EngineFixture f;
    ComPtr<IScriptDebug> dbg = f.engine.as<IScriptDebug>();
    Recorder rec;
    std::atomic<int> breaks{0};
    rec.onBreak = [&](ScriptBreakReason reason, ULONG line) -> ScriptResumeAction {
        EXPECT_EQ(reason, ScriptBreakReason::Interrupt);
        EXPECT_LE(line, 1u); // the next statement: Do, or the loop's body when already in it
        ++breaks;
        return ScriptResumeAction::Abort;
    };
    dbg->SetDebugClient(&rec);
    std::thread script([&] { EXPECT_EQ(f.run(u"Do\n n = n + 1\nLoop"), S_OK); });
    std::this_thread::sleep_for(20ms);
    // A debug interrupt with no EXCEPINFO asks for a break. The client answers Abort, which ends
    // the run with S_OK and no error on the site after exactly one break.
    f.engine->InterruptScriptThread(SCRIPTTHREADID_ALL, nullptr, SCRIPTINTERRUPT_DEBUG);
    script.join();
    EXPECT_EQ(breaks.load(), 1);
    EXPECT_TRUE(f.site->errors.empty());
}

} // namespace
} // namespace orlix::vbscript::test
