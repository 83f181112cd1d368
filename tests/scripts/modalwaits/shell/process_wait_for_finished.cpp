// A child process waited for on the GUI thread: every window freezes.
void RefreshDatabase(const QString &updater, const QString &folder)
{
    QProcess p;
    p.start(updater, {folder});
    p.waitForFinished(60000);
}
