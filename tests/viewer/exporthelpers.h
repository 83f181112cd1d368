#pragma once
// What the export tests of the viewer and the video window share besides
// viewertest.h's answered dialogs and scripted progress window: the program's
// transfer dialog and lab notebook stand-ins, and a real Octave as the MATLAB
// connection.

#include "tests/support/testpump.h"
#include "tests/viewer/fakematlabprovider.h"
#include "viewertest.h"

#include "common/iprogress.h"
#include "common/labnotebook.h"
#include "common/matlabconnection.h"
#include "platform/com/bstr.h"
#include "platform/com/dispatchcall.h"
#include "platform/com/variant.h"
#include "platform/octave/octaveserver.h"
#include "viewer/dialogs/tmtransferdlg.h"

#include <QImage>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

namespace orlix::test {

// The program's transfer dialog while it lives.
struct TransferDialog
{
    TransferDialog() { MTransferDlg.Set(&dialog); }
    ~TransferDialog() { MTransferDlg.Set(nullptr); }
    TMTransferDlg dialog;
};

// The notebook as the viewer sees it: it keeps the pictures it is sent.
class RecordingNotebook : public ILabNotebook
{
public:
    RecordingNotebook() { SetLabNotebook(this); }
    ~RecordingNotebook() { WithdrawLabNotebook(this); }
    void SendBitmapToBlog(const QImage &bitmap) override { pictures.push_back(bitmap); }
    void LogEntrySimple(const QString &) override {}
    std::vector<QImage> pictures;
};

class OctaveProvider : public IMatlabConnectionProvider
{
public:
    explicit OctaveProvider(IDispatch *server) : m_server(server)
    {
        MatlabConnection::setProvider(this);
    }
    ~OctaveProvider() { MatlabConnection::withdrawProvider(this); }
    IDispatch *MatlabServer() const override { return m_server; }
    void StartMatlab() override {}

private:
    IDispatch *m_server;
};

inline std::string Evaluate(IDispatch *server, const std::string &command)
{
    orlix::com::Variant arg(orlix::com::BStr::fromUtf8(command).str());
    orlix::com::Variant result;
    const TestPump pump;
    if (FAILED(orlix::com::callMethod(server, u"Execute", {&arg, 1}, &result)) ||
        result.vt != VT_BSTR)
        return "<failed>";
    return orlix::com::BStr::copyOf(result.bstrVal).toUtf8();
}

} // namespace orlix::test
