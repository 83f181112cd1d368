#include "common/matlabconnection.h"

namespace {
IMatlabConnectionProvider *g_provider = nullptr;
}

namespace MatlabConnection {

void setProvider(IMatlabConnectionProvider *provider)
{
    g_provider = provider;
}

void withdrawProvider(IMatlabConnectionProvider *provider)
{
    if (g_provider == provider)
        g_provider = nullptr;
}

bool available()
{
    return g_provider != nullptr;
}

IDispatch *matlab()
{
    return g_provider ? g_provider->MatlabServer() : nullptr;
}

void startMatlab()
{
    if (g_provider)
        g_provider->StartMatlab();
}

IDispatch *ensureMatlab()
{
    if (!matlab())
        startMatlab();
    return matlab();
}

} // namespace MatlabConnection
