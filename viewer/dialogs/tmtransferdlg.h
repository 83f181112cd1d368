#pragma once
// TMTransferDlg: the choices of an export of frames to MATLAB (channel,
// frame range, array names, workspace). The viewer and the video window
// initialise it, show it modally, check the range and send the frames. Made
// at its first use; what the init functions do not reset keeps its value.

#include "common/madeatfirstuse.h"
#include "common/widgets/elidedlabel.h"

#include <QDialog>

#include <array>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;
class TJovFile;

class TMTransferDlg : public QDialog
{
    Q_OBJECT
public:
    explicit TMTransferDlg(QWidget *parent = nullptr);

    // Frames of a document: the channel buttons for its enabled channels.
    void InitGUI(const TJovFile *afile);
    // Frames of the behaviour video: no channel buttons.
    void InitGUIForVideo(const TJovFile *afile);
    // 0..3 for the first checked channel button, 0 when none is checked.
    int SelectedCh() const;
    // Label6 := base name + "_" + first extension.
    void Edit1Change();

    std::array<QRadioButton *, 4> RadioButtons{}; // RadioButton1..RadioButton4
    QSpinBox *SpinEdit1 = nullptr, *SpinEdit2 = nullptr, *SpinEdit3 = nullptr;
    QLineEdit *Edit1 = nullptr;
    ElidedLabel *Label6 = nullptr;
    QListWidget *ListBox1 = nullptr;
    QPushButton *BitBtn1 = nullptr, *BitBtn2 = nullptr;
};

// The program's one dialog: the shell sets how it is made, and its first
// command's Get() makes it; kept hidden between uses.
extern MadeAtFirstUse<TMTransferDlg> MTransferDlg;
