/*
 * Runs the ROI plot window: a menu bar, a plot area drawn into an offscreen image, two track bars
 * that move a crosshair cursor, axes with ticks, and four status panels of cursor readouts.
 * ShowROIPlot creates the window and copies a TROIPlotData into it. FormResize lays out every
 * rectangle from the window size and sets view.W and view.H, which the maps, the trace and the
 * track bar ranges all use. Each paint recomputes the trace, and with autoscale on it may change
 * the Y range while keeping the cursors on their rows. Menu commands change the view and call
 * RefreshPlot, and export commands turn the series into rows through TPlotExport.
 */
#include "viewer/roiplot/troifrm.h"

#include "common/widgets/windowplacement.h"

#include "common/floatformat.h"
#include "common/matlabconnection.h"
#include "common/numeric.h"
#include "common/userfile.h"
#include "common/widgets/modalscope.h"
#include "common/widgets/promptservice.h"
#include "common/widgets/waitcursor.h"
#include "controls/cursortrackbars.h"
#include "datafile/framematrix.h"
#include "platform/com/comerror.h"
#include "platform/com/safearray.h"
#include "platform/storage/replacefile.h"
#include "viewer/dialogs/dialogsupport.h"
#include "viewer/roiplot/troiaxisdlg.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QTabWidget>

#include <algorithm>
#include <limits>

namespace {

// Height of the status strip at the bottom; FormResize and the minimum size both subtract it.
constexpr int StatusBarHeight = 26;
// Widths in pixels of the X, Y, rX and rY panels.
constexpr int PanelWidths[4] = {100, 100, 100, 50};

QRect rectLTRB(int l, int t, int r, int b)
{
    // Built from two corner points, so the right and bottom edges are included: (0,0) to (9,9) is
    // 10 by 10.
    return QRect(QPoint(l, t), QPoint(r, b));
}

} // namespace

TROIFrm::TROIFrm(QWidget *owner)
    : QWidget(owner, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowSystemMenuHint |
                         Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                         Qt::WindowTitleHint)
{
    // Closing deletes the window, and the QPointer in ShowROIPlot then becomes null.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("ROIFrm"));
    setWindowTitle(QStringLiteral("ROI"));
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(13);
    setFont(f);
    // Starts on the whole range from -max to max, since yTop - (2*max+1) + 1 is -max.
    view.yTop = f_MAX_Y_VALUE;
    view.yHeight = 2 * f_MAX_Y_VALUE + 1;
    // The menus come first because the minimum size below reads the menu bar's height.
    CreateMenus();

    StatusBar1 = new QWidget(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    auto *row = new QHBoxLayout(StatusBar1);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(2);
    const char *initial[4] = {"X:", "Y", "rX:", "rY:"};
    for (int i = 0; i < 4; ++i) {
        Panels[i] = new QLabel(QString::fromLatin1(initial[i]), StatusBar1);
        Panels[i]->setFrameShape(QFrame::StyledPanel);
        Panels[i]->setFrameShadow(QFrame::Sunken);
        Panels[i]->setFixedWidth(PanelWidths[i]);
        row->addWidget(Panels[i]);
    }
    row->addStretch(1);

    HorzTrackBar1 = new THorzTrackBar(this);
    HorzTrackBar1->setObjectName(QStringLiteral("HorzTrackBar1"));
    VertTrackBar1 = new TVertTrackBar(this);
    VertTrackBar1->setObjectName(QStringLiteral("VertTrackBar1"));
    // Bar changes go through the handlers, which ignore them while bAdjustingCursorPos is set.
    connect(HorzTrackBar1, &THorzTrackBar::OnChange, this, [this] { HorzTrackBar1Change(); });
    connect(VertTrackBar1, &TVertTrackBar::OnChange, this, [this] { VertTrackBar1Change(); });

    // Never smaller than its status panels side by side over the axes and a
    // little of the plot, so that no panel is cut or covers another.
    setMinimumSize(std::max(50, StatusBar1->minimumSizeHint().width()),
                   std::max(50, MainMenu->sizeHint().height() + StatusBarHeight + 120));
    KeepInPlacementArea(this, QSize(592, 305));
    // Set last, so resize and paint events that arrive before every widget exists do nothing.
    bInitialized = true;
}

TROIFrm::~TROIFrm() = default;

void TROIFrm::CreateMenus()
{
    MainMenu = new QMenuBar(this);
    MainMenu->setNativeMenuBar(false);
    const auto add = [this](QMenu *menu, const QString &caption, void (TROIFrm::*handler)()) {
        QAction *a = menu->addAction(caption);
        // Each action calls its member through the captured pointer-to-member.
        connect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
        return a;
    };
    QMenu *axis = MainMenu->addMenu(tr("&Axis"));
    add(axis, tr("X-Axis..."), &TROIFrm::XAxis1_oldClick);
    add(axis, tr("Y-Axis..."), &TROIFrm::YAxis1_oldClick);
    add(axis, tr("X-Axis Full Range"), &TROIFrm::XAxisFullRange1_oldClick);
    add(axis, tr("Y-Axis Full Range"), &TROIFrm::YAxisFullRange1_oldClick);
    YAxisAutoscale1 = axis->addAction(tr("Y-Axis Autoscale"));
    YAxisAutoscale1->setCheckable(true);
    // The command toggles the mark itself, so Qt's own toggle is undone first.
    connect(YAxisAutoscale1, &QAction::triggered, this, [this](bool checked) {
        YAxisAutoscale1->setChecked(!checked);
        YAxisAutoscale1_oldClick();
    });
    add(axis, tr("&Previous Magnification"), &TROIFrm::PreviousMagnification1_oldClick);
    QMenu *data = MainMenu->addMenu(tr("&Data"));
    add(data, tr("Save data as text file..."), &TROIFrm::CustomItem2Click);
    QAction *copy =
        add(data, tr("&Copy data to clipboard"), &TROIFrm::Copydatatoclipboard1_oldClick);
    // With WindowShortcut, Ctrl+C fires only while this plot window is active.
    copy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    copy->setShortcutContext(Qt::WindowShortcut);
    add(data, tr("Send data to Matlab..."), &TROIFrm::CustomItem1Click);
    add(data, tr("&Reset Cursor Relative Origins"), &TROIFrm::ResetCursorRelativeOrigins1_oldClick);
    PopupMenu1 = new QMenu(this);
    add(PopupMenu1, tr("&Reset Cursor Relative Origins"),
        &TROIFrm::ResetCursorRelativeOrigins1_oldClick);
}

// ---------------------------------------------------------------- properties

void TROIFrm::setDataSize(int size)
{
    // Negative sizes become 0. Resetting the stored previous view along with the view keeps
    // Previous Magnification from returning to a range of an earlier series.
    fDataSize = std::max(size, 0);
    plot.dataBuffer.resize(std::size_t(fDataSize));
    view.xLeft = 0;
    view.xWidth = fDataSize;
    prev_xLeft = 0;
    prev_xWidth = fDataSize;
}

void TROIFrm::setPrecision(TPrecision precision)
{
    setMaxYValue(MaxValueOfPrecision(precision));
}

void TROIFrm::setMaxYValue(int maxY)
{
    // Held at 1 or more, so the full range -max..max spans at least 3 values.
    f_MAX_Y_VALUE = std::max(maxY, 1);
    view.yTop = prev_yTop = f_MAX_Y_VALUE;
    view.yHeight = prev_yHeight = 2 * f_MAX_Y_VALUE + 1;
}

void TROIFrm::SavePrevMag()
{
    prev_xLeft = view.xLeft;
    prev_xWidth = view.xWidth;
    prev_yTop = view.yTop;
    prev_yHeight = view.yHeight;
}

// ---------------------------------------------------------------- layout

void TROIFrm::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    FormResize();
}

void TROIFrm::FormResize()
{
    // Until the constructor ends, the menu, status bar and track bars may not exist yet.
    if (!bInitialized)
        return;
    const int CW = width(), CH = height();
    const int M = MainMenu->sizeHint().height(), S = StatusBarHeight;
    MainMenu->setGeometry(0, 0, CW, M);
    StatusBar1->setGeometry(0, CH - S, CW, S);
    // From top to bottom come the menu, a 17-pixel track bar row, the plot, a 36-pixel X axis
    // strip and the status bar. The Y axis is a 75-pixel column on the left, and the vertical bar
    // a 17-pixel column on the right.
    cornerRect = rectLTRB(CW - 17, M, CW - 1, M + 16);
    yAxisRect = rectLTRB(0, M, 74, CH - S - 1);
    xAxisRect = rectLTRB(75, CH - S - 36, CW, CH - S - 1);
    // A small window would give the plot and the bars no room at all; they
    // keep at least two pixels, so that the maps never divide by zero.
    viewRect = rectLTRB(76, M + 17, std::max(CW - 17, 77), std::max(CH - S - 35, M + 18));
    // With the clamp, a window 50 pixels wide gives left 76 and right 77, which is W 2.
    view.W = viewRect.width();
    view.H = viewRect.height();
    // The image matches the plot area pixel for pixel, and DrawTrace draws in plot coordinates.
    offscreenBitmap = QImage(view.W, view.H, QImage::Format_RGB32);
    trace.trace.assign(std::size_t(view.W), TMinMaxPt{});

    // Keeps the bars' change handlers from moving the cursors while their ranges are reset.
    bAdjustingCursorPos = true;
    HorzTrackBar1->SetParams(view.W - 1, 0, HorzTrackBar1->Position());
    HorzTrackBar1->setGeometry(75, M, view.W, 17);
    VertTrackBar1->setMin(0);
    VertTrackBar1->setMax(view.H - 1);
    VertTrackBar1->setGeometry(CW - 17, M + 19, 17, std::max(CH - M - S - 53, 2));
    bAdjustingCursorPos = false;

    UpdateStatusBar();
    // Drawn before SetTrackBarsToCursors, so a Y range changed by autoscale is already in the view
    // when the bar positions are computed from it.
    DrawTrace();
    SetTrackBarsToCursors();
    update();
}

void TROIFrm::SetTrackBarsToCursors()
{
    bAdjustingCursorPos = true;
    // A cursor outside the visible range puts its bar at the nearest end, and the cursor value
    // itself is left as it is.
    HorzTrackBar1->setPosition(std::clamp(view.IndexToColumn(xCursorPos), 0, view.W - 1));
    // Bar positions count up from the bottom: the top row 0 gives H-1.
    VertTrackBar1->setPosition(std::clamp(view.H - 1 - view.ValueToRow(yCursorPos), 0, view.H - 1));
    bAdjustingCursorPos = false;
}

// ---------------------------------------------------------------- drawing

void TROIFrm::DrawTrace()
{
    // Before the first FormResize there is no image to draw into.
    if (offscreenBitmap.isNull())
        return;
    offscreenBitmap.fill(Qt::black);
    // The trace is recomputed from the series on every draw, and autoscale takes its range from
    // that trace.
    trace = ComputeTrace(view, plot.dataBuffer);
    QPainter p(&offscreenBitmap);
    if (trace.Drawable()) {
        if (YAxisAutoscale1->isChecked()) {
            if (const auto range = AutoscaleRange(trace, f_MAX_Y_VALUE)) {
                // The rows are taken under the old range, so the cursors keep their screen rows
                // and only their values change.
                const int cursorRow = view.ValueToRow(yCursorPos);
                const int refRow = view.ValueToRow(refYCursorPos);
                const bool changed = range->first != view.yTop || range->second != view.yHeight;
                view.yTop = range->first;
                view.yHeight = range->second;
                yCursorPos = view.RowToValue(cursorRow);
                refYCursorPos = view.RowToValue(refRow);
                UpdateStatusBar();
                // The axes show the range, so they are repainted only when it changed.
                if (changed) {
                    update(yAxisRect);
                    update(xAxisRect);
                }
            }
        }
        std::vector<QPoint> line;
        // Two points per column, max then min, form one polyline: each column is a vertical
        // stroke, and the next column joins from its min.
        line.reserve(std::size_t(trace.lastColumn - trace.firstColumn + 1) * 2);
        // Values outside the visible range are drawn on the top or bottom edge.
        const auto row = [this](int v) { return std::clamp(view.ValueToRow(v), 0, view.H - 1); };
        for (int c = trace.firstColumn; c <= trace.lastColumn; ++c) {
            const TMinMaxPt &pt = trace.trace[std::size_t(c)];
            line.emplace_back(c, row(pt.MaxPt.y));
            line.emplace_back(c, row(pt.MinPt.y));
        }
        p.setPen(QPen(Qt::white, 1));
        p.drawPolyline(line.data(), int(line.size()));
    }
    // The cursors: dotted yellow, drawn by XOR over the trace.
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    p.setPen(QPen(Qt::yellow, 1, Qt::DotLine));
    // A cursor off the plot gives lines outside the image, and the painter draws nothing there.
    const int column = view.IndexToColumn(xCursorPos), cursorRow = view.ValueToRow(yCursorPos);
    p.drawLine(column, 0, column, view.H - 1);
    p.drawLine(0, cursorRow, view.W - 1, cursorRow);
}

QString TROIFrm::XAxisLabel() const
{
    if (plot.PlotType == ptLineProfile)
        return tr("Pixels");
    // With fewer than two ticks there are no divisions to speak of.
    if (cXTickMarks < 2)
        return QString();
    // For 100 frames and 5 ticks: 100 / 4 gives "25.00 frames / division".
    return QString::asprintf("%.2f", double(view.xWidth) / (cXTickMarks - 1)) +
           tr(" frames / division");
}

void TROIFrm::DrawAxes(QPainter &p)
{
    const QColor face = palette().color(QPalette::Button);
    p.fillRect(xAxisRect, face);
    p.fillRect(yAxisRect, face);
    p.setPen(QPen(Qt::blue, 1));
    const int W = view.W, H = view.H;
    for (int n = 0; n < cXTickMarks; ++n) {
        // Ticks are spread evenly from the plot's first column at n = 0 to its last at n =
        // ticks-1.
        const int x = MulDiv(n, W - 1, cXTickMarks - 1) + viewRect.left() - 1;
        p.drawLine(x, xAxisRect.top(), x, xAxisRect.top() + 10);
    }
    const QString label = XAxisLabel();
    const int textHeight = p.fontMetrics().height();
    p.drawText(QRect(xAxisRect.left(), xAxisRect.bottom() - 20, xAxisRect.width(), textHeight),
               Qt::AlignHCenter | Qt::AlignTop, label);
    for (int n = 0; n < cYTickMarks; ++n) {
        const int y = MulDiv(n, H - 1, cYTickMarks - 1) + viewRect.top();
        p.drawLine(yAxisRect.right() - 10, y, yAxisRect.right(), y);
        // Each Y tick is labelled with the value at its row, by the same map as RowToValue.
        const int v = view.yTop - MulDiv(n, view.yHeight - 1, cYTickMarks - 1);
        // Floating-point plots are labelled with the physical value, to three decimals.
        const QString text = plot.PlotType == ptFPROI
                                 ? QString::asprintf("%.3f", FPScale(plot, f_MAX_Y_VALUE, v))
                                 : QString::number(v);
        p.drawText(QRect(0, y - textHeight / 2, yAxisRect.right() - 15, textHeight),
                   Qt::AlignRight | Qt::AlignVCenter, text);
    }
}

void TROIFrm::paintEvent(QPaintEvent *event)
{
    if (!bInitialized)
        return;
    QPainter p(this);
    const QRect clip = event->rect();
    if (clip.intersects(viewRect)) {
        // Redrawn on every paint of the plot area, so the trace always follows the current view
        // and data.
        DrawTrace();
        const QRect part = clip.intersected(viewRect);
        // Only the clipped part of the image is copied, moved from window to plot coordinates.
        p.drawImage(part.topLeft(), offscreenBitmap, part.translated(-viewRect.topLeft()));
    }
    if (clip.intersects(cornerRect))
        p.fillRect(cornerRect, palette().color(QPalette::Button));
    // Both axes are repainted when either is touched.
    if (clip.intersects(xAxisRect) || clip.intersects(yAxisRect))
        DrawAxes(p);
}

// ---------------------------------------------------------------- cursors

QString TROIFrm::StatusText(int panel) const
{
    const bool fp = plot.PlotType == ptFPROI;
    switch (panel) {
    case 0:
        return QStringLiteral("X: ") + QString::number(xCursorPos);
    case 1:
        return QStringLiteral("Y: ") +
               (fp ? QString::asprintf("%.3f", FPScale(plot, f_MAX_Y_VALUE, yCursorPos))
                   : QString::number(yCursorPos));
    case 2:
        // The relative readouts measure from the origin set by Reset Cursor Relative Origins.
        return QStringLiteral("rX: ") + QString::number(xCursorPos - refXCursorPos);
    case 3:
        return QStringLiteral("rY: ") +
               (fp ? QString::asprintf("%.3f", FPScale(plot, f_MAX_Y_VALUE, yCursorPos) -
                                                   FPScale(plot, f_MAX_Y_VALUE, refYCursorPos))
                   : QString::number(yCursorPos - refYCursorPos));
    default:
        return QString();
    }
}

void TROIFrm::UpdateStatusBar()
{
    for (int i = 0; i < 4; ++i)
        Panels[i]->setText(StatusText(i));
}

void TROIFrm::HorzTrackBar1Change()
{
    // Skipped while the window moves the bars itself, and before construction ends.
    if (bAdjustingCursorPos || !bInitialized)
        return;
    // Only the strips of the old and the new cursor are repainted.
    const auto strip = [this](int column) {
        return QRect(viewRect.left() + column - 1, viewRect.top(), 3, view.H);
    };
    // The old strip is taken before the cursor moves. Both strips, 3 pixels wide around the line,
    // are repainted, so the dotted line is erased and drawn anew.
    lastCursorRepaint = {strip(view.IndexToColumn(xCursorPos))};
    xCursorPos = view.ColumnToIndex(HorzTrackBar1->Position());
    lastCursorRepaint.push_back(strip(view.IndexToColumn(xCursorPos)));
    for (const QRect &r : lastCursorRepaint)
        update(r);
    UpdateStatusBar();
}

void TROIFrm::VertTrackBar1Change()
{
    if (bAdjustingCursorPos || !bInitialized)
        return;
    const auto strip = [this](int row) {
        return QRect(viewRect.left(), viewRect.top() + row - 1, view.W, 3);
    };
    lastCursorRepaint = {strip(view.ValueToRow(yCursorPos))};
    // Bar positions count from the bottom, hence H-1 minus the position for the row.
    yCursorPos = view.RowToValue(view.H - 1 - VertTrackBar1->Position());
    lastCursorRepaint.push_back(strip(view.ValueToRow(yCursorPos)));
    for (const QRect &r : lastCursorRepaint)
        update(r);
    UpdateStatusBar();
}

// ---------------------------------------------------------------- menu commands

void TROIFrm::RefreshPlot()
{
    // Drawn first, because with autoscale on DrawTrace may change the Y range that the cursor
    // values below are read against.
    DrawTrace();
    // The cursors follow the bars' pixel positions under the new view, so a changed range changes
    // their values but not their places.
    xCursorPos = view.ColumnToIndex(HorzTrackBar1->Position());
    yCursorPos = view.RowToValue(view.H - 1 - VertTrackBar1->Position());
    update();
    UpdateStatusBar();
}

void TROIFrm::XAxis1_oldClick()
{
    TROIAxisDlg dlg(this);
    dlg.PageControl1->setCurrentIndex(0);
    // Only an accepted dialog has written the view, so only then is the plot redrawn.
    if (execGuarded(this, dlg) == QDialog::Accepted)
        RefreshPlot();
}

void TROIFrm::YAxis1_oldClick()
{
    TROIAxisDlg dlg(this);
    dlg.PageControl1->setCurrentIndex(1);
    if (execGuarded(this, dlg) == QDialog::Accepted)
        RefreshPlot();
}

void TROIFrm::XAxisFullRange1_oldClick()
{
    view.xLeft = 0;
    view.xWidth = fDataSize;
    RefreshPlot();
}

void TROIFrm::YAxisFullRange1_oldClick()
{
    view.yTop = f_MAX_Y_VALUE;
    // The height is one more than setMaxYValue's, so the bottom reaches -1-max, the lowest value
    // the Axes dialog accepts.
    view.yHeight = 2 * f_MAX_Y_VALUE + 2;
    RefreshPlot();
}

void TROIFrm::YAxisAutoscale1_oldClick()
{
    // The menu's own toggle was undone, so the mark flips here once, whether the call comes from
    // the menu or from code.
    YAxisAutoscale1->setChecked(!YAxisAutoscale1->isChecked());
    RefreshPlot();
}

void TROIFrm::PreviousMagnification1_oldClick()
{
    // The stored view is left in place, so a second click shows the same range again.
    view.xLeft = prev_xLeft;
    view.xWidth = prev_xWidth;
    view.yTop = prev_yTop;
    view.yHeight = prev_yHeight;
    RefreshPlot();
}

void TROIFrm::ResetCursorRelativeOrigins1_oldClick()
{
    refXCursorPos = xCursorPos;
    refYCursorPos = yCursorPos;
    UpdateStatusBar();
}

void TROIFrm::mouseDoubleClickEvent(QMouseEvent *)
{
    // A double click anywhere in the window opens the X axis page of the Axes dialog.
    XAxis1_oldClick();
}

void TROIFrm::contextMenuEvent(QContextMenuEvent *event)
{
    PopupMenu1->popup(event->globalPos());
}

// ---------------------------------------------------------------- exports

bool TROIFrm::AskAnalog()
{
    // The question is asked only when the document has analog data and the plot is a plain ROI
    // time course; profiles and floating-point plots always export frame rows.
    return plot.analogSamplingRate > 0 && plot.PlotType == ptROI &&
           PromptService::messageDlg(tr("Do you want to use the analog sampling rate?"),
                                     mtInformation, {mbYes, mbNo}, this) == mrYes;
}

QString TROIFrm::ValueText(double v, bool fixed6) const
{
    if (plot.PlotType == ptFPROI)
        return QString::asprintf("%.3f", FPScale(plot, f_MAX_Y_VALUE, v));
    // Floating-point plots ignore fixed6 and always give the physical value to three decimals.
    return fixed6 ? formatFixed6(v) : formatGeneral(v);
}

bool TROIFrm::SaveDataToFile(const QString &filename, bool analog, QString &error)
{
    // Fails, with error set, when the analog row count is not valid.
    const std::optional<TPlotExport> rows = TPlotExport::Make(plot, analog, error);
    if (!rows)
        return false;
    orlix::storage::ReplaceFileWriter out;
    // Once begin fails, hr stays failed and no row is written.
    HRESULT hr = out.begin(filename.toStdU16String());
    // The rows go out in blocks, so that a long analog series needs no whole text.
    QString block;
    const auto flush = [&] {
        if (SUCCEEDED(hr) && !block.isEmpty())
            hr = out.write(block.utf16(), std::size_t(block.size()) * sizeof(char16_t));
        block.clear();
    };
    // The loop stops at the first failed write.
    for (std::int64_t k = 0; SUCCEEDED(hr) && k < rows->RowCount(); ++k) {
        const std::optional<std::int64_t> i = rows->SourceIndex(k);
        if (!i)
            continue; // nearest to a frame past the last one
        block += formatFixed6(rows->Time(k)) + QLatin1Char('\t') +
                 ValueText(plot.dataBuffer[std::size_t(*i)], false) + QStringLiteral("\r\n");
        // A block is written once it holds 32768 characters or more.
        if (block.size() >= 32768)
            flush();
    }
    flush();
    if (SUCCEEDED(hr))
        hr = out.commit();
    if (FAILED(hr)) {
        // The writer's errno is used when it has one, otherwise EIO, so the message always names a
        // cause.
        error = cannotCreateFileText(filename, out.lastErrno() ? out.lastErrno() : EIO);
        out.abandon();
        return false;
    }
    return true;
}

void TROIFrm::CustomItem2Click()
{
    // The starting name holds a wildcard, so confirming it unchanged asks again.
    QString fileName = QStringLiteral("ROI?.TXT");
    for (;;) {
        if (!PromptService::saveFileDialog(tr("Save ROI as Text File"), fileName,
                                           tr("Text Files (*.TXT);;All files (*.*)"), fileName,
                                           this))
            return;
        // A name still holding a wildcard is a filter, not a file: ask again.
        const QString name = QFileInfo(fileName).fileName();
        if (!name.contains(QLatin1Char('?')) && !name.contains(QLatin1Char('*')))
            break;
    }
    // Only a name without an extension gets .TXT; ROI1.dat stays as it is.
    if (QFileInfo(fileName).suffix().isEmpty())
        fileName += QStringLiteral(".TXT");
    const bool analog = AskAnalog();
    QString error;
    bool ok;
    {
        // The wait cursor covers only the write, so the error box appears after it is gone.
        const WaitCursor hourglass;
        ok = SaveDataToFile(fileName, analog, error);
    }
    if (!ok)
        PromptService::showException(error, this);
}

QString TROIFrm::ClipboardText(bool analog, QString &error) const
{
    const std::optional<TPlotExport> rows = TPlotExport::Make(plot, analog, error);
    if (!rows)
        return QString();
    QString text;
    try {
        for (std::int64_t k = 0; k < rows->RowCount(); ++k) {
            const std::optional<std::int64_t> i = rows->SourceIndex(k);
            if (!i)
                continue;
            // The clipboard uses the fixed form in frame mode and the general form in analog mode,
            // while the file always uses the general form.
            text += formatFixed6(rows->Time(k)) + QLatin1Char('\t') +
                    ValueText(plot.dataBuffer[std::size_t(*i)], !analog) + QStringLiteral("\r\n");
            // Text beyond half the int range is refused and reported as lack of memory.
            if (text.size() > std::numeric_limits<int>::max() / 2)
                throw std::bad_alloc();
        }
    } catch (const std::bad_alloc &) {
        error = tr("Not enough memory for the data.");
        return QString();
    }
    return text;
}

void TROIFrm::Copydatatoclipboard1_oldClick()
{
    const bool analog = AskAnalog();
    QString error, text;
    {
        const WaitCursor hourglass;
        text = ClipboardText(analog, error);
        // The clipboard is left unchanged when building the text failed.
        if (error.isEmpty())
            QGuiApplication::clipboard()->setText(text);
    }
    if (!error.isEmpty())
        PromptService::showException(error, this);
}

bool TROIFrm::MatlabValues(bool analog, std::vector<double> &values, QString &error) const
{
    const std::optional<TPlotExport> rows = TPlotExport::Make(plot, analog, error);
    if (!rows)
        return false;
    // A safe array counts its elements in 32 bits.
    if (rows->RowCount() > std::numeric_limits<std::int32_t>::max()) {
        error = tr("Not enough memory for the data.");
        return false;
    }
    try {
        values.assign(std::size_t(rows->RowCount()), 0.0);
    } catch (const std::bad_alloc &) {
        error = tr("Not enough memory for the data.");
        return false;
    }
    // Rows past the series' end keep their 0.
    for (std::int64_t k = 0; k < rows->RowCount(); ++k)
        if (const std::optional<std::int64_t> i = rows->SourceIndex(k)) {
            const double v = plot.dataBuffer[std::size_t(*i)];
            // Floating-point plots send physical values, since AskAnalog never picks analog mode
            // for them.
            values[std::size_t(k)] =
                plot.PlotType == ptFPROI && !analog ? FPScale(plot, f_MAX_Y_VALUE, v) : v;
        }
    return true;
}

void TROIFrm::CustomItem1Click()
{
    QString workspace = QStringLiteral("base");
    // Cancelling either query ends the command without doing anything.
    if (!PromptService::inputQuery(tr("Matlab Workspace name"), tr("Enter Workspace name"),
                                   workspace, this))
        return;
    // The array name offered is ROI_ plus the 1-based ROI number, so roiIndex 2 gives ROI_3.
    QString name = QStringLiteral("ROI_") + QString::number(plot.roiIndex + 1);
    if (!PromptService::inputQuery(tr("Array name"), tr("Enter array name"), name, this))
        return;
    const bool analog = AskAnalog();
    QString error;
    {
        const WaitCursor hourglass;
        // The window and its document stand while the transfer waits.
        const ModalScope scope(this);
        const orlix::EventPumpScope serving = scope.serveWaits();
        orlix::com::ComPtr<IDispatch> matlab(MatlabConnection::ensureMatlab());
        // Stops with no error box when no connection is made, or when the window was closed while
        // connecting.
        if (!matlab || scope.closed())
            return;
        std::vector<double> values;
        if (MatlabValues(analog, values, error)) {
            // A one-dimensional array of doubles with lower bound 0, one element per row.
            orlix::com::SafeArray real(VT_R8, {SAFEARRAYBOUND{ULONG(values.size()), 0}});
            if (!real) {
                error = tr("Not enough memory for the data.");
            } else {
                {
                    // The inner block ends this access before the array is passed to
                    // PutFullMatrix.
                    const orlix::com::SafeArray::Access<double> out(real);
                    std::copy(values.begin(), values.end(), &out[0]);
                }
                try {
                    orlix::com::throwIfFailed(
                        FrameMatrix::PutFullMatrix(matlab.get(), name, workspace, real),
                        "PutFullMatrix");
                } catch (const orlix::com::ComError &e) {
                    error = QString::fromUtf8(e.what());
                }
            }
        }
        // A window closed during the transfer is not touched again, not even for the error box.
        if (scope.closed())
            return;
    }
    if (!error.isEmpty())
        PromptService::showException(error, this);
}

// ---------------------------------------------------------------- creation

TROIFrm *ShowROIPlot(TROIPlotData data, QWidget *owner)
{
    // Each plot opens a step below and right of the one opened last, so that
    // it hides none.
    static QPointer<TROIFrm> lastShown;
    auto *frm = new TROIFrm(owner);
    PlaceAfter(frm, lastShown);
    lastShown = frm;
    // setMaxYValue resets the view's Y range and the stored previous one to the full range of the
    // new maximum.
    frm->setPlotType(data.PlotType);
    frm->setMaxYValue(data.maxYValue);
    frm->plot.minFPValue = data.minFPValue;
    frm->plot.maxFPValue = data.maxFPValue;
    frm->plot.roiIndex = data.roiIndex;
    frm->plot.frameRate = data.frameRate;
    frm->plot.fromFrame = data.fromFrame;
    frm->plot.toFrame = data.toFrame;
    // Resets the X view to the whole series and sizes the buffer, which the move below then
    // replaces.
    frm->setDataSize(int(data.dataBuffer.size()));
    frm->setWindowTitle(data.caption);
    frm->plot.analogSamplingRate = data.analogSamplingRate;
    frm->plot.dataBuffer = std::move(data.dataBuffer);
    frm->show();
    // Called after show, so the plot area, track bars and image are laid out for the size the
    // shown window has.
    frm->FormResize();
    // Profiles open on the full Y range. Other plots switch autoscale on, since the new window
    // starts with it off.
    if (data.PlotType != ptLineProfile)
        frm->YAxisAutoscale1_oldClick();
    return frm;
}
