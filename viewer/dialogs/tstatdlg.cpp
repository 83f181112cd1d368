/*
 * Builds the Area Statistics dialog and computes the average, maximum and minimum of a rectangle
 * in one frame of one channel of a document, with the positions of the maximum and minimum.
 * Initialize stores the document, frame and channel, fills the four coordinate edits from a
 * rectangle and computes at once. The Update Area button reruns UpdateArea on the edited
 * coordinates. done clears the stored document, so every later UpdateArea reports invalid
 * parameters until Initialize runs again.
 */
#include "viewer/dialogs/tstatdlg.h"

#include "common/convert.h"
#include "common/widgets/captionfit.h"
#include "common/widgets/elidedlabel.h"
#include "common/widgets/modalscope.h"
#include "common/widgets/windowplacement.h"
#include "datafile/tjovfile.h"
#include "viewer/dialogs/dialogsupport.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

MadeAtFirstUse<TStatDlg> StatDlg;

namespace {

// Digits enough for every coordinate of a frame up to 2^26 pixels wide.
constexpr int MaxCoordinateDigits = 8;

// For example, (3, 7) gives "X = 3, Y = 7".
QString positionText(std::int32_t x, std::int32_t y)
{
    return QStringLiteral("X = %1, Y = %2").arg(x).arg(y);
}

} // namespace

TStatDlg::TStatDlg(QWidget *parent) : QDialog(parent)
{
    setFont(DialogFont());
    setWindowTitle(tr("Area Statistics"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight);
    Label6 = new ElidedLabel(this); // the channel's name from the file
    form->addRow(tr("Channel"), Label6);
    // This order (left, top, right, bottom) matches MaskEdits and the order of the values in
    // Initialize.
    const QString names[] = {tr("Left"), tr("Top"), tr("Right"), tr("Botton")};
    // Only digits can be typed; an empty edit is refused when the area is read.
    const auto *digits = new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]{0,%1}").arg(MaxCoordinateDigits)), this);
    // All four edits share the one validator, which the dialog owns.
    for (std::size_t i = 0; i < MaskEdits.size(); ++i) {
        MaskEdits[i] = new QLineEdit(this);
        MaskEdits[i]->setValidator(digits);
        form->addRow(names[i], MaskEdits[i]);
    }
    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setText(tr("Update Area"));
    // An empty label puts the button in the field column.
    form->addRow(QString(), SpeedButton1);
    Label11 = new QLabel(this);
    Label12 = new QLabel(this);
    Label13 = new QLabel(this);
    Label15 = new QLabel(this);
    Label17 = new QLabel(this);
    form->addRow(tr("Pixel Average"), Label11);
    form->addRow(tr("Max Pixel"), Label12);
    form->addRow(tr("at"), Label13);
    form->addRow(tr("Min Pixel"), Label15);
    form->addRow(tr("at"), Label17);
    layout->addLayout(form);
    layout->addStretch();

    BitBtn1 = new QPushButton(tr("Close"), this);
    // Close rejects the dialog, and done then forgets the document.
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    layout->addLayout(buttons);
    // The bool returned by UpdateArea is ignored here; only its labels and error boxes matter.
    connect(SpeedButton1, &QToolButton::clicked, this, &TStatDlg::UpdateArea);
    ResizeForCaption(this, 295, 309);
    // Centred on the screen below the main window at each show.
    KeepCentredInPlacementArea(this, size());
}

void TStatDlg::Initialize(TJovFile *ampFile, std::int32_t framenumber, int channelnumber,
                          const TRect &areaRC)
{
    // The document is not owned; the pointer is kept only until done.
    fMPFile = ampFile;
    fFrameIndex = framenumber;
    fchIndex = channelnumber;
    // A null file gives an empty channel name, and the UpdateArea below then reports invalid
    // parameters.
    Label6->setText(ampFile ? ampFile->GetScanningChsName(channelnumber) : QString());
    const std::int32_t values[] = {areaRC.left, areaRC.top, areaRC.right, areaRC.bottom};
    for (std::size_t i = 0; i < MaskEdits.size(); ++i)
        MaskEdits[i]->setText(QString::number(values[i]));
    // Computes immediately so the labels are current when the dialog opens; an error box can
    // therefore appear before the dialog itself.
    UpdateArea();
}

bool TStatDlg::UpdateArea()
{
    // The document closed while the dialog was up: it closes without a word.
    if (modalDialogOrphaned(this)) {
        reject();
        return false;
    }
    std::int32_t v[4] = {};
    for (std::size_t i = 0; i < MaskEdits.size(); ++i) {
        // The validator lets an edit be empty, and an empty edit fails the conversion here.
        const auto value = tryStrToInt(MaskEdits[i]->text());
        // A missing document fails on the first edit, with the same message as bad text.
        if (!value || !fMPFile) {
            ShowDialogError(tr("Invalid Area Parameters."), this);
            return false;
        }
        v[i] = *value;
    }
    auto [left, top, right, bottom] = v;
    const std::int32_t w = fMPFile->FrameWidth(), h = fMPFile->FrameHeight();
    // A coordinate must lie in 0..size-1. A width of 512 accepts 0..511, and a size of 0 accepts
    // nothing.
    const auto inside = [](std::int32_t value, std::int32_t size) {
        return value >= 0 && value <= size - 1;
    };
    if (!inside(left, w) || !inside(right, w) || !inside(top, h) || !inside(bottom, h)) {
        ShowDialogError(tr("Area Parameters Out Of Bounds."), this);
        return false;
    }
    // Corners typed in either order give the same rectangle; the edits keep the text as typed.
    if (right < left)
        std::swap(left, right);
    if (bottom < top)
        std::swap(top, bottom);
    const TRect rc{left, top, right, bottom};
    try {
        Label11->setText(QString::number(fMPFile->GetAverage(fFrameIndex, fchIndex, rc)));
        std::int32_t x = 0, y = 0;
        Label12->setText(QString::number(fMPFile->GetMax(fFrameIndex, fchIndex, rc, x, y)));
        Label13->setText(positionText(x, y));
        // Reset so the minimum's position does not start from the maximum's.
        x = y = 0;
        Label15->setText(QString::number(fMPFile->GetMin(fFrameIndex, fchIndex, rc, x, y)));
        Label17->setText(positionText(x, y));
    } catch (const std::exception &) {
        // A frame that cannot be read.
        ShowDialogError(tr("Invalid Area Parameters."), this);
        return false;
    }
    return true;
}

void TStatDlg::done(int result)
{
    // Cleared before the base call, on every close path: Close, Escape and the orphaned case.
    fMPFile = nullptr;
    QDialog::done(result);
}
