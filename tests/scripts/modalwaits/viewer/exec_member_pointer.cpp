// exec reached through a pointer to member.
int RunEither(QDialog &dialog, bool modal)
{
    int (QDialog::*run)() = modal ? &QDialog::exec : nullptr;
    return run ? (dialog.*run)() : 0;
}
