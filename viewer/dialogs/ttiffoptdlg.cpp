/*
 * Builds the TIFF export options dialog: one tick box per channel, an all-frames-in-each-episode
 * box and a frame range. InitGUI resets all of them from a document before each use, and
 * CheckBox5Click disables the range while the episode box is ticked. TIFFOptDlg hands out the one
 * kept dialog.
 */
#include "viewer/dialogs/ttiffoptdlg.h"

#include "datafile/tjovfile.h"
#include "viewer/dialogs/optiondialogs_p.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace OptionDialogs;

TTIFFOptDlg::TTIFFOptDlg(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(tr("Save as TIFF File"));
    SetDialogFont(this);
    auto *top = new QVBoxLayout(this);
    top->addWidget(new QLabel(tr("Save"), this));
    for (std::size_t c = 0; c < ChannelBoxes.size(); ++c) {
        // These captions are placeholders; InitGUI replaces them with the file's channel names.
        ChannelBoxes[c] = new QCheckBox(tr("Channel %1").arg(c + 1), this);
        top->addWidget(ChannelBoxes[c]);
    }
    CheckBox5 = new QCheckBox(tr("All frames in each episode"), this);
    // clicked is emitted only for the user's clicks, which is why InitGUI calls CheckBox5Click
    // after setChecked.
    connect(CheckBox5, &QCheckBox::clicked, this, &TTIFFOptDlg::CheckBox5Click);
    top->addWidget(CheckBox5);
    SpinEdit1 = SpinEdit(this, 1, 1000000, 1);
    SpinEdit2 = SpinEdit(this, 1, 1000000, 1);
    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(tr("From Frame"), this), 0, 0);
    grid->addWidget(SpinEdit1, 0, 1);
    grid->addWidget(new QLabel(tr("To Frame"), this), 1, 0);
    grid->addWidget(SpinEdit2, 1, 1);
    grid->setColumnStretch(1, 1);
    top->addLayout(grid);
    top->addStretch(1);
    top->addLayout(OKCancelRow(this, OKBtn, CancelBtn));
    FitClient(this, 257, 261);
}

void TTIFFOptDlg::InitGUI(const TJovFile &afile)
{
    for (std::size_t c = 0; c < ChannelBoxes.size(); ++c) {
        const bool enabled = afile.GetScanningChsEnabled(int(c));
        // A channel without a name (a disabled one, often) keeps a caption.
        const QString name = afile.GetScanningChsName(int(c));
        ChannelBoxes[c]->setText(name.isEmpty() ? tr("Imaging Ch %1").arg(c + 1) : name);
        // A disabled channel ends up unticked and cannot be ticked.
        ChannelBoxes[c]->setChecked(enabled);
        ChannelBoxes[c]->setEnabled(enabled);
    }
    // Unticked before it may be hidden, so a hidden box never counts as ticked.
    CheckBox5->setChecked(false);
    CheckBox5->setVisible(afile.IsEpisodic());
    // Called explicitly because setChecked does not emit clicked, so the frame edits would
    // otherwise keep their old enabled state.
    CheckBox5Click();
    // At least 1, so a document with 0 frames still gives the range 1..1.
    const int frames = std::max(afile.FrameCount(), 1);
    SpinEdit1->setMaximum(frames);
    SpinEdit2->setMaximum(frames);
    // The values are set after the maxima, so To Frame is not clamped by the previous document's
    // maximum.
    SpinEdit1->setValue(1);
    SpinEdit2->setValue(frames);
}

void TTIFFOptDlg::CheckBox5Click()
{
    SpinEdit1->setEnabled(!CheckBox5->isChecked());
    SpinEdit2->setEnabled(!CheckBox5->isChecked());
}

TTIFFOptDlg *TIFFOptDlg()
{
    return Kept<TTIFFOptDlg>();
}
