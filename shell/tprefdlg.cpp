/*
 * A modal preferences dialog with two check boxes, one for verbose TIFF conversion and one for
 * verbose motion correction, plus OK and Cancel; Execute loads the caller's two flags into the
 * boxes, runs the dialog, and writes the boxes back into the flags only when the dialog is
 * accepted.
 */
#include "shell/tprefdlg.h"

#include "common/widgets/modalscope.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QVBoxLayout>

TPrefDlg::TPrefDlg(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(tr("Preferences"));
    auto *layout = new QVBoxLayout(this);
    VerboseTIFFCheck = new QCheckBox(tr("Verbose TIFF file conversion"), this);
    VerboseMotionCheck = new QCheckBox(tr("Verbose motion correction"), this);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(VerboseTIFFCheck);
    layout->addWidget(VerboseMotionCheck);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Wide enough for the caption in the title bar.
    setMinimumWidth(fontMetrics().horizontalAdvance(windowTitle()) * 5);
}

bool TPrefDlg::Execute(bool &verboseTIFF, bool &verboseMotionCorrection)
{
    VerboseTIFFCheck->setChecked(verboseTIFF);
    VerboseMotionCheck->setChecked(verboseMotionCorrection);
    // On Cancel or close the caller's flags stay exactly as they came in.
    if (execGuarded(*this) != QDialog::Accepted)
        return false;
    verboseTIFF = VerboseTIFFCheck->isChecked();
    verboseMotionCorrection = VerboseMotionCheck->isChecked();
    return true;
}
