// The main window's MATLAB commands: "Start Matlab...", "Stop Matlab" and the
// connection the exporting windows use. The server is GNU Octave, run as our
// own child behind the same automation members.
#include "shell/tmainform.h"

#include "shell/mconsolefrm.h"
#include "shell/toctavebusybox.h"
#include "shell/toptdlg.h"

#include "common/widgets/modalscope.h"
#include "common/widgets/promptservice.h"
#include "common/widgets/waitcursor.h"

#include "platform/com/comerror.h"
#include "platform/com/dispatchcall.h"
#include "platform/octave/octavelink.h"
#include "platform/octave/octaveserver.h"

#include <QGuiApplication>

#include <memory>

using namespace orlix::com;
using orlix::octave::OctaveLink;
using orlix::octave::OctaveServer;

IDispatch *TMainform::MatlabServer() const
{
    return matlab.vt == VT_DISPATCH ? matlab.pdispVal : nullptr;
}

void TMainform::CustomItem3Click()
{
    if (matlab.vt != VT_EMPTY)
        return;
    {
        const std::unique_ptr<TOptDlg> OptDlg = std::make_unique<TOptDlg>(this);
        if (execGuarded(this, *OptDlg) == QDialog::Accepted) {
            WaitCursor hourglass;
            matlab = Variant();
            // A remote server would be reached through DCOM, which this system
            // does not have: that start fails like a local one that cannot start.
            if (bLocalMatlabServer) {
                // "Matlab.Desktop.Application" and "Matlab.Application" name
                // the one server here, started once; the start waits for
                // Octave's first answer through this window's guard.
                const ModalScope scope(this);
                const orlix::EventPumpScope serving = scope.serveWaits();
                QString error;
                ComPtr<IDispatch> server = OctaveServer::start(&error);
                // Closed meanwhile: the program ends, and Octave with the server.
                if (scope.closed())
                    return;
                if (server) {
                    matlab = Variant(server.get());
                    if (OctaveLink *link = OctaveServer::linkOf(server.get())) {
                        TOctaveBusyBox::follow(link, this);
                        // Octave gone by itself: the next export asks again.
                        connect(link, &OctaveLink::ended, this, [this] {
                            ReleaseMatlab();
                            if (mconsole)
                                mconsole->close();
                        });
                    }
                    Variant one(std::int32_t(1));
                    putProperty(server.get(), u"Visible", one);
                    // Octave has no desktop of its own: the console stands in for it.
                    mconsole = new Tmconsole(this);
                    mconsole->show();
                }
            }
        }
    }
    if (matlab.vt == VT_EMPTY)
        PromptService::messageDlg(tr("Orlix cannot start Matlab."), mtError, {mbOK}, this);
}

void TMainform::CustomItem5Click()
{
    if (matlab.vt == VT_EMPTY)
        return;
    if (IDispatch *server = MatlabServer()) {
        const ComPtr<IDispatch> hold(server);
        callMethod(server, u"Quit");
    }
    matlab = Variant();
    if (mconsole)
        mconsole->close();
}

void TMainform::ReleaseMatlab()
{
    // Released later, so that no call of the object is under way on the stack.
    Variant released = std::move(matlab);
    matlab = Variant();
    if (released.vt != VT_EMPTY) {
        auto keep = std::make_shared<Variant>(std::move(released));
        QMetaObject::invokeMethod(
            this, [keep] {}, Qt::QueuedConnection);
    }
}
