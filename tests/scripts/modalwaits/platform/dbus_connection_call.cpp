// A call on a connection, whose default mode waits for the answer.
bool ping(const QString &service)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QDBusMessage reply = bus.call(
        QDBusMessage::createMethodCall(service, "/", "org.freedesktop.DBus.Peer", "Ping"));
    return reply.type() == QDBusMessage::ReplyMessage;
}
