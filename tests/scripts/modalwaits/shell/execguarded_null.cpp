// A guarded wait on no window at all.
void TMainform::AskAccount(TCloudSettingsDlg &dialog)
{
    execGuarded(nullptr, dialog);
}
