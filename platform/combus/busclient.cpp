#include "platform/combus/busclient.h"

#include "platform/base/eventpump.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QTimer>

#include <algorithm>

namespace orlix::combus {

namespace {
const QString kServerError = QStringLiteral("Orlix.Error");
const QString kNoPump = QStringLiteral("The bus is waited for only through a window's wait.");
constexpr int kCreateTimeoutMs = 30000;
// The bus library ends a call at its timeout itself; the wait's own limit is
// this much later.
constexpr int kWaitMarginMs = 1000;

// Waits for pending through the caller's pump until it finishes or deadline
// passes; false when it did not finish (or no pump is installed).
bool waitThroughPump(const QDBusPendingCall &pending, const QDeadlineTimer &deadline)
{
    if (pending.isFinished())
        return true;
    if (!canPumpEvents())
        return false;
    // The watcher's own event wakes the pass when the answer comes; the
    // timer when none does.
    const QDBusPendingCallWatcher watcher(pending);
    QTimer wake;
    wake.setSingleShot(true);
    while (!watcher.isFinished() && !deadline.hasExpired()) {
        wake.start(int(std::max<qint64>(1, deadline.remainingTime())));
        if (!pumpEvents(QEventLoop::WaitForMoreEvents))
            return false;
    }
    return watcher.isFinished();
}

QDeadlineTimer deadlineIn(int timeoutMs)
{
    return QDeadlineTimer(qint64(timeoutMs) + kWaitMarginMs);
}

void release(const QDBusConnection &connection, const QString &service, const QString &path)
{
    QDBusMessage message = QDBusMessage::createMethodCall(
        service, path, QStringLiteral("Orlix.IUnknown"), QStringLiteral("Release"));
    message.setAutoStartService(false);
    // A client that ends before this is sent loses its references all the same.
    QDBusConnection(connection).send(message);
}

// The object's path in a creation's answer; empty for none.
QString createdPath(const QDBusMessage &reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1 ||
        !reply.arguments().first().canConvert<QDBusObjectPath>())
        return {};
    return reply.arguments().first().value<QDBusObjectPath>().path();
}

} // namespace

BusObject::BusObject(QDBusConnection connection, QString service, QDBusPendingCall creation)
    : m_connection(std::move(connection)), m_service(std::move(service)),
      m_creation(std::move(creation)), m_creationDeadline(deadlineIn(kCreateTimeoutMs))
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
    QDBusPendingCall creation =
        bus.asyncCall(QDBusMessage::createMethodCall(
                          serviceName, QStringLiteral("/Orlix/ClassObject"),
                          QStringLiteral("Orlix.IClassFactory"), QStringLiteral("CreateInstance")),
                      kCreateTimeoutMs);
    return std::unique_ptr<BusObject>(new BusObject(bus, serviceName, std::move(creation)));
}

BusObject::~BusObject()
{
    if (!m_path.isEmpty()) {
        release(m_connection, m_service, m_path);
        return;
    }
    if (m_creation.isFinished()) {
        const QString path = createdPath(m_creation.reply());
        if (!path.isEmpty())
            release(m_connection, m_service, path);
        return;
    }
    // Still unanswered: the object, if one comes, is released when it does.
    auto *later = new QDBusPendingCallWatcher(m_creation);
    QObject::connect(later, &QDBusPendingCallWatcher::finished, later,
                     [connection = m_connection, service = m_service](QDBusPendingCallWatcher *w) {
                         const QString path = createdPath(w->reply());
                         if (!path.isEmpty())
                             release(connection, service, path);
                         w->deleteLater();
                     });
}

BusObject::State BusObject::created(QString *error)
{
    if (!m_path.isEmpty())
        return State::Created;
    if (!waitThroughPump(m_creation, m_creationDeadline)) {
        if (!m_creation.isFinished() && !canPumpEvents()) {
            if (error)
                *error = kNoPump;
            return State::NoPump;
        }
        if (error)
            *error = QStringLiteral("%1 gave no object in time.").arg(m_service);
        return State::NoObject;
    }
    const QDBusMessage reply = m_creation.reply();
    m_path = createdPath(reply);
    if (!m_path.isEmpty())
        return State::Created;
    if (error)
        *error = reply.errorMessage().isEmpty()
                     ? QStringLiteral("%1 gave no object.").arg(m_service)
                     : reply.errorMessage();
    return State::NoObject;
}

HRESULT BusObject::call(const QString &interface, const QString &member, const QVariantList &args,
                        QString *error, int timeoutMs)
{
    if (created(error) != State::Created)
        return E_FAIL;
    if (!canPumpEvents()) {
        if (error)
            *error = kNoPump;
        return E_FAIL;
    }
    QDBusMessage message = QDBusMessage::createMethodCall(
        m_service, m_path, QStringLiteral("Orlix.") + interface, member);
    message.setArguments(args);
    // A bridge that has ended is not started again for an object it no longer has.
    message.setAutoStartService(false);
    const QDBusPendingCall pending = m_connection.asyncCall(message, timeoutMs);
    if (!waitThroughPump(pending, deadlineIn(timeoutMs))) {
        if (error)
            *error = QStringLiteral("%1 did not answer in time.").arg(m_service);
        return E_FAIL;
    }
    const QDBusMessage reply = pending.reply();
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
