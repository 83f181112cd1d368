#include "platform/script/activscp.h"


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
    EngineFactory factory = nullptr;
    {
        std::lock_guard lock(registryMutex());
        for (const Registered &r : registered()) {
            if (r.clsid == clsid)
                factory = r.factory;
        }
    }
    if (!factory)
        return REGDB_E_CLASSNOTREG;
    return factory(engine);
}

} // namespace orlix::script
