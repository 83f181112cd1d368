/*
 * Builds and runs the Axes dialog of a ROI plot window: one tab of spin edits for the X frame
 * range and tick count, and one for the Y value range and tick count. The constructor fills the
 * edits from the window's view through FormShow. OK goes to BitBtn1Click, which validates with
 * CheckValues and only then writes the values back into the window's view and tick counts, storing
 * the previous view first. The window redraws itself once the dialog is accepted.
 */
#include "viewer/roiplot/troiaxisdlg.h"

#include "common/widgets/promptservice.h"
#include "common/widgets/windowplacement.h"
#include "viewer/dialogs/optiondialogs_p.h"
#include "viewer/roiplot/troifrm.h"

#include <QFormLayout>
#include <QTabWidget>
#include <QVBoxLayout>

#include <limits>

using OptionDialogs::SetDialogFont;

namespace {
// Makes a spin edit over minimum..maximum with value 0, named after the field that holds it.
QSpinBox *edit(QWidget *parent, const char *name, int minimum, int maximum)
{
    auto *s = OptionDialogs::SpinEdit(parent, minimum, maximum, 0);
    s->setObjectName(QLatin1String(name));
    return s;
}
} // namespace

TROIAxisDlg::TROIAxisDlg(TROIFrm *plot)
    : QDialog(plot, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                        Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      ROIfrm(plot)
{
    setWindowTitle(tr("Axes"));
    SetDialogFont(this);
    // Frame and value edits accept the whole int range, so any typed number reaches CheckValues,
    // which applies the real limits; the tick edits are held to 0..10 at once.
    constexpr int lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
    auto *top = new QVBoxLayout(this);
    PageControl1 = new QTabWidget(this);
    auto *xPage = new QWidget(PageControl1);
    auto *xForm = new QFormLayout(xPage);
    fromFrameEdit = edit(xPage, "fromFrameEdit", lo, hi);
    toFrameEdit = edit(xPage, "toFrameEdit", lo, hi);
    cXTicksEdit = edit(xPage, "cXTicksEdit", 0, 10);
    xForm->addRow(tr("From Frame:"), fromFrameEdit);
    xForm->addRow(tr("To Frame:"), toFrameEdit);
    xForm->addRow(tr("Number of ticks:"), cXTicksEdit);
    PageControl1->addTab(xPage, tr(" X-Axis"));
    auto *yPage = new QWidget(PageControl1);
    auto *yForm = new QFormLayout(yPage);
    FromYEdit = edit(yPage, "FromYEdit", lo, hi);
    ToYEdit = edit(yPage, "ToYEdit", lo, hi);
    cYTicksEdit = edit(yPage, "cYTicksEdit", 0, 10);
    yForm->addRow(tr("From Value:"), FromYEdit);
    yForm->addRow(tr("To Value:"), ToYEdit);
    yForm->addRow(tr("Number of ticks:"), cYTicksEdit);
    PageControl1->addTab(yPage, tr(" Y-Axis "));
    top->addWidget(PageControl1);
    top->addLayout(OptionDialogs::OKCancelRow(this, BitBtn1, BitBtn2));
    // OK runs the checks instead of closing at once.
    disconnect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn1, &QPushButton::clicked, this, &TROIAxisDlg::BitBtn1Click);
    OptionDialogs::FitClient(this, 247, 232);
    // Filled once all edits exist, so the dialog opens on the plot's current view.
    FormShow();
}

void TROIAxisDlg::showEvent(QShowEvent *event)
{
    CentreInPlacementArea(this);
    QDialog::showEvent(event);
}

void TROIAxisDlg::FormShow()
{
    const TPlotView &v = ROIfrm->view;
    fromFrameEdit->setValue(v.xLeft);
    // The view stores a start and a count, and the edit shows the last frame: xLeft 10 with xWidth
    // 91 gives 100.
    toFrameEdit->setValue(v.xLeft + v.xWidth - 1);
    cXTicksEdit->setValue(ROIfrm->cXTickMarks);
    // The lowest visible value is yTop - yHeight + 1: yTop 2047 with yHeight 4095 gives -2047.
    FromYEdit->setValue(v.yTop - v.yHeight + 1);
    ToYEdit->setValue(v.yTop);
    cYTicksEdit->setValue(ROIfrm->cYTickMarks);
}

QString TROIAxisDlg::CheckValues() const
{
    const int size = ROIfrm->dataSize(), maxY = ROIfrm->MaxYValue();
    const int from = fromFrameEdit->value(), to = toFrameEdit->value();
    const int xTicks = cXTicksEdit->value(), yTicks = cYTicksEdit->value();
    const int fromY = FromYEdit->value(), toY = ToYEdit->value();
    // Every check runs; the last one that fails is reported.
    QString error;
    // Each failing check overwrites error, so the message of the last one that fails is returned.
    const auto check = [&error](bool bad, const QString &message) {
        if (bad)
            error = message;
    };
    // Frames are 0-based indices into a series of dataSize values.
    check(from < 0 || from >= size, tr("Invalid \"From Frame\" value."));
    check(to < 0 || to >= size, tr("Invalid \"To Frame\" value."));
    // From must be strictly below To, which keeps xWidth at least 2, so the plot's maps never
    // divide by xWidth - 1 = 0.
    check(from >= to,
          tr("X-Axis \"From Frame\" value must be inferior than the \"To Frame\" value."));
    check(xTicks < 0 || xTicks > 10, tr("Invalid \"Number of ticks\" value for the X- axis."));
    // Y values may run from -1-maxY up to maxY, which is -2048..2047 for maxY 2047.
    check(fromY > maxY || fromY < -1 - maxY, tr("Invalid \"From\" value for the Y- axis."));
    check(toY > maxY || toY < -1 - maxY, tr("Invalid \"To\" value for the Y- axis."));
    // Likewise a strict order keeps yHeight at least 2 for the row maps.
    check(fromY >= toY, tr("Y-Axis \"From\" value must be inferior than the \"To\" value."));
    check(yTicks < 0 || yTicks > 10, tr("Invalid \"Number of ticks\" value for the Y- axis."));
    return error;
}

void TROIAxisDlg::BitBtn1Click()
{
    if (const QString error = CheckValues(); !error.isEmpty()) {
        PromptService::messageDlg(error, mtError, {mbOK}, this);
        return; // the dialog stays open
    }
    // Stored before any field changes, so Previous Magnification returns to the view shown before
    // this dialog.
    ROIfrm->SavePrevMag();
    TPlotView &v = ROIfrm->view;
    v.xLeft = fromFrameEdit->value();
    // Converted back to a start and a count: from 10 to 100 gives width 91.
    v.xWidth = toFrameEdit->value() - fromFrameEdit->value() + 1;
    ROIfrm->cXTickMarks = cXTicksEdit->value();
    v.yTop = ToYEdit->value();
    v.yHeight = ToYEdit->value() - FromYEdit->value() + 1;
    ROIfrm->cYTickMarks = cYTicksEdit->value();
    accept();
}
