// A helper of common/ that shows a box on behalf of no window.
void ReportWriteError(const QString &fileName)
{
    PromptService::messageDlg(QObject::tr("Cannot write %1.").arg(fileName), mtError, {mbOK});
}
