// A menu run at a position waits in its own loop.
void TViewer::ShowChannelMenu(const QPoint &at)
{
    if (QAction *chosen = m_channelMenu->exec(mapToGlobal(at)))
        chosen->trigger();
}
