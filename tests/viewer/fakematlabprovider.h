#pragma once
// The main window's side of the MATLAB connection in the export tests.

#include "common/matlabconnection.h"
#include "platform/com/comptr.h"
#include "platform/com/interfaces.h"
#include "platform/octave/octaveserver.h"
#include "tests/support/testpump.h"
#include "testsupport.h"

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

// A real Octave, started as the test's own wait. It works in a data folder of
// the test program's own, never in the user's.
inline orlix::com::ComPtr<IDispatch> StartOctave(QString *error)
{
    static const ScratchDir data;
    ScopedEnv env;
    env.set("XDG_DATA_HOME", data.path());
    const TestPump pump;
    return orlix::octave::OctaveServer::start(error);
}

} // namespace orlix::test
