// A QEventLoop declared in the same file is still a nested loop.
void TViewer::WaitForReply()
{
    QEventLoop loop;
    connect(m_reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
}
