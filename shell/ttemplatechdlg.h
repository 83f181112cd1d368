#pragma once
// The imaging channel of a data file that serves as the template of a new
// workspace: the only enabled one, or the one the user picks.

#include <QDialog>

class QListWidget;
class TJovFile;

class TTemplateChDlg : public QDialog
{
    Q_OBJECT

public:
    explicit TTemplateChDlg(QWidget *parent = nullptr);
    QListWidget *ListBox1 = nullptr;
};

// The program's one template-channel dialog, made at first use.
TTemplateChDlg *TemplateChDlg();

// The 0-based channel: without asking when exactly one channel is enabled,
// -1 when none is, else the entry the dialog leaves selected (also after
// Cancel, which does not take back the choice); -1 also when the file closed
// while window's handler waited on the dialog.
int GetTemplateChIndex(TJovFile &file, QWidget *window = nullptr);
