/*
 * Collects the settings of an AVI movie: an all-channels box or one channel, a first and a last
 * frame, and a frame rate. Each Init* entry point sets the window title, fills the channel list
 * and bounds both frame fields by the document's frame count through SetFrameRange. It then shows
 * or hides the channel and rate rows through ShowChannelAndRate. InitFRET swaps the channel list
 * for one fixed entry with both controls locked. InitVideo runs InitGUI and then hides those rows.
 * SelectedCh reads the result back.
 */
#include "viewer/dialogs/taviooptdlg.h"

#include "datafile/tjovfile.h"
#include "viewer/dialogs/dialogsupport.h"
#include "viewer/dialogs/optiondialogs_p.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <initializer_list>

using namespace OptionDialogs;

namespace {
// The client size given to FitClient at construction and whenever ShowChannelAndRate shows the
// rows; hidden rows pass a height of 0 and keep this width.
constexpr int ClientWidth = 319;
constexpr int ClientHeight = 261;
} // namespace

TAVIOptDlg::TAVIOptDlg(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(tr("Create AVI Movie"));
    SetDialogFont(this);
    CheckBox1 = new QCheckBox(tr("All channels or"), this);
    Label5 = new QLabel(tr("Channel"), this);
    ComboBox1 = new QComboBox(this);
    SpinEdit1 = SpinEdit(this, 1, 1000000, 1);
    SpinEdit2 = SpinEdit(this, 1, 1000000, 1);
    Label2 = new QLabel(tr("Frame Rate"), this);
    SpinEdit3 = SpinEdit(this, 1, 500, 1);
    Label4 = new QLabel(tr("(fps)"), this);
    // clicked is emitted only for user clicks, not for setChecked, so InitFRET locks the combo box
    // itself.
    connect(CheckBox1, &QCheckBox::clicked, this, &TAVIOptDlg::CheckBox1Click);

    auto *grid = new QGridLayout;
    grid->addWidget(CheckBox1, 0, 0, 1, 3);
    grid->addWidget(Label5, 1, 0);
    grid->addWidget(ComboBox1, 1, 1, 1, 2);
    grid->addWidget(new QLabel(tr("From Frame"), this), 2, 0);
    grid->addWidget(SpinEdit1, 2, 1);
    grid->addWidget(new QLabel(tr("To Frame"), this), 3, 0);
    grid->addWidget(SpinEdit2, 3, 1);
    grid->addWidget(Label2, 4, 0);
    grid->addWidget(SpinEdit3, 4, 1);
    grid->addWidget(Label4, 4, 2);
    grid->setColumnStretch(1, 1);
    auto *top = new QVBoxLayout(this);
    top->addLayout(grid);
    top->addStretch(1);
    top->addLayout(OKCancelRow(this, OKBtn, CancelBtn));
    FitClient(this, ClientWidth, ClientHeight);
}

void TAVIOptDlg::SetFrameRange(const TJovFile &afile)
{
    // At least 1, so the maximum never falls below the fields' minimum of 1: a file with 0 frames
    // gives 1..1.
    const int frames = std::max(afile.FrameCount(), 1);
    // setMaximum clamps the value the field keeps from the last use: a From of 50 becomes 20 for a
    // 20-frame file.
    SpinEdit1->setMaximum(frames);
    SpinEdit2->setMaximum(frames);
    SpinEdit2->setValue(frames);
}

void TAVIOptDlg::InitGUI(const TJovFile &afile)
{
    // InitFRET changes the title, so it is set back here.
    setWindowTitle(tr("Create AVI Movie"));
    // Both enabled again after the FRET window's use; the box keeps its state.
    CheckBox1->setEnabled(true);
    ComboBox1->setEnabled(true);
    FillChannelList(ComboBox1, afile);
    // The default imaging channel is the first enabled one: the first entry.
    ComboBox1->setCurrentIndex(ComboBox1->count() > 0 ? 0 : -1);
    SetFrameRange(afile);
    ShowChannelAndRate(true);
}

void TAVIOptDlg::InitFRET(const TJovFile &afile)
{
    setWindowTitle(tr("Create FRET AVI Movie"));
    // The one fixed entry replaces the channel list until the next InitGUI fills it again.
    ComboBox1->clear();
    ComboBox1->addItem(tr("FRET Channel"), 0);
    ComboBox1->setCurrentIndex(0);
    // Ticked, so SelectedCh answers -1 and the entry's channel 0 is never read.
    CheckBox1->setChecked(true);
    CheckBox1->setEnabled(false);
    ComboBox1->setEnabled(false);
    SetFrameRange(afile);
    // Shows the rows again after an InitVideo hid them.
    ShowChannelAndRate(true);
}

void TAVIOptDlg::InitVideo(const TJovFile &afile)
{
    InitGUI(afile);
    // Runs after InitGUI, so the hidden channel and rate controls still get InitGUI's reset
    // values.
    ShowChannelAndRate(false);
}

void TAVIOptDlg::ShowChannelAndRate(bool visible)
{
    // The checkbox, channel and rate rows; the From and To rows always stay.
    for (QWidget *w :
         std::initializer_list<QWidget *>{ComboBox1, Label5, CheckBox1, Label2, SpinEdit3, Label4})
        w->setVisible(visible);
    // Without those rows the dialog shrinks to the controls it shows.
    layout()->activate();
    FitClient(this, ClientWidth, visible ? ClientHeight : 0);
}

int TAVIOptDlg::SelectedCh() const
{
    return CheckBox1->isChecked() ? -1 : SelectedChannel(ComboBox1);
}

void TAVIOptDlg::CheckBox1Click()
{
    // A ticked box means every channel, so the single-channel choice is locked.
    ComboBox1->setEnabled(!CheckBox1->isChecked());
}

TAVIOptDlg *AVIOptDlg()
{
    return Kept<TAVIOptDlg>();
}
