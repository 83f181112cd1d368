// A wait below the window tiers that passes the queue itself: the handler
// that called it learns nothing of a close meanwhile.
bool OctaveLink::answer()
{
    while (!m_answered)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return true;
}
