// A call through any interface's base class, which waits for the answer.
bool release(QDBusAbstractInterface *object)
{
    return object->call("Release").type() == QDBusMessage::ReplyMessage;
}
