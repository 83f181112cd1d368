#pragma once
// OctaveServer: the automation object behind the program's MATLAB connection.
// It answers the four members the program calls late-bound (Visible, Quit,
// Execute, PutFullMatrix) by name through IDispatch, and runs them on an
// OctaveLink it owns; releasing the last reference ends Octave.

#include "platform/com/comobject.h"
#include "platform/com/dispatchmap.h"

#include <QString>

namespace orlix::octave {

class OctaveLink;

class IOctaveServer : public IDispatch
{
public:
    static constexpr IID iid = makeGuid("{3D1C5E0B-7A42-4F0E-9C61-52B8A1E4D7A1}");
    using Base = IDispatch;

    virtual HRESULT put_Visible(LONG value) = 0;
    virtual HRESULT Quit() = 0;
    // command: text, by reference or not; result: the output as a string.
    virtual HRESULT Execute(VARIANT command, VARIANT *result) = 0;
    // real: a 1-D or 2-D VT_R8 safe array (n × 1 for one dimension);
    // imaginary: empty.
    virtual HRESULT PutFullMatrix(VARIANT name, VARIANT workspace, VARIANT real,
                                  VARIANT imaginary) = 0;

protected:
    ~IOctaveServer() = default;
};

const com::InterfaceInfo &octaveServerInfo();

class OctaveServer
    : public com::ComObject<OctaveServer, com::DispatchImpl<OctaveServer, IOctaveServer>,
                            com::SupportErrorInfoImpl<IOctaveServer::iid>>
{
public:
    static constexpr const char16_t *ProgId = u"Matlab.Application";

    OctaveServer();
    ~OctaveServer() override;

    static const com::DispatchMap<OctaveServer> &dispatchMap();

    // Starts Octave and returns the object, or null with a message.
    static com::ComPtr<IDispatch> start(QString *error);
    static com::ComPtr<IDispatch> start(OctaveLink *link, QString *error); // takes the link
    // The link behind an object of ours (its busy and end signals), or null.
    static OctaveLink *linkOf(IDispatch *object);

    HRESULT put_Visible(LONG value) override;
    HRESULT Quit() override;
    HRESULT Execute(VARIANT command, VARIANT *result) override;
    HRESULT PutFullMatrix(VARIANT name, VARIANT workspace, VARIANT real,
                          VARIANT imaginary) override;

private:
    OctaveLink *m_link = nullptr;
};

} // namespace orlix::octave
