/*
 * Collects the settings of ROI detection: channel, template frames, detection frames, minimal
 * area, threshold and whether each ROI goes to every channel. SetGUI binds a document, fills its
 * channels, bounds all four frame fields by its frame count and shows Label7 only for a
 * floating-point file. Label7 then shows the threshold converted by the document's ScaleFP,
 * updated by SpinEdit3Change. done drops the document, so later threshold changes update nothing
 * until the next SetGUI.
 */
#include "viewer/dialogs/tdetectroidlg.h"

#include "common/widgets/captionfit.h"
#include "common/widgets/windowplacement.h"
#include "datafile/tjovfile.h"
#include "viewer/dialogs/dialogsupport.h"
#include "viewer/dialogs/optiondialogs_p.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

MadeAtFirstUse<TDetectROIDlg> DetectROIDlg;

namespace {

// The minimum is always 1.
QSpinBox *spinBox(QWidget *parent, int max, int value)
{
    auto *edit = new QSpinBox(parent);
    edit->setRange(1, max);
    edit->setValue(value);
    return edit;
}

QGroupBox *groupBox(const QString &title, QWidget *parent)
{
    return new QGroupBox(title, parent);
}

} // namespace

TDetectROIDlg::TDetectROIDlg(QWidget *parent) : QDialog(parent)
{
    setFont(DialogFont());
    setWindowTitle(tr("Detect ROIs"));
    auto *layout = new QVBoxLayout(this);

    auto *channel = groupBox(tr(" Imaging Channel "), this);
    auto *channelLayout = new QVBoxLayout(channel);
    ComboBox1 = new QComboBox(channel);
    channelLayout->addWidget(ComboBox1);
    layout->addWidget(channel);

    auto *tmpl = groupBox(tr(" Template "), this);
    auto *tmplLayout = new QHBoxLayout(tmpl);
    auto *tmplFrom = new QFormLayout, *tmplTo = new QFormLayout;
    SpinEdit5 = spinBox(tmpl, 1000000, 1);
    // The constructor's upper bounds hold only until SetGUI sets all four frame maxima to the
    // document's frame count.
    SpinEdit6 = spinBox(tmpl, 100000000, 1);
    tmplFrom->addRow(tr("From Frame"), SpinEdit5);
    tmplTo->addRow(tr("To Frame"), SpinEdit6);
    tmplLayout->addLayout(tmplFrom);
    tmplLayout->addLayout(tmplTo);
    layout->addWidget(tmpl);

    auto *detect = groupBox(tr(" Detect "), this);
    auto *detectLayout = new QGridLayout(detect);
    SpinEdit1 = spinBox(detect, 1000000, 1);
    SpinEdit2 = spinBox(detect, 100000000, 1);
    SpinEdit4 = spinBox(detect, 500000, 100);
    // The range 1..2047 matches the label text, with 1024 as the start value.
    SpinEdit3 = spinBox(detect, 2047, 1024);
    Label7 = new QLabel(detect);
    CheckBox1 = new QCheckBox(tr("Create same ROI in all channels"), detect);
    CheckBox1->setChecked(true);
    const auto label = [detect](const QString &text) {
        auto *l = new QLabel(text, detect);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return l;
    };
    detectLayout->addWidget(label(tr("From Frame")), 0, 0);
    detectLayout->addWidget(SpinEdit1, 0, 1);
    detectLayout->addWidget(label(tr("To Frame")), 0, 2);
    detectLayout->addWidget(SpinEdit2, 0, 3);
    detectLayout->addWidget(label(tr("Minimal Area (pixels)")), 1, 0);
    detectLayout->addWidget(SpinEdit4, 1, 1);
    ThresholdLabel = label(tr("Threshold (1..2047)"));
    detectLayout->addWidget(ThresholdLabel, 1, 2);
    detectLayout->addWidget(SpinEdit3, 1, 3);
    detectLayout->addWidget(Label7, 2, 3);
    detectLayout->addWidget(CheckBox1, 3, 0, 1, 4);
    // Hidden until SetGUI finds a floating-point file.
    Label7->setVisible(false);
    layout->addWidget(detect);
    layout->addStretch();

    auto *buttons = OptionDialogs::OKCancelRow(this, OKBtn, CancelBtn);
    layout->addLayout(buttons);

    // valueChanged also fires on setValue, so every threshold change, typed or set, updates the
    // converted value.
    connect(SpinEdit3, &QSpinBox::valueChanged, this, &TDetectROIDlg::SpinEdit3Change);
    ResizeForCaption(this, 425, 315);
    // Centred on the screen below the main window at each show.
    KeepCentredInPlacementArea(this, size());
}

void TDetectROIDlg::SetGUI(TJovFile *aJovFile)
{
    jovFile = aJovFile;
    // A null document leaves the channel list, bounds and label as the last use left them.
    if (!jovFile)
        return;
    FillChannelList(ComboBox1, *jovFile);
    // Without a scanning channel, the selection stays whatever FillChannelList left.
    if (jovFile->ScanningChsCount() >= 1)
        SelectChannel(ComboBox1, jovFile->DefaultImagingCh());
    // At least 1, so an empty file gives 1..1.
    const int frames = std::max(jovFile->FrameCount(), 1);
    for (QSpinBox *edit : {SpinEdit5, SpinEdit6, SpinEdit1, SpinEdit2})
        edit->setMaximum(frames);
    // The To fields jump to the last frame, while the From fields keep their last values, clamped
    // to the new maximum.
    SpinEdit6->setValue(frames);
    SpinEdit2->setValue(frames);
    Label7->setVisible(jovFile->IsFPFile());
    // Refreshes Label7 for the new document and channel; nothing is connected to the channel list,
    // so a later channel change leaves the label as it is.
    SpinEdit3Change();
}

void TDetectROIDlg::SpinEdit3Change()
{
    if (!jovFile || !jovFile->IsFPFile())
        return;
    // ScaleFP turns the integer threshold into the selected channel's real value, shown with three
    // decimals.
    Label7->setText(
        QString::asprintf("%.3f", jovFile->ScaleFP(SelectedCh(), double(SpinEdit3->value()))));
}

int TDetectROIDlg::SelectedCh() const
{
    return SelectedChannel(ComboBox1);
}

void TDetectROIDlg::done(int result)
{
    // The dialog outlives the documents it served.
    jovFile = nullptr;
    QDialog::done(result);
}
