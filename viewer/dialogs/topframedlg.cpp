/*
 * Builds the general frame-operation dialog: a source channel list, a destination list and four
 * spin edits, each with its own label. InitGUI fits the channel list and the frame edits to a
 * document. The caller fills the destinations, relabels the edits, sets the caption with
 * SetCaption and chooses which edits show; SelectedCh reads the channel number stored with the
 * chosen entry.
 */
#include "viewer/dialogs/topframedlg.h"

#include "common/widgets/windowplacement.h"

#include "common/widgets/captionfit.h"
#include "datafile/tjovfile.h"
#include "viewer/dialogs/dialogsupport.h"
#include "viewer/dialogs/optiondialogs_p.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

MadeAtFirstUse<TOpFrameDlg> OpFrameDlg;

TOpFrameDlg::TOpFrameDlg(QWidget *parent) : QDialog(parent)
{
    setFont(DialogFont());
    auto *form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight);
    ComboBox2 = new QComboBox(this);
    ComboBox1 = new QComboBox(this);
    form->addRow(tr("From Channel"), ComboBox2);
    form->addRow(tr("Destination"), ComboBox1);
    // Makes one labelled spin edit with the given range and value 1, and adds it as a form row.
    // The labels are only placeholders that the caller replaces.
    const auto spin = [&](QLabel *&label, QSpinBox *&edit, const QString &text, int min, int max) {
        label = new QLabel(text, this);
        edit = new QSpinBox(this);
        edit->setRange(min, max);
        edit->setValue(1);
        form->addRow(label, edit);
    };
    spin(Label1, SpinEdit1, tr("From Frame"), 1, 100000);
    spin(Label3, SpinEdit2, tr("To Frame"), 1, 100000);
    // The last two edits accept 0, unlike the first two.
    spin(Label4, SpinEdit3, tr("To Frame"), 0, 100000);
    spin(Label5, SpinEdit4, tr("To Frame"), 0, 1000000);

    auto *buttons = OptionDialogs::OKCancelRow(this, BitBtn1, BitBtn2);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addStretch();
    layout->addLayout(buttons);
    KeepCentredInPlacementArea(this, QSize(268, 291));
}

void TOpFrameDlg::InitGUI(const TJovFile *afile)
{
    if (!afile)
        return;
    FillChannelList(ComboBox2, *afile);
    // The first channel is selected, or nothing when no channel is enabled.
    ComboBox2->setCurrentIndex(ComboBox2->count() > 0 ? 0 : -1);
    const int frames = afile->FrameCount();
    for (QSpinBox *edit : {SpinEdit1, SpinEdit2, SpinEdit3, SpinEdit4})
        edit->setMaximum(std::max(frames, edit->minimum()));
    // With 0 frames, this value is clamped up to the minimum of 1.
    SpinEdit2->setValue(frames);
}

void TOpFrameDlg::SetCaption(const QString &caption)
{
    setWindowTitle(caption);
    // Resizes after the caption is set, so the width can take the new text into account.
    ResizeForCaption(this, 268, 291);
}

int TOpFrameDlg::SelectedCh() const
{
    return SelectedChannel(ComboBox2);
}
