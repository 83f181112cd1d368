// The stack guard on threads of every size: the table's programs that nest
// deeply (stack_*) give their documented output on threads with small
// stacks, and a thread whose stack is painted before the run shows how far
// below the guard's limit the deepest paths reach: never past the reserve
// kept for them. Freeing long graphs needs no stack in proportion to them.

#include "fakehost.h"
#include "vbsprograms.h"

#include "platform/vbscript/vbsstack.h"

#include <gtest/gtest.h>

#include <QThread>

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>

namespace orlix::vbscript::test {
namespace {

std::vector<std::string> stackProgramNames()
{
    std::vector<std::string> names;
    for (const std::string &n : orlix::test::vbsProgramNames())
        if (n.rfind("stack_", 0) == 0)
            names.push_back(n);
    return names;
}

QStringList linesOf(const ProgramRun &run)
{
    QStringList out;
    for (const std::u16string &l : run.lines)
        out.push_back(QString::fromStdU16String(l));
    return out;
}

// Runs work on a thread of QThread::setStackSize's size.
void onQThread(unsigned stackSize, const std::function<void()> &work)
{
    std::unique_ptr<QThread> t(QThread::create(work));
    t->setStackSize(stackSize);
    t->start();
    t->wait();
}

constexpr unsigned char kPaint = 0xA5;

// The lowest byte of [low, low + size) that no longer holds the paint. Read
// past the sanitizer: the stack's shadow may still mark old frames.
__attribute__((no_sanitize("address"))) std::uintptr_t lowestWritten(const unsigned char *low,
                                                                     std::size_t size)
{
    std::size_t i = 0;
    while (i < size && low[i] == kPaint)
        ++i;
    return reinterpret_cast<std::uintptr_t>(low + i);
}

struct StackUse
{
    std::uintptr_t low = 0;    // the stack's lowest usable byte
    std::uintptr_t limit = 0;  // the guard's limit on that thread
    std::uintptr_t lowest = 0; // the lowest byte written
};

// Runs work on a thread whose stack of `size` bytes is painted first, with an
// unmapped page below it, and reports how deep the thread wrote.
StackUse onPaintedStack(std::size_t size, const std::function<void()> &work)
{
    const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
    void *mem =
        mmap(nullptr, size + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    EXPECT_NE(mem, MAP_FAILED);
    if (mem == MAP_FAILED)
        return {};
    mprotect(mem, page, PROT_NONE);
    auto *low = static_cast<unsigned char *>(mem) + page;
    std::memset(low, kPaint, size);
    struct Context
    {
        const std::function<void()> *work;
        std::uintptr_t limit;
    } context{&work, 0};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstack(&attr, low, size);
    pthread_t thread;
    const int started = pthread_create(
        &thread, &attr,
        [](void *p) -> void * {
            auto *c = static_cast<Context *>(p);
            c->limit = stackLimit();
            (*c->work)();
            return nullptr;
        },
        &context);
    pthread_attr_destroy(&attr);
    EXPECT_EQ(started, 0);
    if (started == 0)
        pthread_join(thread, nullptr);
    StackUse use{reinterpret_cast<std::uintptr_t>(low), context.limit, lowestWritten(low, size)};
    munmap(mem, size + page);
    return use;
}

// The measure of one run on the painted stack, printed for the record, and
// the rule it must keep.
void expectWithinReserve(const StackUse &use, const std::string &what)
{
    ASSERT_GT(use.limit, use.low) << what;
    EXPECT_EQ(use.limit - use.low, kStackReserve) << what;
    // The deepest step past the guard's limit stays within the reserve, with
    // half of it to spare for what the host's own calls need.
    const std::ptrdiff_t below = std::ptrdiff_t(use.limit) - std::ptrdiff_t(use.lowest);
    std::printf("[  stack   ] %s: %td bytes below the guard's limit (reserve %zu)\n", what.c_str(),
                below, kStackReserve);
    EXPECT_LT(below, std::ptrdiff_t(kStackReserve / 2)) << what;
}

// A small stack, and the painted one: the reserve and enough more for the
// programs' top level, so that they reach the guard's limit before the count
// of calls. A large one holds the nesting below. The sanitizer's unoptimised
// frames with their red zones are several times larger.
#ifdef ORLIX_SCRIPT_STACK_SANITIZED
constexpr unsigned kLargeStack = 1024u << 20;
constexpr unsigned kSmallStack = 2u << 20;
constexpr std::size_t kPaintedSize = kStackReserve + (std::size_t(1) << 20);
#else
constexpr unsigned kLargeStack = 256u << 20;
constexpr unsigned kSmallStack = 512u << 10;
constexpr std::size_t kPaintedSize = kStackReserve + (std::size_t(128) << 10);
#endif

// The lines, one text, for a readable failure.
std::string joined(const QStringList &lines)
{
    return lines.join(u'\n').toStdString();
}

class VBScriptStackProgram : public ::testing::TestWithParam<std::string>
{
};

// On a small stack made by QThread, and on a painted stack made by pthread's attributes.
TEST_P(VBScriptStackProgram, EndsInTheLanguagesErrorOnSmallStacks)
{
    const orlix::test::VbsProgram program = orlix::test::readVbsProgram(GetParam());
    ASSERT_FALSE(program.source.isEmpty());
    const std::u16string source = program.source.toStdU16String();

    ProgramRun small;
    onQThread(kSmallStack, [&] { small = runProgram(source); });
    EXPECT_EQ(joined(linesOf(small)), joined(program.output)) << "small stack";

    ProgramRun painted;
    const StackUse use = onPaintedStack(kPaintedSize, [&] { painted = runProgram(source); });
    EXPECT_EQ(joined(linesOf(painted)), joined(program.output)) << "painted";
    expectWithinReserve(use, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Programs, VBScriptStackProgram, ::testing::ValuesIn(stackProgramNames()),
                         orlix::test::vbsProgramTestName);

// Blocks and parentheses nested deeper than a small stack holds, in a
// procedure and at the top: on a small stack each ends in the language's
// error, on a large one normally. The depth has no other bound.
TEST(VBScriptStack, DeepNestingIsBoundByTheStackAlone)
{
    constexpr int kDepth = 5000;
    const auto nested = [](const std::u16string &head, const std::u16string &tail,
                           const std::u16string &body) {
        std::u16string text;
        for (int i = 0; i < kDepth; ++i)
            text += head + u"\n";
        text += body + u"\n";
        for (int i = 0; i < kDepth; ++i)
            text += tail + u"\n";
        return text;
    };
    const struct
    {
        const char *name;
        std::u16string source;
    } cases[] = {
        {"if", u"Function F()\n" + nested(u"If True Then", u"End If", u"F = 1") +
                   u"End Function\nWriteMessage F()"},
        {"for", u"Sub S()\n" + nested(u"For i = 1 To 1", u"Next", u"x = 1") +
                    u"End Sub\nS\nWriteMessage x + 1"},
        {"do", nested(u"Do While x < 1", u"Loop", u"x = 1") + u"WriteMessage x"},
        {"parentheses",
         u"WriteMessage " + std::u16string(kDepth, u'(') + u"1" + std::u16string(kDepth, u')')},
    };
    for (const auto &c : cases) {
        ProgramRun small;
        onQThread(kSmallStack, [&] { small = runProgram(c.source); });
        ASSERT_EQ(small.lines.size(), 1u) << c.name << ": " << joined(linesOf(small));
        EXPECT_EQ(QString::fromStdU16String(small.lines[0]).section(u':', 0, 0).toStdString(),
                  "error 28")
            << c.name << ": " << joined(linesOf(small));
        ProgramRun large;
        onQThread(kLargeStack, [&] { large = runProgram(c.source); });
        EXPECT_EQ(joined(linesOf(large)), "1") << c.name;
    }
}

std::vector<std::string> freeingProgramNames()
{
    std::vector<std::string> names;
    for (const std::string &n : stackProgramNames())
        if (n.rfind("stack_free_", 0) == 0)
            names.push_back(n);
    return names;
}

// Freeing takes no stack in proportion to what is freed: the freeing
// programs (stack_free_*) give their output on a 512 KiB thread in every
// build, the sanitizer's too, and free what is left at their end there.
class VBScriptFreeingProgram : public ::testing::TestWithParam<std::string>
{
};

TEST_P(VBScriptFreeingProgram, FreesOnA512KiBStack)
{
    const orlix::test::VbsProgram program = orlix::test::readVbsProgram(GetParam());
    ASSERT_FALSE(program.source.isEmpty());
    ProgramRun run;
    onQThread(512u << 10, [&] { run = runProgram(program.source.toStdU16String()); });
    EXPECT_EQ(joined(linesOf(run)), joined(program.output));
}

INSTANTIATE_TEST_SUITE_P(Programs, VBScriptFreeingProgram,
                         ::testing::ValuesIn(freeingProgramNames()),
                         orlix::test::vbsProgramTestName);

// A value of arrays nested `depth` deep, each array of one element.
VARIANT nestedArrays(long depth)
{
    VARIANT v;
    VariantInit(&v);
    for (long i = 0; i < depth; ++i) {
        SAFEARRAY *psa = SafeArrayCreateVector(VT_VARIANT, 0, 1);
        if (!psa)
            break;
        static_cast<VARIANT *>(psa->pvData)[0] = v;
        v.vt = VT_ARRAY | VT_VARIANT;
        v.parray = psa;
    }
    return v;
}

// Arrays nested a million deep, which a script cannot build in time (each
// step would copy the arrays so far), handed over by the host and freed by
// the script, and left in a global at its end; a chain of a million objects
// (kLongChain) freed, and chains of 100,000 with and without Class_Terminate freed in the
// run and at its end.
// The sanitizer's run makes a chain of 100,000 objects in a script, not a
// million: its interpreter is many times slower, and 100,000 is still far
// beyond what a recursive release survives on this stack.
#ifdef ORLIX_SCRIPT_STACK_SANITIZED
constexpr const char16_t *kLongChain = u"100000";
#else
constexpr const char16_t *kLongChain = u"1000000";
#endif

TEST(VBScriptStack, LongGraphsAreFreedOnA512KiBStack)
{
    const auto host = [](EngineFixture &f) {
        auto obj = orlix::com::makeObject<FakeObject>();
        obj->add(u"Nest", [](WORD, std::vector<VARIANT *> &args, VARIANT *result, EXCEPINFO *) {
            const VARIANT *n = args[0]->vt == (VT_BYREF | VT_VARIANT) ? args[0]->pvarVal : args[0];
            *result = nestedArrays(n->lVal);
            return S_OK;
        });
        f.addItem(u"Host", SCRIPTITEM_ISVISIBLE, obj.get());
    };
    const std::u16string chain = u"Class Link\n  Public Id, nx\n"
                                 u"  Private Sub Class_Terminate()\n"
                                 u"    If Id <> expected Then wrong = wrong + 1\n"
                                 u"    expected = Id - 1\n    ended = ended + 1\n"
                                 u"  End Sub\nEnd Class\n"
                                 u"Class Node\n  Public nx\nEnd Class\n"
                                 u"Function Chain(cls, n)\n  Dim h, o, i\n  Set h = Nothing\n"
                                 u"  For i = 1 To n\n"
                                 u"    If cls = 1 Then Set o = New Link : o.Id = i Else Set o = New Node\n"
                                 u"    Set o.nx = h\n    Set h = o\n  Next\n  Set Chain = h\n"
                                 u"End Function\n";
    const struct
    {
        const char *name;
        std::u16string source;
        QStringList output;
    } cases[] = {
        {"nested arrays",
         u"h = Host.Nest(1000000)\nh = Empty\nWriteMessage \"freed\"\n"
         u"kept = Host.Nest(1000000)\nWriteMessage \"kept\"",
         {QStringLiteral("freed"), QStringLiteral("kept")}},
        {"chains",
         chain + u"Set h = Chain(0, " + kLongChain + u")\nSet h = Nothing\nWriteMessage \"freed\"\n"
                 u"ended = 0 : wrong = 0 : expected = 100000\n"
                 u"Set h = Chain(1, 100000)\nSet h = Nothing\n"
                 u"WriteMessage ended & \" ended, \" & wrong & \" out of order\"\n"
                 u"Set kept = Chain(0, 100000)\nSet keptToo = Chain(1, 100000)",
         {QStringLiteral("freed"), QStringLiteral("100000 ended, 0 out of order")}},
    };
    for (const auto &c : cases) {
        ProgramRun run;
        onQThread(512u << 10, [&] { run = runProgram(c.source, host); });
        EXPECT_EQ(joined(linesOf(run)), joined(c.output)) << c.name;
    }
}

// Recursion through the host (a script's function handed to a host method
// that calls it back) and through Class_Terminate (each instance's end makes
// and ends another): the one ends in the language's error, the other's
// errors end it quietly.
TEST(VBScriptStack, RecursionThroughTheHostAndClassTerminate)
{
    const auto host = [](EngineFixture &f) {
        auto obj = orlix::com::makeObject<FakeObject>();
        // Call(f, arg) calls the function reference f with arg.
        obj->add(u"Call", [](WORD, std::vector<VARIANT *> &args, VARIANT *result,
                             EXCEPINFO *excep) {
            const VARIANT *fn = args[0]->vt == (VT_BYREF | VT_VARIANT) ? args[0]->pvarVal : args[0];
            if (fn->vt != VT_DISPATCH || !fn->pdispVal)
                return DISP_E_TYPEMISMATCH;
            Variant arg;
            VariantCopyInd(&arg, args[1]);
            DISPPARAMS dp{&arg, nullptr, 1, 0};
            return fn->pdispVal->Invoke(DISPID_VALUE, GUID{}, 0, DISPATCH_METHOD, &dp, result,
                                        excep, nullptr);
        });
        f.addItem(u"Host", SCRIPTITEM_ISVISIBLE, obj.get());
    };
    const struct
    {
        const char *name;
        std::u16string source;
        QStringList output;
    } cases[] = {
        {"host",
         u"Function F(n)\n  F = Host.Call(GetRef(\"F\"), n + 1)\nEnd Function\n"
         u"On Error Resume Next\nx = F(0)\nWriteMessage Err.Number & \" \" & Err.Description",
         {QStringLiteral("28 Out of stack space")}},
        {"terminate",
         u"Class Chain\n  Private Sub Class_Terminate()\n    Dim c\n"
         u"    Set c = New Chain\n  End Sub\nEnd Class\n"
         u"Set x = New Chain\nSet x = Nothing\nWriteMessage \"done \" & Err.Number",
         {QStringLiteral("done 0")}},
    };
    for (const auto &c : cases) {
        ProgramRun small;
        onQThread(kSmallStack, [&] { small = runProgram(c.source, host); });
        EXPECT_EQ(joined(linesOf(small)), joined(c.output)) << c.name << " small stack";
        ProgramRun painted;
        const StackUse use =
            onPaintedStack(kPaintedSize, [&] { painted = runProgram(c.source, host); });
        EXPECT_EQ(joined(linesOf(painted)), joined(c.output)) << c.name;
        expectWithinReserve(use, c.name);
    }
}

} // namespace
} // namespace orlix::vbscript::test
