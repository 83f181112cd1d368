/*
 * Keeps a process-wide table from class identifier to factory, filled by registerScriptEngine and
 * searched by CreateScriptEngine under one mutex, and the debug-output sink that setDebugOutput
 * replaces and writeDebugOutput calls under a second mutex. Without a sink, output goes to
 * standard error as UTF-8.
 */
#include "platform/script/activscp.h"
#include "platform/script/debugoutput.h"

#include "platform/com/bstr.h"

#include <cstdio>
#include <mutex>
#include <utility>
#include <vector>

namespace orlix::script {
namespace {

struct Registered
{
    CLSID clsid;
    EngineFactory factory;
};

// Function-local statics are built on first call, so a registration made from another translation
// unit's static initializer, whose order against this file's is unspecified, still finds them
// constructed.
std::mutex &registryMutex()
{
    static std::mutex m;
    return m;
}

std::vector<Registered> &registered()
{
    static std::vector<Registered> engines;
    return engines;
}

std::mutex g_outputMutex;
std::function<void(std::u16string_view)> g_debugOutput;

} // namespace

void registerScriptEngine(REFCLSID clsid, EngineFactory factory)
{
    std::lock_guard lock(registryMutex());
    for (Registered &r : registered()) {
        if (r.clsid == clsid) {
            r.factory = factory;
            return;
        }
    }
    registered().push_back({clsid, factory});
}

HRESULT CreateScriptEngine(REFCLSID clsid, IActiveScript **engine)
{
    if (!engine)
        return E_POINTER;
    *engine = nullptr;
    // The factory is copied out under the lock and called after it is released, so a factory may
    // itself call registerScriptEngine without locking the mutex twice.
    EngineFactory factory = nullptr;
    {
        std::lock_guard lock(registryMutex());
        for (const Registered &r : registered()) {
            // No break is needed: registerScriptEngine replaces duplicates, so at most one entry
            // matches.
            if (r.clsid == clsid)
                factory = r.factory;
        }
    }
    if (!factory)
        return REGDB_E_CLASSNOTREG;
    return factory(engine);
}

void setDebugOutput(std::function<void(std::u16string_view)> sink)
{
    std::lock_guard lock(g_outputMutex);
    g_debugOutput = std::move(sink);
}

void writeDebugOutput(std::u16string_view text)
{
    // The sink runs with the lock held, so writes from different threads never interleave; a sink
    // must not call setDebugOutput or writeDebugOutput, which would lock the same non-recursive
    // mutex again.
    std::lock_guard lock(g_outputMutex);
    if (g_debugOutput) {
        g_debugOutput(text);
        return;
    }
    const std::string utf8 = orlix::com::BStr(text).toUtf8();
    std::fputs(utf8.c_str(), stderr);
}

} // namespace orlix::script
