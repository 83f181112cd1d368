// Freeing and copying graphs of any length: arrays nested a million deep and
// chains of objects through arrays of interfaces are freed (and copied) on a
// thread with a 512 KiB stack; values are released in the order a recursive
// release gives; code behind a ReleaseBoundary frees what it lets go of
// before it goes on.

#include "platform/com/comobject.h"
#include "platform/com/releasedrain.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

// Runs work on a thread with a stack of 512 KiB.
void onSmallStack(const std::function<void()> &work)
{
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 512u << 10);
    pthread_t thread;
    const int started = pthread_create(
        &thread, &attr,
        [](void *p) -> void * {
            (*static_cast<const std::function<void()> *>(p))();
            return nullptr;
        },
        const_cast<std::function<void()> *>(&work));
    pthread_attr_destroy(&attr);
    ASSERT_EQ(started, 0);
    pthread_join(thread, nullptr);
}

VARIANT arrayOf(VARIANT inner)
{
    SAFEARRAY *psa = SafeArrayCreateVector(VT_VARIANT, 0, 1);
    static_cast<VARIANT *>(psa->pvData)[0] = inner;
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_ARRAY | VT_VARIANT;
    v.parray = psa;
    return v;
}

// An object that holds a value, writes its name to a log when it goes and
// may run code then (as a script's Class_Terminate does).
class Holder : public orlix::com::ComObject<Holder, IUnknown>
{
public:
    ~Holder() override
    {
        if (log)
            log->push_back(name);
        if (onEnd)
            onEnd();
        orlix::com::releaseOwned(&value, 1);
    }
    std::string name;
    std::vector<std::string> *log = nullptr;
    std::function<void()> onEnd;
    VARIANT value{};
};

// An array of interfaces holding one object.
VARIANT interfaceArrayOf(IUnknown *p)
{
    SAFEARRAY *psa = SafeArrayCreateVector(VT_UNKNOWN, 0, 1);
    static_cast<IUnknown **>(psa->pvData)[0] = p;
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_ARRAY | VT_UNKNOWN;
    v.parray = psa;
    return v;
}

TEST(ReleaseDrain, ArraysNestedAMillionDeepAreCopiedAndFreedOnASmallStack)
{
    onSmallStack([] {
        VARIANT v;
        VariantInit(&v);
        for (int i = 0; i < 1000000; ++i)
            v = arrayOf(v);
        VARIANT copy;
        VariantInit(&copy);
        ASSERT_EQ(VariantCopy(&copy, &v), S_OK);
        EXPECT_NE(copy.parray, v.parray);
        int depth = 0;
        for (const VARIANT *p = &copy; p->vt == (VT_ARRAY | VT_VARIANT); ++depth)
            p = static_cast<const VARIANT *>(p->parray->pvData);
        EXPECT_EQ(depth, 1000000);
        EXPECT_EQ(VariantClear(&v), S_OK);
        EXPECT_EQ(VariantClear(&copy), S_OK);
    });
}

TEST(ReleaseDrain, ObjectsInArraysOfInterfacesAMillionDeepAreFreedOnASmallStack)
{
    onSmallStack([] {
        VARIANT v;
        VariantInit(&v);
        for (int i = 0; i < 1000000; ++i) {
            auto h = orlix::com::makeObject<Holder>();
            h->value = v;
            v = interfaceArrayOf(h.detach());
        }
        EXPECT_EQ(VariantClear(&v), S_OK);
    });
}

TEST(ReleaseDrain, ValuesAreReleasedInTheOrderOfARecursiveRelease)
{
    std::vector<std::string> log;
    const auto make = [&log](const std::string &name, VARIANT value) {
        auto h = orlix::com::makeObject<Holder>();
        h->name = name;
        h->log = &log;
        h->value = value;
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_UNKNOWN;
        v.punkVal = h.detach();
        return v;
    };
    // root holds [a holding [a0, a1], b holding c]; each goes before what it holds.
    SAFEARRAY *pair = SafeArrayCreateVector(VT_VARIANT, 0, 2);
    auto *cells = static_cast<VARIANT *>(pair->pvData);
    VARIANT empty;
    VariantInit(&empty);
    cells[0] = make("a0", empty);
    cells[1] = make("a1", empty);
    VARIANT held;
    VariantInit(&held);
    held.vt = VT_ARRAY | VT_VARIANT;
    held.parray = pair;
    SAFEARRAY *top = SafeArrayCreateVector(VT_VARIANT, 0, 2);
    static_cast<VARIANT *>(top->pvData)[0] = make("a", held);
    static_cast<VARIANT *>(top->pvData)[1] = make("b", make("c", empty));
    VARIANT root = make("root", empty);
    static_cast<Holder *>(root.punkVal)->value.vt = VT_ARRAY | VT_VARIANT;
    static_cast<Holder *>(root.punkVal)->value.parray = top;
    VariantClear(&root);
    EXPECT_EQ(log, (std::vector<std::string>{"root", "a", "a0", "a1", "b", "c"}));
}

TEST(ReleaseDrain, CodeBehindABoundaryFreesWhatItLetsGoOfBeforeItGoesOn)
{
    // x's end lets go of y, which holds z: behind a boundary z goes before
    // x's end goes on; without one, after the release that freed x is done
    // with x.
    for (const bool boundary : {true, false}) {
        std::vector<std::string> log;
        auto x = orlix::com::makeObject<Holder>();
        auto y = orlix::com::makeObject<Holder>();
        auto z = orlix::com::makeObject<Holder>();
        z->name = "z";
        z->log = &log;
        y->value.vt = VT_UNKNOWN;
        y->value.punkVal = z.detach();
        IUnknown *yp = y.detach();
        x->onEnd = [&log, yp, boundary] {
            std::optional<orlix::com::ReleaseBoundary> b;
            if (boundary)
                b.emplace();
            yp->Release();
            log.push_back("x goes on");
        };
        VARIANT outer = interfaceArrayOf(x.detach());
        VariantClear(&outer);
        const std::vector<std::string> withBoundary{"z", "x goes on"};
        const std::vector<std::string> without{"x goes on", "z"};
        EXPECT_EQ(log, boundary ? withBoundary : without);
    }
}

} // namespace
