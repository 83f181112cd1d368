/*
 * Loads the JScript engine factory on demand from a shared module and registers it under
 * CLSID_JScript. registerEngineModule records the folder and drops any cached entry when the
 * folder changes. Under the same mutex, createFromModule resolves the entry on first use, then
 * calls it outside the lock. A null g_create means not yet loaded or last load failed.
 */
#include "platform/jscript/jscriptmodule.h"

#include "platform/base/loadablemodule.h"
#include "platform/com/comerror.h"

#include <QString>

#include <mutex>

namespace orlix::jscript {
namespace {

std::mutex g_moduleMutex;
QString g_folder;
OrlixCreateJScriptEngineFunction *g_create = nullptr;

HRESULT createFromModule(IActiveScript **engine)
{
    if (!engine)
        return E_POINTER;
    *engine = nullptr;
    OrlixCreateJScriptEngineFunction *create = nullptr;
    QString error;
    {
        std::lock_guard lock(g_moduleMutex);
        // A failed load leaves g_create null, so the next engine made tries the load again; the
        // error text goes only into this call's error info.
        if (!g_create)
            g_create = moduleEntry<OrlixCreateJScriptEngineFunction>(
                g_folder, QStringLiteral("liborlixjscript.so"), "OrlixCreateJScriptEngine", &error);
        create = g_create;
    }
    if (!create)
        return com::setError(
            CO_E_ERRORINDLL, u"JScript",
            QStringLiteral("The JScript engine cannot be loaded: %1").arg(error).toStdU16String());
    return create(engine);
}

} // namespace

void registerEngineModule(const QString &folder)
{
    {
        std::lock_guard lock(g_moduleMutex);
        // Only a different folder clears the cached entry; registering the same folder again keeps
        // the loaded module in use.
        if (folder != g_folder) {
            g_folder = folder;
            g_create = nullptr;
        }
    }
    orlix::script::registerScriptEngine(CLSID_JScript, &createFromModule);
}

} // namespace orlix::jscript
