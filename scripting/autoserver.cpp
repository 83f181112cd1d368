#include "scripting/autoserver.h"

#include "datafile/qelautoinfo.h"
#include "datafile/tqelfile.h"
#include "platform/com/classfactory.h"
#include "platform/com/classregistry.h"
#include "platform/com/typelibload.h"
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
    // The program's own file holds the type library.
    registerTypeLibraryFile(ProgramFile().toStdString(), orlixTypeLibrary());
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
    return orlix::combus::activationFolder(perUser);
}

QString TAutomationServer::ProgramFile()
{
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

namespace {

// The classes and the type library in the class registry; the program's
// file is both the local server and the library's file.
HRESULT writeClassRegistry(const QString &program)
{
    const ClassRegistry registry;
    const TypeLibraryInfo &lib = orlixTypeLibrary();
    HRESULT hr = registry.registerTypeLib(
        {lib.libid, lib.majorVersion, lib.minorVersion, lib.name, program.toStdString()});
    for (const CoClassInfo *c : {&applicationClassInfo(), &qelFileClassInfo()}) {
        if (FAILED(hr))
            break;
        ClassEntry entry;
        entry.clsid = c->clsid;
        entry.progId = u"Orlix." + c->name;
        entry.description = c->help;
        entry.localServerPath = program.toStdString();
        entry.typeLib = lib.libid;
        entry.typeLibMajor = lib.majorVersion;
        entry.typeLibMinor = lib.minorVersion;
        hr = registry.registerClass(entry);
    }
    return hr;
}

HRESULT removeClassRegistry()
{
    const ClassRegistry registry;
    const TypeLibraryInfo &lib = orlixTypeLibrary();
    HRESULT hr = registry.unregisterTypeLib(lib.libid, lib.majorVersion, lib.minorVersion);
    for (const CLSID &clsid : {CLSID_Application, CLSID_QELFile})
        if (const HRESULT r = registry.unregisterClass(clsid); FAILED(r))
            hr = r;
    return hr;
}

} // namespace

int TAutomationServer::Register(bool perUser, const QString &program, QString *error)
{
    const QString folder = ServicesFolder(perUser);
    const QString absolute = QFileInfo(program).absoluteFilePath();
    for (const QString &name : {kApplicationName, kQELFileName})
        if (!orlix::combus::writeActivationFile(folder, name, absolute, error))
            return 1;
    if (FAILED(writeClassRegistry(absolute))) {
        if (error)
            *error = QStringLiteral("The class registry cannot be written.");
        return 1;
    }
    return 0;
}

int TAutomationServer::Unregister(bool perUser, QString *error)
{
    const QString folder = ServicesFolder(perUser);
    for (const QString &name : {kApplicationName, kQELFileName})
        if (!orlix::combus::removeActivationFile(folder, name, error))
            return 1;
    if (FAILED(removeClassRegistry())) {
        if (error)
            *error = QStringLiteral("The class registry cannot be written.");
        return 1;
    }
    return 0;
}
