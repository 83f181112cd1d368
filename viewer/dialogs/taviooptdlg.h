#pragma once
// The options of an AVI movie: range, channel and frame rate. One dialog is
// kept for the program's run (AVIOptDlg()), so it keeps what the user left in
// it between uses; each Init* resets what it sets and shows or hides every
// row it governs.

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class TJovFile;

class TAVIOptDlg : public QDialog
{
    Q_OBJECT

public:
    explicit TAVIOptDlg(QWidget *parent = nullptr);

    void InitGUI(const TJovFile &afile);
    // The FRET window's movie: its one ratio channel.
    void InitFRET(const TJovFile &afile);
    // The behaviour video's movie: a range only (no channel, the camera's rate).
    void InitVideo(const TJovFile &afile);
    // -1 when "All channels or" is ticked, else the selected entry's channel.
    int SelectedCh() const;
    void CheckBox1Click();

    QCheckBox *CheckBox1 = nullptr;
    QLabel *Label5 = nullptr; // "Channel"
    QComboBox *ComboBox1 = nullptr;
    QSpinBox *SpinEdit1 = nullptr; // "From Frame"
    QSpinBox *SpinEdit2 = nullptr; // "To Frame"
    QLabel *Label2 = nullptr;      // "Frame Rate"
    QSpinBox *SpinEdit3 = nullptr;
    QLabel *Label4 = nullptr; // "(fps)"
    QPushButton *OKBtn = nullptr, *CancelBtn = nullptr;

private:
    void SetFrameRange(const TJovFile &afile);
    void ShowChannelAndRate(bool visible);
};

// The program's one AVI options dialog, made at first use and kept until exit.
TAVIOptDlg *AVIOptDlg();
