#pragma once
// TDetectROIDlg: the settings of ROI detection (channel, template frames,
// detection range, minimal area, threshold, ROIs on every channel). The
// viewer calls SetGUI, shows it modally and runs DetectROIs with the values.
// Made at its first use; what SetGUI does not reset keeps its last value.

#include "common/madeatfirstuse.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class TJovFile;

class TDetectROIDlg : public QDialog
{
    Q_OBJECT
public:
    explicit TDetectROIDlg(QWidget *parent = nullptr);

    void SetGUI(TJovFile *aJovFile);
    // For a floating-point result file: the threshold's real value in Label7.
    void SpinEdit3Change();
    int SelectedCh() const;

    // The document of the last SetGUI while the dialog is in use.
    TJovFile *jovFile = nullptr;

    QComboBox *ComboBox1 = nullptr;
    QSpinBox *SpinEdit5 = nullptr, *SpinEdit6 = nullptr; // template from, to
    QSpinBox *SpinEdit1 = nullptr, *SpinEdit2 = nullptr; // detect from, to
    QSpinBox *SpinEdit4 = nullptr;                       // minimal area
    QSpinBox *SpinEdit3 = nullptr;                       // threshold
    QLabel *Label7 = nullptr;
    QLabel *ThresholdLabel = nullptr; // "Threshold (1..N)"
    QCheckBox *CheckBox1 = nullptr;
    QPushButton *OKBtn = nullptr, *CancelBtn = nullptr;

    // Also forgets the document.
    void done(int result) override;
};

// The program's one dialog: the shell sets how it is made, and its first
// command's Get() makes it; kept hidden between uses.
extern MadeAtFirstUse<TDetectROIDlg> DetectROIDlg;
