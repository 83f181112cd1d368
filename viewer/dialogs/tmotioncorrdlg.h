#pragma once
// TMotionCorrDlg: the settings of a motion correction (reference frame or
// the previous frame, reference channel, rolling average). Made at its
// first use; what InitJovFile does not reset keeps its last value.

#include "common/madeatfirstuse.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QPushButton;
class QSpinBox;
class TJovFile;

class TMotionCorrDlg : public QDialog
{
    Q_OBJECT
public:
    explicit TMotionCorrDlg(QWidget *parent = nullptr);

    void InitJovFile(const TJovFile *aFile);
    // "Reference frame" is enabled exactly when "Use previous frame" is not ticked.
    void CheckBox1Click();
    int SelectedCh() const;

    QSpinBox *SpinEdit1 = nullptr; // "Reference frame"
    QCheckBox *CheckBox1 = nullptr;
    QComboBox *ComboBox1 = nullptr;
    QSpinBox *SpinEdit2 = nullptr; // "Rolling average"
    QPushButton *OKBtn = nullptr, *CancelBtn = nullptr;
};

// The program's one dialog: the shell sets how it is made, and its first
// command's Get() makes it; kept hidden between uses.
extern MadeAtFirstUse<TMotionCorrDlg> MotionCorrDlg;
