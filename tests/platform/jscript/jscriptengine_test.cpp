/*
 * Drives the JScript engine through its Active Scripting interfaces. Engine sets up one instance
 * per test: a FakeSite with a calculator registered as the global-member item "Calc". run parses
 * visible text and connects, and eval parses one expression and returns its value as text. The
 * tests cover the language, safe arrays, calls into global functions, recursion limits on threads
 * with set stack sizes, error reports, interruption, reuse after Close, and the debugger
 * interface. Tests that capture Debug output install a sink with setDebugOutput and remove it with
 * nullptr before returning.
 */
#include "fakesite.h"

#include "../com/calculator.h"
#include "platform/com/dispatchcall.h"
#include "platform/com/safearray.h"
#include "platform/com/variant.h"
#include "platform/jscript/jscript.h"
#include "platform/script/debugoutput.h"
#include "platform/script/threadstack.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <pthread.h>
#include <thread>

using namespace orlix::com;
using orlix::script::test::FakeSite;

namespace {

// The constructor's order matters: the site is set before InitNew, and the named item is added
// only after both.
struct Engine
{
    ComPtr<IActiveScript> script;
    ComPtr<IActiveScriptParse> parse;
    ComPtr<FakeSite> site = makeObject<FakeSite>();

    Engine()
    {
        // Called for every Engine, so CreateScriptEngine can resolve CLSID_JScript in each test.
        orlix::jscript::registerEngine();
        EXPECT_EQ(orlix::script::CreateScriptEngine(CLSID_JScript, script.put()), S_OK);
        parse = script.as<IActiveScriptParse>();
        // detach hands out the calculator as a raw pointer, which is cast to IDispatch and then
        // stored as IUnknown in the site's item table.
        site->items[u"Calc"] =
            ComPtr<IUnknown>(static_cast<IDispatch *>(makeObject<test::Calculator>().detach()));
        site->items[u"Calc"]->Release(); // the map holds the one reference
        EXPECT_EQ(script->SetScriptSite(site.get()), S_OK);
        EXPECT_EQ(parse->InitNew(), S_OK);
        EXPECT_EQ(script->AddNamedItem(u"Calc", SCRIPTITEM_ISVISIBLE | SCRIPTITEM_GLOBALMEMBERS),
                  S_OK);
    }
    // Close runs only when creation produced a script.
    ~Engine()
    {
        if (script)
            script->Close();
    }
    // Connecting after each parse is what runs the text's global code, because visible text parsed
    // earlier waits for the connected state. On a parse error the state is left as it was and the
    // parse's HRESULT is returned.
    HRESULT run(std::u16string_view code, ULONG firstLine = 0)
    {
        const std::u16string text(code);
        HRESULT hr = parse->ParseScriptText(text.c_str(), nullptr, nullptr, nullptr, 0, firstLine,
                                            SCRIPTTEXT_ISVISIBLE, nullptr, nullptr);
        if (SUCCEEDED(hr))
            hr = script->SetScriptState(SCRIPTSTATE_CONNECTED);
        return hr;
    }
    // The value of an expression as text, or "error: <description>".
    std::u16string eval(std::u16string_view code)
    {
        // The copy gives ParseScriptText a null-terminated string, which a string_view need not
        // be.
        const std::u16string text(code);
        Variant result;
        EXCEPINFO ei{};
        const HRESULT hr = parse->ParseScriptText(text.c_str(), nullptr, nullptr, nullptr, 0, 0,
                                                  SCRIPTTEXT_ISEXPRESSION, &result, &ei);
        // The description is read before clearExcepInfo frees the EXCEPINFO strings. The text is
        // only used when the parse failed.
        const std::u16string description = BStr::copyOf(ei.bstrDescription).str();
        clearExcepInfo(ei);
        if (FAILED(hr))
            return u"error: " + description;
        // Statements with no value, such as "var y = 3", produce an empty result.
        if (result.isEmpty())
            return u"(empty)";
        return result.toString().value_or(u"?");
    }
};

// All cases share one engine, so a name declared in one case remains defined for the cases after
// it.
TEST(JScriptEngine, EvaluatesTheLanguage)
{
    Engine e;
    const struct
    {
        const char16_t *code;
        const char16_t *expected;
    } cases[] = {
        {u"1 + 2 * 3", u"7"},
        {u"7 / 2", u"3.5"},
        {u"'ab' + 'cd'.toUpperCase() + 'xyz'.length", u"abCD3"},
        {u"[3, 1, 2].sort().join('-')", u"1-2-3"},
        {u"function fib(n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); } fib(20)", u"6765"},
        {u"try { throw new Error('boom'); } catch (e) { 'caught ' + e.message }", u"caught boom"},
        {u"var s = 0; for (var i = 1; i <= 100; i++) s += i; s", u"5050"},
        {u"var y = 3", u"(empty)"},
        // The host object's members: properties, methods, indexed properties.
        {u"Calc.Add(2, 3)", u"5"},
        {u"Calc.Name", u"calc"},
        {u"Calc.Name = 'x'; Calc.Name", u"x"},
        {u"Calc.Item(4)", u"40"},
        {u"Calc.Child.Add(1, 1)", u"2"},
        // SCRIPTITEM_GLOBALMEMBERS: the members are global names.
        {u"Add(10, 5)", u"15"},
        {u"typeof NoSuchName", u"undefined"},
        // Failures of host calls are catchable script errors with the member's text.
        {u"try { Calc.Fail('bad input') } catch (e) { e.message }", u"bad input"},
        {u"try { new ActiveXObject('Scripting.FileSystemObject') } catch (e) { e.number }",
         u"-2146827859"},
        {u"try { GetObject('x') } catch (e) { e.number & 0xFFFF }", u"429"},
        {u"var en = new Enumerator([4, 5, 6]); var t = 0; for (; !en.atEnd(); en.moveNext()) t += "
         u"en.item(); t",
         u"15"},
        {u"undefinedName + 1", u"error: undefinedName is not defined"},
        // The engine's name and version, as scripts test them.
        {u"ScriptEngine() + ' ' + ScriptEngineMajorVersion() + '.' + ScriptEngineMinorVersion() +"
         u" '.' + ScriptEngineBuildVersion()",
         u"JScript 5.8.16384"},
        {u"typeof ScriptEngineBuildVersion()", u"number"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(e.eval(c.code), c.expected) << std::string(BStr(c.code).toUtf8());
}

// Each element holds i * 10 + j. toArray lists the first index fastest, giving 10,20,30 for j = 0
// and then 11,21,31. getItem(3, 1) returns 31.
TEST(JScriptEngine, ReadsSafeArraysThroughVBArray)
{
    Engine e;
    SafeArray sa(VT_VARIANT, {{3, 1}, {2, 0}}); // 3 x 2, the first dimension from 1
    for (LONG i = 1; i <= 3; ++i) {
        for (LONG j = 0; j <= 1; ++j) {
            LONG idx[] = {i, j};
            Variant v(std::int32_t(i * 10 + j));
            ASSERT_EQ(SafeArrayPutElement(sa.get(), idx, &v), S_OK);
        }
    }
    ComPtr<IDispatch> global;
    ASSERT_EQ(e.run(u"function take(a) { var v = new VBArray(a);"
                    u" return [v.dimensions(), v.lbound(1), v.ubound(1), v.ubound(2),"
                    u" v.getItem(3, 1), v.toArray().join(',')].join(' '); }"),
              S_OK);
    ASSERT_EQ(e.script->GetScriptDispatch(nullptr, global.put()), S_OK);
    Variant args[1];
    args[0].vt = VT_ARRAY | VT_VARIANT;
    // detach moves the array out of sa into the argument, so only the argument refers to it from
    // here on.
    args[0].parray = sa.detach();
    Variant result;
    ASSERT_EQ(callMethod(global.get(), u"take", args, &result), S_OK)
        << (e.site->errors.empty() ? "" : BStr(e.site->errors[0].description).toUtf8());
    EXPECT_EQ(result.toString().value_or(u""), u"2 1 3 1 31 10,20,30,11,21,31");
    // A plain script array is not a safe array, so VBArray throws.
    EXPECT_EQ(e.eval(u"try { new VBArray([1]) } catch (e) { e.message }"), u"VBArray expected");
}

// A safe array handed to a script is of the type "unknown", as scripts test
// before they make a VBArray of it; the VBArray and everything else keep
// their types, the array goes back to automation members as it came, and
// the text keeps its lines.
TEST(JScriptEngine, TypeofASafeArrayHandedOverIsUnknown)
{
    // The elements are 1.5, 2.5 and 3.5, which add up to the 7.5 that Sum(a) is expected to
    // return.
    Engine e;
    SafeArray sa(VT_R8, {{3, 0}});
    for (LONG i = 0; i < 3; ++i) {
        const double v = 1.5 + i;
        ASSERT_EQ(SafeArrayPutElement(sa.get(), &i, const_cast<double *>(&v)), S_OK);
    }
    // typeof is applied through parentheses, comments, an object property, an array element and a
    // line break. The bare "typeof a" line follows "t = 1" with no semicolon between them.
    // lineOf's throw is on the thirteenth line once the newline after the line comment is counted,
    // so the expected lineNumber of 13 counts from 1, whereas site errors count from 0.
    ASSERT_EQ(e.run(u"var kept;\n"
                    u"function kinds(a) { kept = a; var v = new VBArray(a), o = {a: a}, t = 1\n"
                    u"typeof a\n"
                    u"return [typeof a, typeof ( /* ( */ a // )\n), typeof o.a, typeof [a][0], typeof(typeof a),\n"
                    u" typeof v, typeof v.toArray(), typeof undeclaredName, typeof kinds,\n"
                    u" typeof null, typeof 1, typeof 'x', typeof\n"
                    u" a, typeof a == 'unknown' ? 'tested' : 'missed', a == kept,\n"
                    u" Sum(a), new VBArray(a).toArray().length, (function () {\n"
                    u" if (typeof a == 'unknown') a = new VBArray(a).toArray(); return a.join(); })()\n"
                    u"].join(' '); }\n"
                    u"function lineOf() { try { typeof\n kept; throw new Error('x'); }"
                    u" catch (x) { return x.lineNumber; } }"),
              S_OK);
    ComPtr<IDispatch> global;
    ASSERT_EQ(e.script->GetScriptDispatch(nullptr, global.put()), S_OK);
    Variant args[1];
    args[0].vt = VT_ARRAY | VT_R8;
    args[0].parray = sa.detach();
    Variant result;
    ASSERT_EQ(callMethod(global.get(), u"kinds", args, &result), S_OK)
        << (e.site->errors.empty() ? "" : BStr(e.site->errors[0].description).toUtf8());
    EXPECT_EQ(result.toString().value_or(u""),
              u"unknown unknown unknown unknown string object object undefined function object "
              u"number string unknown tested true 7.5 3 1.5,2.5,3.5");
    // kept still holds the array after kinds returns, and it is still of type unknown.
    EXPECT_EQ(e.eval(u"typeof kept + ' ' + typeof new VBArray(kept)"), u"unknown object");
    EXPECT_EQ(e.eval(u"lineOf()"), u"13");
}

TEST(JScriptEngine, GlobalFunctionsThroughTheScriptDispatch)
{
    Engine e;
    ASSERT_EQ(e.run(u"var count = 0;\nfunction Application_Btn1_Click() { count++; }\n"
                    u"function twice(x) { return x * 2; }"),
              S_OK);
    ComPtr<IDispatch> global;
    ASSERT_EQ(e.script->GetScriptDispatch(nullptr, global.put()), S_OK);
    DISPID id = 0;
    // The same name is looked up again after a failed lookup of another name, and the DISPID found
    // is then used for three separate calls.
    ASSERT_EQ(getDispId(global.get(), u"Application_Btn1_Click", &id), S_OK);
    EXPECT_EQ(getDispId(global.get(), u"Application_Btn2_Click", &id), DISP_E_UNKNOWNNAME);
    ASSERT_EQ(getDispId(global.get(), u"Application_Btn1_Click", &id), S_OK);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(invoke(global.get(), id, DISPATCH_METHOD, {}), S_OK);
    EXPECT_EQ(e.eval(u"count"), u"3");
    Variant args[] = {Variant(std::int32_t(21))};
    Variant result;
    ASSERT_EQ(callMethod(global.get(), u"twice", args, &result), S_OK);
    EXPECT_EQ(result.toInt32(), 42);
    // An error inside a procedure the host calls goes to the site.
    ASSERT_EQ(e.run(u"function bad() {\n  null.x = 1;\n}"), S_OK);
    EXPECT_EQ(callMethod(global.get(), u"bad"), static_cast<HRESULT>(0x800A139E));
    ASSERT_EQ(e.site->errors.size(), 1u);
    EXPECT_EQ(e.site->errors[0].line, 1u);
    EXPECT_EQ(e.site->errors[0].lineText, u"  null.x = 1;");
}

// Runs work on a thread whose stack is stackSize bytes.
void onThread(std::size_t stackSize, void (*work)(void *), void *arg)
{
    // call sits on this function's stack, which stays valid because the thread is joined before
    // the function returns.
    struct Call
    {
        void (*work)(void *);
        void *arg;
    } call{work, arg};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // If the stack size is refused, ASSERT_EQ returns here before any thread is started.
    ASSERT_EQ(pthread_attr_setstacksize(&attr, stackSize), 0);
    pthread_t thread;
    const int started = pthread_create(
        &thread, &attr,
        [](void *p) -> void * {
            auto *c = static_cast<Call *>(p);
            c->work(c->arg);
            return nullptr;
        },
        &call);
    pthread_attr_destroy(&attr);
    // The attributes are destroyed before the start is checked, and the thread is joined only when
    // it started.
    ASSERT_EQ(started, 0);
    pthread_join(thread, nullptr);
}

// Recursion without end ends in the language's error on a thread of any
// stack: the engine's limit follows the stack of the thread it runs on. The
// sanitizer's frames are several times larger.
TEST(JScriptEngine, EndlessRecursionEndsInTheLanguagesErrorOnStacksOfEverySize)
{
#ifdef ORLIX_SCRIPT_STACK_SANITIZED
    // With sanitizer frames the smallest stack is 2 MiB; otherwise it is 512 KiB.
    const std::size_t smallest = std::size_t(2) << 20;
#else
    const std::size_t smallest = std::size_t(512) << 10;
#endif
    for (const std::size_t size : {smallest, std::size_t(8) << 20, std::size_t(64) << 20}) {
        struct Outcome
        {
            std::vector<std::u16string> descriptions;
            std::u16string after;
        } outcome;
        onThread(
            size,
            [](void *p) {
                auto &o = *static_cast<Outcome *>(p);
                Engine e;
                // f recurses directly and g recurses through eval. Each must end in one reported
                // error, which gives the two descriptions.
                e.run(u"function f(n) { return f(n + 1); }\nf(0);");
                e.run(u"function g(n) { return eval('g(' + (n + 1) + ')') + 1; }\ng(0);");
                for (const auto &error : e.site->errors)
                    o.descriptions.push_back(error.description);
                // h catches the error at every level. A depth above 100 shows that the error can
                // be caught and that the engine still works after the two earlier overflows.
                o.after = e.eval(u"var depth = 0; function h() { ++depth; try { h(); } catch (x) {} }"
                                 u" h(); depth > 100 ? 'deep' : String(depth)");
            },
            &outcome);
        // Outcome was filled on the worker thread and is read only after onThread has joined it.
        SCOPED_TRACE(size);
        ASSERT_EQ(outcome.descriptions.size(), 2u);
        for (const std::u16string &d : outcome.descriptions)
            EXPECT_EQ(d, u"too much recursion");
        EXPECT_EQ(outcome.after, u"deep");
    }
}

TEST(JScriptEngine, ReportsErrorsWithLinesFromZeroAndTheLineText)
{
    const struct
    {
        const char16_t *code;
        ULONG line;
        const char16_t *lineText;
        HRESULT scode;
    } cases[] = {
        // Syntax errors stop the whole text before any of it runs.
        {u"Debug.write('ran');\nvar x = ;\n", 1, u"var x = ;", static_cast<HRESULT>(0x800A03EA)},
        // Lone CR and CRLF each end one line.
        {u"var a = 1;\r\nvar b = 2;\rthrow new Error('third');", 2, u"throw new Error('third');",
         static_cast<HRESULT>(0x800A139E)},
        {u"\n\n\nnew ActiveXObject('x');", 3, u"new ActiveXObject('x');",
         static_cast<HRESULT>(0x800A01AD)},
    };
    // The sink collects output from every case, so the check after the loop covers all of them at
    // once.
    std::u16string written;
    orlix::script::setDebugOutput([&](std::u16string_view t) { written += t; });
    for (const auto &c : cases) {
        Engine e;
        e.run(c.code);
        ASSERT_EQ(e.site->errors.size(), 1u) << std::string(BStr(c.code).toUtf8());
        EXPECT_EQ(e.site->errors[0].line, c.line);
        EXPECT_EQ(e.site->errors[0].lineText, c.lineText);
        EXPECT_EQ(e.site->errors[0].scode, c.scode);
        EXPECT_FALSE(e.site->errors[0].description.empty());
    }
    EXPECT_EQ(written, u""); // the first text never ran
    Engine e;
    // write joins its arguments with no separator, and writeln adds a newline.
    e.run(u"Debug.write('a', 1); Debug.writeln('b');");
    EXPECT_EQ(written, u"a1b\n");
    orlix::script::setDebugOutput(nullptr);
}

TEST(JScriptEngine, InterruptEndsAnEndlessLoopThatTriesToCatchIt)
{
    for (const bool withInfo : {false, true}) {
        Engine e;
        // The interrupt comes 200 ms after the start, from another thread, while run is inside the
        // loop. e is captured by reference and is not used on this thread until the join.
        std::thread interrupter([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            EXCEPINFO ei{};
            BStr description(u"Script aborted.");
            // ei only borrows the string owned by description, which stays alive until the
            // interrupt call returns.
            ei.bstrDescription = description.get();
            ei.scode = E_ABORT;
            e.script->InterruptScriptThread(SCRIPTTHREADID_ALL, withInfo ? &ei : nullptr, 0);
        });
        // The inner endless loop is wrapped in try, catch and finally. The outer loop would start
        // it again if the interrupt could be caught.
        e.run(u"var caught = false;\n"
              u"while (true) { try { while (true) {} } catch (x) { caught = true; } finally { "
              u"caught = true; } }");
        interrupter.join();
        if (withInfo) {
            ASSERT_EQ(e.site->errors.size(), 1u);
            EXPECT_EQ(e.site->errors[0].description, u"Script aborted.");
        } else {
            EXPECT_TRUE(e.site->errors.empty());
        }
        // Neither catch nor finally ran, and the engine serves the next run.
        EXPECT_EQ(e.eval(u"String(caught)"), u"false");
    }
}

TEST(JScriptEngine, ServesRunAfterRunWithAFreshGlobal)
{
    Engine e;
    ASSERT_EQ(e.run(u"var kept = 1;"), S_OK);
    // The global is cleared by returning the engine to the uninitialized state and closing it,
    // then setting the site and calling InitNew again.
    EXPECT_EQ(e.script->SetScriptState(SCRIPTSTATE_UNINITIALIZED), S_OK);
    EXPECT_EQ(e.script->Close(), S_OK);
    ASSERT_EQ(e.script->SetScriptSite(e.site.get()), S_OK);
    ASSERT_EQ(e.parse->InitNew(), S_OK);
    // An expression runs as soon as it is parsed, even before connecting; only visible global text
    // waits.
    EXPECT_EQ(e.eval(u"typeof kept"), u"undefined");
    // Before the connected state, global code waits for it.
    std::u16string written;
    orlix::script::setDebugOutput([&](std::u16string_view t) { written += t; });
    ASSERT_EQ(e.parse->ParseScriptText(u"Debug.write('x');", nullptr, nullptr, nullptr, 0, 0,
                                       SCRIPTTEXT_ISVISIBLE, nullptr, nullptr),
              S_OK);
    EXPECT_EQ(written, u"");
    ASSERT_EQ(e.script->SetScriptState(SCRIPTSTATE_CONNECTED), S_OK);
    EXPECT_EQ(written, u"x");
    orlix::script::setDebugOutput(nullptr);
}

// A debug client that answers each break with the next scripted action and
// looks at the stopped program the first time.
class RecordingClient : public IScriptDebugClient
{
public:
    // Used only inside OnBreak; it must be set before the first break.
    IScriptDebug *debug = nullptr;
    std::vector<ScriptResumeAction> actions;
    std::vector<std::pair<ScriptBreakReason, ULONG>> breaks;
    std::vector<ScriptStackFrame> stack;
    std::u16string evaluated, evalError;
    std::vector<ScriptVariable> variables;

    // The first break also captures the call stack, two evaluations in frame 0 (one of them meant
    // to fail, recording its error text) and frame 0's variables. Actions are used in the order
    // the breaks arrive, and any break past the end of the list continues.
    ScriptResumeAction OnBreak(ScriptBreakReason reason, ULONG line) override
    {
        breaks.emplace_back(reason, line);
        if (breaks.size() == 1) {
            debug->GetCallStack(&stack);
            Variant v;
            // At the break on "var c = a + b;", a is 2 and b is 3, so this yields "23 number
            // undefined".
            if (SUCCEEDED(debug->Evaluate(0, u"a * 10 + b + ' ' + typeof a + ' ' + typeof nosuch", &v, nullptr)))
                evaluated = v.toString().value_or(u"");
            Variant ignored;
            debug->Evaluate(0, u"nosuch.x", &ignored, &evalError);
            debug->GetVariables(0, u"", &variables);
        }
        if (breaks.size() > actions.size())
            return ScriptResumeAction::Continue;
        return actions[breaks.size() - 1];
    }
};

TEST(JScriptEngine, DebuggerStopsStepsAndShowsTheProgram)
{
    constexpr char16_t program[] = u"function add(a, b) {\n"
                                   u"  var c = a + b;\n"
                                   u"  return c;\n"
                                   u"}\n"
                                   u"var x = add(2, 3);\n"
                                   u"Debug.write('x=' + x);\n"
                                   u"debugger;\n";
    std::u16string written;
    orlix::script::setDebugOutput([&](std::u16string_view t) { written += t; });

    Engine e;
    ComPtr<IScriptDebug> debug = e.script.as<IScriptDebug>();
    ASSERT_TRUE(debug);
    RecordingClient client;
    client.debug = debug.get();
    client.actions = {ScriptResumeAction::StepOver, ScriptResumeAction::StepOut,
                      ScriptResumeAction::Continue, ScriptResumeAction::Continue};
    debug->SetDebugClient(&client);
    ASSERT_EQ(e.parse->InitNew(), S_OK);
    debug->SetBreakpoints({1});
    ASSERT_EQ(e.run(program), S_OK);

    // The fourth break is the debugger statement. ASSERT_GE accepts further breaks, and
    // breaks.back() is checked instead.
    ASSERT_GE(client.breaks.size(), 4u);
    EXPECT_EQ(client.breaks[0], std::make_pair(ScriptBreakReason::Breakpoint, ULONG(1)));
    EXPECT_EQ(client.breaks[1], std::make_pair(ScriptBreakReason::Step, ULONG(2)));
    EXPECT_EQ(client.breaks[2].first, ScriptBreakReason::Step);
    EXPECT_EQ(client.breaks[2].second, 4u); // back in the caller
    EXPECT_EQ(client.breaks.back(), std::make_pair(ScriptBreakReason::DebuggerStatement, ULONG(6)));
    ASSERT_EQ(client.stack.size(), 2u);
    EXPECT_EQ(client.stack[0].procedure, u"add");
    EXPECT_EQ(client.stack[0].line, 1u);
    EXPECT_EQ(client.stack[1].procedure, u"");
    EXPECT_EQ(client.stack[1].line, 4u);
    EXPECT_EQ(client.evaluated, u"23 number undefined");
    EXPECT_NE(client.evalError.find(u"nosuch"), std::u16string::npos);
    std::map<std::u16string, std::u16string> vars;
    for (const ScriptVariable &v : client.variables)
        vars[v.name] = v.typeName + u" " + v.value;
    EXPECT_EQ(vars[u"a"], u"number 2");
    EXPECT_EQ(vars[u"b"], u"number 3");
    // c is undefined because its line has not run yet at the first break.
    EXPECT_EQ(vars[u"c"], u"undefined undefined");
    EXPECT_EQ(written, u"x=5");

    // Abort at a breakpoint ends the run; nothing after it runs, nothing is reported.
    written.clear();
    client.breaks.clear();
    client.actions = {ScriptResumeAction::Abort};
    e.script->Close();
    ASSERT_EQ(e.script->SetScriptSite(e.site.get()), S_OK);
    // The breakpoint set earlier is not set again; the single break expected afterwards shows that
    // it is still in place after Close and InitNew.
    ASSERT_EQ(e.parse->InitNew(), S_OK);
    e.run(program);
    EXPECT_EQ(client.breaks.size(), 1u);
    // The breakpoint is inside add, which is reached before Debug.write, so aborting there leaves
    // nothing written.
    EXPECT_EQ(written, u"");
    EXPECT_TRUE(e.site->errors.empty());
    // client is destroyed before e, so the engine is told to drop it first.
    debug->SetDebugClient(nullptr);
    orlix::script::setDebugOutput(nullptr);
}

} // namespace
