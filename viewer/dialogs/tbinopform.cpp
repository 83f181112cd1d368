/*
 * Writes gain1 × Frame 1 + gain2 × Frame 2 into one frame of a workspace, from a tool window that
 * stays on top. Each source frame comes from a document, channel and 1-based frame number, and its
 * gain is a slider in tenths that writes into an editable text field. The lists keep document ids,
 * and Selected resolves them again on each use. "Create Result Frame" adds an empty frame to the
 * chosen workspace and remembers its index. "Update Result Frame" parses both gains, checks sizes
 * and ranges, and calls BinaryOp into that index. Showing the window refills both channel lists,
 * and closing it clears the host's open flag.
 */
#include "viewer/dialogs/tbinopform.h"

#include "common/convert.h"
#include "common/errors.h"
#include "common/widgets/captionfit.h"
#include "common/widgets/promptservice.h"
#include "common/widgets/windowplacement.h"
#include "datafile/tfilelist.h"
#include "datafile/tjovfile.h"
#include "viewer/dialogs/dialogsupport.h"
#include "viewer/iviewerhost.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Both checks show these texts, and they pass through tr() only when shown.
const char *const IncompatibleText = "Frame 1 and Frame 2 are incompatible.";
const char *const InvalidText = "Invalid binary operation parameter(s).";

// A gain position in tenths, as the edit shows it: the shortest general form.
QString gainText(int position)
{
    // Positions -10..10 become gains -1..1: 10 gives "1", 3 gives "0.3", -5 gives "-0.5".
    return QLocale().toString(position / 10.0, 'g', QLocale::FloatingPointShortest);
}

} // namespace

TBinOpForm *TBinOpForm::Open(IViewerHost &host)
{
    // The flag is set before the first show and cleared only in closeEvent, so a second call while
    // the window exists returns null.
    if (host.BinaryOpOpen())
        return nullptr;
    auto *form = new TBinOpForm(host, host.HostWindow());
    host.SetBinaryOpOpen(true);
    form->show();
    return form;
}

TBinOpForm::TBinOpForm(IViewerHost &host, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint), m_host(host)
{
    setObjectName(QStringLiteral("BinOpForm"));
    // The window frees itself when closed, so the pointer Open returned is not valid after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("Binary Frame Operation"));
    setFont(DialogFont());

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(
        createFrameGroup(tr(" Frame 1"), ComboBox1, ComboBox4, SpinEdit1, TrackBar1, Edit1));
    layout->addWidget(
        createFrameGroup(tr(" Frame 2"), ComboBox2, ComboBox5, SpinEdit2, TrackBar2, Edit2));

    auto *result = new QGroupBox(tr(" Result = gain1 . Frame1 + gain2 . Frame2 "), this);
    result->setStyleSheet(QStringLiteral("QGroupBox { font-weight: bold; }"));
    auto *resultForm = new QFormLayout(result);
    resultForm->setLabelAlignment(Qt::AlignRight);
    ComboBox3 = new QComboBox(result);
    resultForm->addRow(tr("File or Workspace"), ComboBox3);
    auto *frameRow = new QHBoxLayout;
    Label9 = new QLabel(QStringLiteral("?"), result);
    SpeedButton1 = new QToolButton(result);
    SpeedButton1->setText(tr("Create Result Frame"));
    frameRow->addWidget(Label9);
    frameRow->addStretch();
    frameRow->addWidget(SpeedButton1);
    resultForm->addRow(tr("Frame"), frameRow);
    layout->addWidget(result);
    layout->addStretch();

    BitBtn2 = new QPushButton(tr("&Update Result Frame"), this);
    BitBtn1 = new QPushButton(tr("&Close"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(BitBtn2);
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    layout->addLayout(buttons);

    // activated fires only on a user's choice, not on the constructor's setCurrentIndex, so
    // showEvent fills the channel lists the first time.
    connect(ComboBox1, &QComboBox::activated, this, &TBinOpForm::ComboBox1Change);
    connect(ComboBox2, &QComboBox::activated, this, &TBinOpForm::ComboBox2Change);
    // valueChanged also fires on setValue, so any slider change rewrites the text field; typing in
    // the text field does not move the slider.
    connect(TrackBar1, &QSlider::valueChanged, this, &TBinOpForm::TrackBar1Change);
    connect(TrackBar2, &QSlider::valueChanged, this, &TBinOpForm::TrackBar2Change);
    connect(SpeedButton1, &QToolButton::clicked, this, &TBinOpForm::SpeedButton1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TBinOpForm::BitBtn2Click);
    connect(BitBtn1, &QPushButton::clicked, this, &TBinOpForm::BitBtn1Click);

    // The lists: every open document; the result list only the workspaces.
    // A data file shows its file name without the folder.
    if (const TFileList *list = m_host.OpenDocuments())
        for (int i = 0; i < list->Count(); ++i) {
            const TJovFile *doc = list->JovFiles(i);
            if (!doc)
                continue;
            // A workspace keeps its full list string, while a data file shows only its file name.
            const QString text = doc->IsWorkspace() ? list->Strings(i)
                                                    : QFileInfo(list->Strings(i)).fileName();
            const QVariant key = QVariant::fromValue(doc->DocumentId());
            ComboBox1->addItem(text, key);
            ComboBox2->addItem(text, key);
            if (doc->IsWorkspace())
                ComboBox3->addItem(text, key);
        }
    // The first entry is selected, or none in an empty list, which Selected then reads as null.
    for (QComboBox *box : {ComboBox1, ComboBox2, ComboBox3})
        box->setCurrentIndex(box->count() > 0 ? 0 : -1);
    ResizeForCaption(this, 390, 492);
    // Centred on the screen below the main window at each show.
    KeepCentredInPlacementArea(this, size());
}

QGroupBox *TBinOpForm::createFrameGroup(const QString &title, QComboBox *&file,
                                        QComboBox *&channel, QSpinBox *&frame, QSlider *&gain,
                                        QLineEdit *&gainEdit)
{
    auto *group = new QGroupBox(title, this);
    group->setStyleSheet(QStringLiteral("QGroupBox { font-weight: bold; }"));
    auto *form = new QFormLayout(group);
    form->setLabelAlignment(Qt::AlignRight);
    file = new QComboBox(group);
    channel = new QComboBox(group);
    frame = new QSpinBox(group);
    // Frame numbers are 1-based; FillChannels lowers the upper bound to the document's frame
    // count.
    frame->setRange(1, 1000000);
    frame->setValue(1);
    gain = new QSlider(Qt::Horizontal, group);
    // The slider counts in tenths, and the start position of 10 means a gain of 1.
    gain->setRange(-10, 10);
    gain->setValue(10);
    gain->setTickPosition(QSlider::TicksBelow);
    gainEdit = new QLineEdit(gainText(10), group);
    // Wide enough for "-0.00000" in the current font.
    gainEdit->setMaximumWidth(gainEdit->fontMetrics().horizontalAdvance(QStringLiteral("-0.00000")));
    auto *gainRow = new QHBoxLayout;
    gainRow->addWidget(gain, 1);
    gainRow->addWidget(gainEdit);
    form->addRow(tr("File or Workspace"), file);
    form->addRow(tr("Channel"), channel);
    form->addRow(tr("Frame"), frame);
    form->addRow(tr("Gain"), gainRow);
    return group;
}

TJovFile *TBinOpForm::Selected(const QComboBox *list) const
{
    const TFileList *files = m_host.OpenDocuments();
    // Null when the host has no list or the combo box has no selection.
    if (!files || list->currentIndex() < 0)
        return nullptr;
    // Searches the open documents for the stored id on every call, so a closed document finds no
    // match.
    const std::uint64_t key = list->currentData().value<std::uint64_t>();
    for (int i = 0; i < files->Count(); ++i)
        if (TJovFile *doc = files->JovFiles(i); doc && doc->DocumentId() == key)
            return doc;
    return nullptr;
}

void TBinOpForm::FillChannels(const QComboBox *file, QComboBox *channels, QSpinBox *frame)
{
    const TJovFile *doc = Selected(file);
    // With no document, the channel list and frame bound keep their previous contents.
    if (!doc)
        return;
    FillChannelList(channels, *doc);
    SelectChannel(channels, doc->DefaultImagingCh());
    // Kept at or above the minimum of 1, so a document with 0 frames gives 1..1; a larger current
    // value is clamped.
    frame->setMaximum(std::max(doc->FrameCount(), frame->minimum()));
}

void TBinOpForm::ComboBox1Change()
{
    FillChannels(ComboBox1, ComboBox4, SpinEdit1);
}

void TBinOpForm::ComboBox2Change()
{
    FillChannels(ComboBox2, ComboBox5, SpinEdit2);
}

void TBinOpForm::TrackBar1Change()
{
    Edit1->setText(gainText(TrackBar1->value()));
}

void TBinOpForm::TrackBar2Change()
{
    Edit2->setText(gainText(TrackBar2->value()));
}

bool TBinOpForm::FramesCompatible(const TJovFile *d1, const TJovFile *d2) const
{
    return d1 && d2 && d1->FrameWidth() == d2->FrameWidth() &&
           d1->FrameHeight() == d2->FrameHeight();
}

void TBinOpForm::SpeedButton1Click()
{
    // FramesCompatible rejects null documents, so d1 is non-null by the time CreateEmptyFrame
    // reads it.
    TJovFile *d1 = Selected(ComboBox1);
    if (!FramesCompatible(d1, Selected(ComboBox2))) {
        ShowDialogError(tr(IncompatibleText), this);
        return;
    }
    TJovFile *result = Selected(ComboBox3);
    if (!result) {
        ShowDialogError(tr(InvalidText), this);
        return;
    }
    // -1: the workspace holds frames of another size; "?" stays.
    const std::int32_t index = result->CreateEmptyFrame(*d1);
    if (index < 0)
        return;
    // The index is stored 0-based and shown 1-based: index 4 shows "5".
    resultFrameIndex = index;
    Label9->setText(QString::number(index + 1));
}

void TBinOpForm::BitBtn2Click()
{
    TJovFile *d1 = Selected(ComboBox1);
    TJovFile *d2 = Selected(ComboBox2);
    TJovFile *result = Selected(ComboBox3);
    // These are 1-based spin values; the check and BinaryOp subtract 1.
    const std::int32_t frame1 = SpinEdit1->value(), frame2 = SpinEdit2->value();
    const int ch1 = SelectedChannel(ComboBox4), ch2 = SelectedChannel(ComboBox5);
    double gain1 = 0, gain2 = 0;
    // Both texts must parse before anything is checked or written; a parse failure shows its
    // message and changes nothing.
    try {
        gain1 = StrToFloat(Edit1->text());
        gain2 = StrToFloat(Edit2->text());
    } catch (const EOrlixError &e) {
        PromptService::showException(e.message(), this);
        return;
    }
    // Also needs a created result frame, a result of Frame 1's size and frames within range:
    // frame1 = 3 in a 2-frame file gives 2 < 2, which is refused. resultFrameIndex is checked only
    // against the frame count of the workspace selected now. A negative channel is also refused.
    const bool valid =
        FramesCompatible(d1, d2) && result && resultFrameIndex != -1 &&
        result->FrameWidth() == d1->FrameWidth() && result->FrameHeight() == d1->FrameHeight() &&
        frame1 - 1 >= 0 && frame1 - 1 < d1->FrameCount() && frame2 - 1 >= 0 &&
        frame2 - 1 < d2->FrameCount() && resultFrameIndex < result->FrameCount() && ch1 >= 0 &&
        ch2 >= 0;
    if (!valid) {
        ShowDialogError(tr(InvalidText), this);
        return;
    }
    result->BinaryOp(*d1, *d2, ch1, ch2, frame1 - 1, frame2 - 1, gain1, gain2, resultFrameIndex);
}

void TBinOpForm::BitBtn1Click()
{
    close();
}

void TBinOpForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, such as a restore; only the program's
    // own show() refills the channel lists.
    if (!event->spontaneous()) {
        ComboBox1Change();
        ComboBox2Change();
    }
}

void TBinOpForm::closeEvent(QCloseEvent *event)
{
    // Clearing the flag lets Open make a new window; the base closeEvent then accepts, and the
    // window is deleted.
    m_host.SetBinaryOpOpen(false);
    QWidget::closeEvent(event);
}
