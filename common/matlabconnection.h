#pragma once
// The program's MATLAB connection as the exporting windows reach it. The main
// window provides it (its `matlab` and its "Start Matlab..." command); an
// exporter asks for the automation object, running "Start Matlab..." first
// when there is none, and calls its members late-bound:
//
//   orlix::com::ComPtr<IDispatch> matlab(MatlabConnection::ensureMatlab());
//   if (!matlab)
//       return; // not started: the user was told, or cancelled
//   orlix::com::callMethod(matlab.get(), u"PutFullMatrix", args);
//
// Hold the object in a ComPtr while the export runs: the connection may end
// meanwhile (Stop Matlab, the console closed, Octave gone), and the reference
// keeps the object valid; its calls then fail with a message.

class IDispatch;

class IMatlabConnectionProvider
{
public:
    // The automation object (not AddRef'ed), or null when not connected.
    virtual IDispatch *MatlabServer() const = 0;
    // "Start Matlab...": does nothing when connected; else asks the user and
    // connects, telling the user when it cannot.
    virtual void StartMatlab() = 0;

protected:
    ~IMatlabConnectionProvider() = default;
};

namespace MatlabConnection {

// The main window installs itself at creation and withdraws at its end.
void setProvider(IMatlabConnectionProvider *provider);
void withdrawProvider(IMatlabConnectionProvider *provider); // only when it is the current one
// Whether a main window provides the connection (the exporters' commands are
// disabled without one).
bool available();
// The automation object, or null when not connected or there is no provider.
IDispatch *matlab();
// Runs "Start Matlab..." (nothing without a provider).
void startMatlab();
// The connection, starting it first when there is none; null when still none.
IDispatch *ensureMatlab();

} // namespace MatlabConnection
