#pragma once
// The options of a TIFF export: which channels and which frames. One dialog is
// kept for the program's run (TIFFOptDlg()); InitGUI resets what it sets.

#include <QDialog>

#include <array>

class QCheckBox;
class QPushButton;
class QSpinBox;
class TJovFile;

class TTIFFOptDlg : public QDialog
{
    Q_OBJECT

public:
    explicit TTIFFOptDlg(QWidget *parent = nullptr);

    void InitGUI(const TJovFile &afile);
    void CheckBox5Click();

    std::array<QCheckBox *, 4> ChannelBoxes{}; // CheckBox1..CheckBox4, channels 0..3
    QCheckBox *CheckBox5 = nullptr;            // "All frames in each episode"
    QSpinBox *SpinEdit1 = nullptr;             // "From Frame"
    QSpinBox *SpinEdit2 = nullptr;             // "To Frame"
    QPushButton *OKBtn = nullptr, *CancelBtn = nullptr;
};

// The program's one TIFF options dialog, made at first use and kept until exit.
TTIFFOptDlg *TIFFOptDlg();
