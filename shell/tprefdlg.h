#pragma once
// The preferences: whether TIFF conversion and motion correction report in
// detail. Created hidden at its first use and reused; each showing takes its
// values from the main window, and only OK hands them back.

#include <QDialog>

class QCheckBox;

class TPrefDlg : public QDialog
{
    Q_OBJECT
public:
    explicit TPrefDlg(QWidget *parent = nullptr);

    // Shows the dialog modally over the two fields; true (and the fields
    // changed) on OK.
    bool Execute(bool &verboseTIFF, bool &verboseMotionCorrection);

    QCheckBox *VerboseTIFFCheck = nullptr;
    QCheckBox *VerboseMotionCheck = nullptr;
};
