// A dialog opened window-modal, then waited for by pumping the queue.
void TViewer::AskChannel(TChannelDlg *dialog)
{
    dialog->open();
    while (dialog->isVisible())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}
