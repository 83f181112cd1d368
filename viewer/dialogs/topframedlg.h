#pragma once
// TOpFrameDlg: the general frame-operation dialog (a channel, a destination
// workspace and up to four frame numbers). The viewer sets the caption, the
// labels, which of the last spin edits show and the destinations before each
// use, shows it modally and reads the values. Made at its first use; what
// InitGUI does not reset keeps its last value.

#include "common/madeatfirstuse.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class TJovFile;

class TOpFrameDlg : public QDialog
{
    Q_OBJECT
public:
    explicit TOpFrameDlg(QWidget *parent = nullptr);

    // The enabled imaging channels of afile, the first selected; every frame
    // edit's maximum becomes the frame count, "To Frame" the frame count.
    void InitGUI(const TJovFile *afile);
    // The channel of the selected "From Channel" entry; -1 when none.
    int SelectedCh() const;
    // The caption the caller sets, the window widened to show it whole.
    void SetCaption(const QString &caption);

    QComboBox *ComboBox2 = nullptr; // "From Channel"
    QComboBox *ComboBox1 = nullptr; // "Destination"
    QLabel *Label1 = nullptr, *Label3 = nullptr, *Label4 = nullptr, *Label5 = nullptr;
    QSpinBox *SpinEdit1 = nullptr, *SpinEdit2 = nullptr, *SpinEdit3 = nullptr,
             *SpinEdit4 = nullptr;
    QPushButton *BitBtn1 = nullptr, *BitBtn2 = nullptr;
};

// The program's one dialog: the shell sets how it is made, and its first
// command's Get() makes it; kept hidden between uses.
extern MadeAtFirstUse<TOpFrameDlg> OpFrameDlg;
