/*
 * Collects the settings of motion correction: a reference frame, or the previous frame instead, a
 * reference channel and a rolling-average length of 1..10. InitJovFile fills the channel list from
 * a document, selects its first entry and bounds the reference frame by the frame count. Ticking
 * "Use previous frame" disables the reference frame field, which keeps its value.
 */
#include "viewer/dialogs/tmotioncorrdlg.h"

#include "common/widgets/captionfit.h"
#include "common/widgets/windowplacement.h"
#include "datafile/tjovfile.h"
#include "viewer/dialogs/dialogsupport.h"
#include "viewer/dialogs/optiondialogs_p.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

MadeAtFirstUse<TMotionCorrDlg> MotionCorrDlg;

TMotionCorrDlg::TMotionCorrDlg(QWidget *parent) : QDialog(parent)
{
    setFont(DialogFont());
    setWindowTitle(tr("Motion correction settings"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight);
    SpinEdit1 = new QSpinBox(this);
    SpinEdit1->setRange(1, 10000000);
    // Frame numbers are 1-based; the upper bound holds only until InitJovFile lowers it to the
    // frame count.
    SpinEdit1->setValue(1);
    CheckBox1 = new QCheckBox(tr("Use previous frame"), this);
    ComboBox1 = new QComboBox(this);
    SpinEdit2 = new QSpinBox(this);
    SpinEdit2->setRange(1, 10);
    SpinEdit2->setValue(1);
    form->addRow(tr("Reference frame"), SpinEdit1);
    form->addRow(QString(), CheckBox1);
    form->addRow(tr("Reference channel"), ComboBox1);
    form->addRow(tr("Rolling average"), SpinEdit2);
    layout->addLayout(form);
    layout->addStretch();

    auto *buttons = OptionDialogs::OKCancelRow(this, OKBtn, CancelBtn);
    layout->addLayout(buttons);
    // clicked runs only on user clicks, so a setChecked elsewhere leaves the field's enabled state
    // unchanged.
    connect(CheckBox1, &QCheckBox::clicked, this, &TMotionCorrDlg::CheckBox1Click);
    ResizeForCaption(this, 271, 218);
    // Centred on the screen below the main window at each show.
    KeepCentredInPlacementArea(this, size());
}

void TMotionCorrDlg::InitJovFile(const TJovFile *aFile)
{
    // A null file leaves the list and bound from the last use.
    if (!aFile)
        return;
    FillChannelList(ComboBox1, *aFile);
    // Each call selects the first channel again, or none if the list is empty.
    ComboBox1->setCurrentIndex(ComboBox1->count() > 0 ? 0 : -1);
    // At least 1, so an empty file gives 1..1; a larger kept value is clamped.
    SpinEdit1->setMaximum(std::max(aFile->FrameCount(), 1));
}

void TMotionCorrDlg::CheckBox1Click()
{
    SpinEdit1->setEnabled(!CheckBox1->isChecked());
}

int TMotionCorrDlg::SelectedCh() const
{
    return SelectedChannel(ComboBox1);
}
