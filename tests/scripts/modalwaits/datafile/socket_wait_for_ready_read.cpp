// A reply read by blocking until it arrives.
QByteArray ReadReply(QLocalSocket &socket)
{
    if (!socket.waitForReadyRead(5000))
        return {};
    return socket.readAll();
}
