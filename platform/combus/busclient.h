#pragma once
// The client side of the bus adapter: one object created from a class object
// served on the session bus (which the bus starts through its activation
// file when needed), its methods called with their bus arguments, and its
// reference released when the client object ends.

#include "platform/base/hresult.h"

#include <QDBusConnection>
#include <QString>
#include <QVariantList>

#include <memory>

namespace orlix::combus {

class BusObject
{
public:
    // Creates an object of the class served under serviceName; null with a
    // reason when the bus or the class cannot be reached.
    static std::unique_ptr<BusObject> create(const QString &serviceName, QString *error = nullptr);
    ~BusObject();

    // Calls "Orlix.<interface>.<member>"; S_OK, or the failure's HRESULT
    // (E_FAIL when the bus gives none) with its description in error.
    HRESULT call(const QString &interface, const QString &member, const QVariantList &args,
                 QString *error = nullptr, int timeoutMs = 120000);

private:
    BusObject(QDBusConnection connection, QString service, QString path);
    QDBusConnection m_connection;
    QString m_service;
    QString m_path;
};

} // namespace orlix::combus
