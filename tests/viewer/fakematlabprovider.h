#pragma once
// The main window's side of the MATLAB connection in the export tests.

#include "common/matlabconnection.h"
#include "platform/com/comptr.h"
#include "platform/com/interfaces.h"

namespace orlix::test {

// The main window's side of the connection: a server that is there, or not.
class FakeMatlabProvider : public IMatlabConnectionProvider
{
public:
    FakeMatlabProvider() { MatlabConnection::setProvider(this); }
    ~FakeMatlabProvider() { MatlabConnection::withdrawProvider(this); }
    IDispatch *MatlabServer() const override { return connected ? server.get() : nullptr; }
    void StartMatlab() override
    {
        ++starts;
        connected = startConnects;
    }
    orlix::com::ComPtr<IDispatch> server;
    bool connected = false;
    bool startConnects = true;
    int starts = 0;
};

} // namespace orlix::test
