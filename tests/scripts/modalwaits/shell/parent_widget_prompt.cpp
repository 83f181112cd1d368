// The window given may be null: a dialog made without an owner has no parent.
void TPrefDlg::WarnUnsaved()
{
    PromptService::messageDlg(tr("The preferences were not saved."), mtWarning, {mbOK},
                              parentWidget());
}
