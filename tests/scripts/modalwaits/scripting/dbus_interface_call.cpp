// A call through an interface object, which waits for the answer.
QString bridgeName(const QString &service)
{
    QDBusInterface bridge(service, "/Orlix/ClassObject", "Orlix.IClassFactory");
    const QDBusReply<QDBusObjectPath> made = bridge.call("CreateInstance");
    return made.isValid() ? made.value().path() : QString();
}
