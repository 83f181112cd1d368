// A bus call that runs a nested loop of its own while it waits.
QDBusMessage askServer(const QDBusMessage &message)
{
    return serverConnection().call(message, QDBus::BlockWithGui);
}
