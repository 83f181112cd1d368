#include "platform/combus/busclient.h"

#include <QDBusMessage>
#include <QDBusObjectPath>

namespace orlix::combus {

namespace {
const QString kServerError = QStringLiteral("Orlix.Error");
}

BusObject::BusObject(QDBusConnection connection, QString service, QString path)
    : m_connection(std::move(connection)), m_service(std::move(service)), m_path(std::move(path))
{
}

std::unique_ptr<BusObject> BusObject::create(const QString &serviceName, QString *error)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        if (error)
            *error = QStringLiteral("The session bus cannot be reached.");
        return nullptr;
    }
    const QDBusMessage reply = bus.call(
        QDBusMessage::createMethodCall(serviceName, QStringLiteral("/Orlix/ClassObject"),
                                       QStringLiteral("Orlix.IClassFactory"),
                                       QStringLiteral("CreateInstance")),
        QDBus::Block, 30000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1 ||
        !reply.arguments().first().canConvert<QDBusObjectPath>()) {
        if (error)
            *error = reply.errorMessage().isEmpty()
                         ? QStringLiteral("%1 gave no object.").arg(serviceName)
                         : reply.errorMessage();
        return nullptr;
    }
    const QString path = reply.arguments().first().value<QDBusObjectPath>().path();
    return std::unique_ptr<BusObject>(new BusObject(bus, serviceName, path));
}

BusObject::~BusObject()
{
    QDBusMessage release = QDBusMessage::createMethodCall(
        m_service, m_path, QStringLiteral("Orlix.IUnknown"), QStringLiteral("Release"));
    release.setAutoStartService(false);
    // A client that ends before this is sent loses its references all the same.
    m_connection.send(release);
}

HRESULT BusObject::call(const QString &interface, const QString &member, const QVariantList &args,
                        QString *error, int timeoutMs)
{
    QDBusMessage message = QDBusMessage::createMethodCall(
        m_service, m_path, QStringLiteral("Orlix.") + interface, member);
    message.setArguments(args);
    // A bridge that has ended is not started again for an object it no longer has.
    message.setAutoStartService(false);
    const QDBusMessage reply = m_connection.call(message, QDBus::Block, timeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return S_OK;
    if (error)
        *error = reply.errorMessage();
    // Orlix.Error carries (description, HRESULT, source): the code is its one int.
    if (reply.errorName() == kServerError)
        for (const QVariant &value : reply.arguments())
            if (value.typeId() == QMetaType::Int && FAILED(HRESULT(value.toInt())))
                return HRESULT(value.toInt());
    return E_FAIL;
}

} // namespace orlix::combus
