#pragma once
// The client side of the bus adapter: one object created from a class object
// served on the session bus (which the bus starts through its activation
// file when needed), its methods called with their bus arguments, and its
// reference released when the client object ends. Nothing here blocks the
// thread: the answers come through the event loop, and a caller that needs
// one waits through the pump it installed (platform/base/eventpump.h, a
// window's guard); without one the wait does not start.

#include "platform/base/hresult.h"

#include <QDBusConnection>
#include <QDBusPendingCall>
#include <QDeadlineTimer>
#include <QString>
#include <QVariantList>

#include <memory>

namespace orlix::combus {

class BusObject
{
public:
    // Asks the class served under serviceName for an object and returns at
    // once; the first call waits for the answer (30 s from here at most).
    // Null with a reason when the bus cannot be reached.
    static std::unique_ptr<BusObject> create(const QString &serviceName, QString *error = nullptr);
    ~BusObject();

    enum class State { Created, NoObject, NoPump };
    // Waits for the object through the caller's pump: Created; NoObject when
    // the class gave none (not served, no answer in time); NoPump when no pump
    // is installed. The reason in error for the last two.
    State created(QString *error = nullptr);

    // Calls "Orlix.<interface>.<member>" once the object is there, waiting
    // for both through the caller's pump; S_OK, or the failure's HRESULT
    // (E_FAIL when the bus gives none, or without a pump or an object) with
    // its description in error.
    HRESULT call(const QString &interface, const QString &member, const QVariantList &args,
                 QString *error = nullptr, int timeoutMs = 120000);

private:
    BusObject(QDBusConnection connection, QString service, QDBusPendingCall creation);
    QDBusConnection m_connection;
    QString m_service;
    QDBusPendingCall m_creation;
    QDeadlineTimer m_creationDeadline;
    QString m_path;
};

} // namespace orlix::combus
