// qelwlw: the blog bridge. Started by the session bus (activation) it serves
// the class qelwlw under the name "qelwlw.qelwlw" and ends once its last
// client has let go or the bus is gone. /REGSERVER and /UNREGSERVER (and their
// PERUSER forms) write and remove the activation file and the class registry's
// entries, then end.

#include "bridge/qelwlwtypelib.h"
#include "bridge/tqelwlw.h"
#include "platform/com/classfactory.h"
#include "platform/com/classregistry.h"
#include "platform/combus/busserver.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QFileInfo>
#include <QTextStream>

using namespace orlix::com;
using namespace orlix::bridge;

namespace {

const QString kServiceName = QStringLiteral("qelwlw.qelwlw");

QString programFile()
{
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

HRESULT writeClassRegistry(const QString &program)
{
    const ClassRegistry registry;
    const TypeLibraryInfo &lib = qelwlwTypeLibrary();
    HRESULT hr = registry.registerTypeLib(
        {lib.libid, lib.majorVersion, lib.minorVersion, lib.name, program.toStdString()});
    if (FAILED(hr))
        return hr;
    const CoClassInfo &c = qelwlwClassInfo();
    ClassEntry entry;
    entry.clsid = c.clsid;
    entry.progId = kServiceName.toStdU16String();
    entry.description = c.help;
    entry.localServerPath = program.toStdString();
    entry.typeLib = lib.libid;
    entry.typeLibMajor = lib.majorVersion;
    entry.typeLibMinor = lib.minorVersion;
    return registry.registerClass(entry);
}

HRESULT removeClassRegistry()
{
    const ClassRegistry registry;
    const TypeLibraryInfo &lib = qelwlwTypeLibrary();
    HRESULT hr = registry.unregisterTypeLib(lib.libid, lib.majorVersion, lib.minorVersion);
    if (const HRESULT r = registry.unregisterClass(CLSID_qelwlw); FAILED(r))
        hr = r;
    return hr;
}

int fail(const QString &error)
{
    QTextStream(stderr) << "qelwlw: " << error << '\n';
    return 1;
}

// The registration switches; -1 when the arguments hold none.
int registration(const QStringList &args)
{
    for (const QString &arg : args.mid(1)) {
        if (!arg.startsWith(QLatin1Char('/')) && !arg.startsWith(QLatin1Char('-')))
            continue;
        const QString name = arg.mid(1).toUpper();
        const bool perUser = name.endsWith(QLatin1String("PERUSER"));
        const QString folder = orlix::combus::activationFolder(perUser);
        QString error;
        if (name == QLatin1String("REGSERVER") || name == QLatin1String("REGSERVERPERUSER")) {
            const QString program = programFile();
            if (!orlix::combus::writeActivationFile(folder, kServiceName, program, &error))
                return fail(error);
            if (FAILED(writeClassRegistry(program)))
                return fail(QStringLiteral("The class registry cannot be written."));
            return 0;
        }
        if (name == QLatin1String("UNREGSERVER") || name == QLatin1String("UNREGSERVERPERUSER")) {
            if (!orlix::combus::removeActivationFile(folder, kServiceName, &error))
                return fail(error);
            if (FAILED(removeClassRegistry()))
                return fail(QStringLiteral("The class registry cannot be written."));
            return 0;
        }
    }
    return -1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (const int code = registration(app.arguments()); code >= 0)
        return code;

    // The bus library announces a lost bus as this local signal. Listened to
    // before the name is claimed: a bus lost as soon as a client could see the
    // name must still end the bridge.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return fail(QStringLiteral("The session bus cannot be reached."));
    bus.connect(QString(), QStringLiteral("/org/freedesktop/DBus/Local"),
                QStringLiteral("org.freedesktop.DBus.Local"), QStringLiteral("Disconnected"), &app,
                SLOT(quit()));
    const ComPtr<ClassFactory> factory = makeObject<ClassFactory>(createInstance<TQELWLW>);
    orlix::combus::BusClassServer server(kServiceName, factory.get(), qelwlwInfo(), false);
    QString error;
    if (!server.start(&error))
        return fail(error);
    QObject::connect(&server, &orlix::combus::BusClassServer::lastReferenceReleased, &app,
                     &QCoreApplication::quit);
    return app.exec();
}
