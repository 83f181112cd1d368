// A bus call told to block: the thread waits for the answer.
QDBusMessage askAndWait(QDBusMessage message)
{
    return sessionConnection().call(message, QDBus::Block, 30000);
}
