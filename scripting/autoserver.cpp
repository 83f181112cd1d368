#include "scripting/autoserver.h"

#include "datafile/qelautoinfo.h"
#include "datafile/tqelfile.h"
#include "platform/com/classfactory.h"
#include "platform/com/oleauto.h"
#include "platform/combus/busserver.h"
#include "scripting/orlixtypelib.h"
#include "scripting/tautoorlix.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

using namespace orlix::com;
using orlix::combus::BusClassServer;

namespace {

const QString kApplicationName = QStringLiteral("Orlix.Application");
const QString kQELFileName = QStringLiteral("Orlix.QELFile");

HRESULT createApplication(REFIID riid, void **ppv)
{
    return guarded(u"Orlix.Application",
                   [&] { return TAutoOrlix::CreateForClient()->QueryInterface(riid, ppv); });
}

HRESULT createQELFile(REFIID riid, void **ppv)
{
    // A companion without a document.
    return guarded(u"Orlix.QELFile", [&] { return TQELFile::Create()->QueryInterface(riid, ppv); });
}

} // namespace

struct TAutomationServer::Impl
{
    ComPtr<ClassFactory> appFactory = makeObject<ClassFactory>(createApplication);
    ComPtr<ClassFactory> fileFactory = makeObject<ClassFactory>(createQELFile);
    DWORD appCookie = 0;
    DWORD fileCookie = 0;
    std::unique_ptr<BusClassServer> appServer;
    std::unique_ptr<BusClassServer> fileServer;
};

TAutomationServer::TAutomationServer(QObject *parent) : QObject(parent), d(std::make_unique<Impl>())
{
    CoRegisterClassObject(CLSID_Application, d->appFactory.get(), CLSCTX_LOCAL_SERVER,
                          REGCLS_SINGLEUSE, &d->appCookie);
    CoRegisterClassObject(CLSID_QELFile, d->fileFactory.get(), CLSCTX_LOCAL_SERVER,
                          REGCLS_MULTIPLEUSE, &d->fileCookie);
}

TAutomationServer::~TAutomationServer()
{
    d->appServer.reset();
    d->fileServer.reset();
    if (d->appCookie)
        CoRevokeClassObject(d->appCookie);
    if (d->fileCookie)
        CoRevokeClassObject(d->fileCookie);
}

bool TAutomationServer::Start(QString *error)
{
    d->appServer = std::make_unique<BusClassServer>(kApplicationName, d->appFactory.get(),
                                                    applicationInfo(), true);
    d->fileServer = std::make_unique<BusClassServer>(kQELFileName, d->fileFactory.get(),
                                                     qelFileInfo(), false);
    QString appError, fileError;
    const bool app = d->appServer->start(&appError);
    const bool file = d->fileServer->start(&fileError);
    for (BusClassServer *server : {d->appServer.get(), d->fileServer.get()})
        connect(server, &BusClassServer::lastReferenceReleased, this, [this] {
            if (OutsideReferences() == 0)
                emit LastClientGone();
        });
    if (!app && !file && error)
        *error = appError + QLatin1Char('\n') + fileError;
    return app || file;
}

void TAutomationServer::SetHeld(bool held)
{
    for (BusClassServer *server : {d->appServer.get(), d->fileServer.get()})
        if (server)
            server->setHeld(held);
}

int TAutomationServer::OutsideReferences() const
{
    int n = 0;
    for (BusClassServer *server : {d->appServer.get(), d->fileServer.get()})
        if (server)
            n += server->referenceCount();
    return n;
}

QString TAutomationServer::ServicesFolder(bool perUser)
{
    QString base;
    if (perUser) {
        base = qEnvironmentVariable("XDG_DATA_HOME");
        if (base.isEmpty())
            base = QDir::homePath() + QStringLiteral("/.local/share");
    } else {
        base = qEnvironmentVariable("XDG_DATA_DIRS").section(QLatin1Char(':'), 0, 0);
        if (base.isEmpty())
            base = QStringLiteral("/usr/local/share");
    }
    return base + QStringLiteral("/dbus-1/services");
}

int TAutomationServer::Register(bool perUser, const QString &program, QString *error)
{
    const QString folder = ServicesFolder(perUser);
    const QString absolute = QFileInfo(program).absoluteFilePath();
    for (const QString &name : {kApplicationName, kQELFileName})
        if (!orlix::combus::writeActivationFile(folder, name, absolute, error))
            return 1;
    return 0;
}

int TAutomationServer::Unregister(bool perUser, QString *error)
{
    const QString folder = ServicesFolder(perUser);
    for (const QString &name : {kApplicationName, kQELFileName})
        if (!orlix::combus::removeActivationFile(folder, name, error))
            return 1;
    return 0;
}
