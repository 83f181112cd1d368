#pragma once
// The bus adapter: one class object of the COM-shaped runtime served on the
// D-Bus session bus, with every object it hands out.
//
//   service name       the class's ProgID ("Orlix.Application")
//   class object       "/Orlix/ClassObject", Orlix.IClassFactory.CreateInstance() -> o
//   objects            "/Orlix/<process token>/<n>", one path per object
//   interfaces         "Orlix.<interface name>"; property gets and puts are
//                      methods get_X and put_X; Orlix.IUnknown.Release() on every object
//   types              long i, short n, unsigned short q, double d, BSTR s, VARIANT_BOOL b,
//                      interface o ("/" is null), VARIANT v, SAFEARRAY
//                      (aiau a<elem>): lower bounds, counts (first dimension
//                      fastest), the elements; no dimensions is a null array
//   failures           error "Orlix.Error" with (description, HRESULT, source)
//
// Every path handed out counts one reference of the client it went to;
// Release drops one and a client that leaves the bus drops all of its. The
// object lives while any client holds it. Calls run one at a time on the
// thread that owns the server (the GUI thread); a call arriving meanwhile is
// answered once the running one has ended. Introspection comes from the
// type-library model, with DISPIDs and help strings as annotations. Callers
// under another user id are refused.

#include "platform/com/comptr.h"
#include "platform/com/typelib.h"

#include <QObject>
#include <QString>

#include <memory>

namespace orlix::combus {

class BusClassServer : public QObject
{
    Q_OBJECT
public:
    // factory: the class object; instances are queried for itf.iid.
    // singleUse: the service name is given up after the first CreateInstance.
    BusClassServer(QString serviceName, IClassFactory *factory,
                   const orlix::com::InterfaceInfo &itf, bool singleUse,
                   QObject *parent = nullptr);
    ~BusClassServer() override;

    // Connects to the session bus, exports the class object and claims the
    // service name; false with a reason when the bus or the name is not to be had.
    bool start(QString *error = nullptr);
    // Stops serving: the name is released and every object let go.
    void stop();
    // While held, calls wait (they are answered once the hold ends).
    void setHeld(bool held);
    // References clients hold now, over all objects.
    int referenceCount() const;
    // Whether the service name is still claimed.
    bool ownsName() const;

    // The largest number of elements a safe array from a client may have.
    static constexpr qint64 MaxArrayElements = qint64(1) << 27;
    // The token that object paths of this process carry.
    static QString processToken();

signals:
    // The last reference held by a client was released.
    void lastReferenceReleased();

private:
    class Impl;
    std::unique_ptr<Impl> d;
};

// Where activation files go: $XDG_DATA_HOME/dbus-1/services for one user,
// otherwise the services folder of the first of $XDG_DATA_DIRS.
QString activationFolder(bool perUser);
// Writes "<folder>/<serviceName>.service" starting program with "-Embedding";
// false with a reason when the folder or the file cannot be written.
bool writeActivationFile(const QString &folder, const QString &serviceName,
                         const QString &program, QString *error = nullptr);
// What the activation file of serviceName starting program holds.
QString activationFileText(const QString &serviceName, const QString &program);
// Makes sure the bus can start program for serviceName: unless the user's
// folder, or (without a file there) a shared folder of $XDG_DATA_DIRS, already
// holds exactly that file, the user's file is written and the session bus asked
// to read its folders again; false with a reason when it could not be.
bool refreshActivationFile(const QString &serviceName, const QString &program,
                           QString *error = nullptr);
// Removes the file; a file that is not there is no error.
bool removeActivationFile(const QString &folder, const QString &serviceName,
                          QString *error = nullptr);

} // namespace orlix::combus
