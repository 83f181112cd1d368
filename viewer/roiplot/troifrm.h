#pragma once
// TROIFrm: the plot of one series against its index, a ROI's time course or
// the pixel values along a line. The viewer fills a window per plot and shows
// it; the window then lives on its own: zoom through the axes dialog, two
// cursors on track bars with readings relative to a reference, autoscale,
// and export of the series as a text file, clipboard text or a MATLAB array.

#include "datafile/iorlixwindow.h"
#include "viewer/roiplot/roiplotdata.h"
#include "viewer/roiplot/roiplotview.h"

#include <QImage>
#include <QWidget>

#include <functional>

class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class THorzTrackBar;
class TVertTrackBar;

class TROIFrm : public QWidget, public IOrlixWindow
{
    Q_OBJECT

public:
    explicit TROIFrm(QWidget *owner = nullptr);
    ~TROIFrm() override;

    // ---- properties ----
    int dataSize() const { return fDataSize; }
    // Resizes the series and shows all of it.
    void setDataSize(int size);
    TPlotType PlotType() const { return plot.PlotType; }
    void setPlotType(TPlotType type) { plot.PlotType = type; }
    // The Y limit of the document's depth; the Y range becomes the full one.
    void setPrecision(TPrecision precision);
    void setMaxYValue(int maxY);
    int MaxYValue() const { return f_MAX_Y_VALUE; }

    // ---- operations ----
    void SavePrevMag();
    // The series as a text file; false, with error set, when it cannot be written.
    bool SaveDataToFile(const QString &filename, bool analog, QString &error);
    // The rows of the clipboard text.
    QString ClipboardText(bool analog, QString &error) const;
    // The values sent to MATLAB; false with error set when they cannot be held.
    bool MatlabValues(bool analog, std::vector<double> &values, QString &error) const;
    void FormResize();
    void HorzTrackBar1Change();
    void VertTrackBar1Change();

    // ---- menu commands ----
    void XAxis1_oldClick();
    void YAxis1_oldClick();
    void XAxisFullRange1_oldClick();
    void YAxisFullRange1_oldClick();
    void YAxisAutoscale1_oldClick();
    void PreviousMagnification1_oldClick();
    void CustomItem2Click();              // "Save data as text file..."
    void Copydatatoclipboard1_oldClick(); // "&Copy data to clipboard"
    void CustomItem1Click();              // "Send data to Matlab..."
    void ResetCursorRelativeOrigins1_oldClick();
    // Redraws with the cursors kept on screen, taking the values under them.
    void RefreshPlot();

    // ---- IOrlixWindow ----
    // A plot is not printed: the program's Print stays disabled for it.
    bool CanPrint() const override { return false; }
    void Print() override {}

    // ---- state the creator and the axes dialog set ----
    TROIPlotData plot; // type, series, frame range, rates, FP range, ROI index
    TPlotView view;    // visible range and plot size
    int cXTickMarks = 5, cYTickMarks = 5;
    int xCursorPos = 0, yCursorPos = 0, refXCursorPos = 0, refYCursorPos = 0;
    // The text of the status panels "X", "Y", "rX", "rY".
    QString StatusText(int panel) const;
    QString XAxisLabel() const;
    // Plot area, axis bands and corner in client coordinates (right and bottom inclusive).
    QRect viewRect, xAxisRect, yAxisRect, cornerRect;
    const QImage &OffscreenBitmap() const { return offscreenBitmap; }
    const TColumnTrace &Trace() const { return trace; }
    THorzTrackBar *HorzTrackBar1 = nullptr;
    TVertTrackBar *VertTrackBar1 = nullptr;
    QMenuBar *MainMenu = nullptr;
    QAction *YAxisAutoscale1 = nullptr;
    QMenu *PopupMenu1 = nullptr;
    // The regions a track bar's move asked to be repainted (for the tests).
    std::vector<QRect> lastCursorRepaint;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void CreateMenus();
    void DrawTrace();
    void DrawAxes(class QPainter &painter);
    void UpdateStatusBar();
    void SetTrackBarsToCursors();
    // Asks for the analog mode where the document has analog data.
    bool AskAnalog();
    QString ValueText(double v, bool fixed6) const;

    bool bInitialized = false;
    bool bAdjustingCursorPos = false;
    int fDataSize = 0;
    int prev_xLeft = 0, prev_xWidth = 0, prev_yTop = 2047, prev_yHeight = 2 * 2047 + 1;
    int f_MAX_Y_VALUE = 2047;
    TColumnTrace trace;
    QImage offscreenBitmap;
    QWidget *StatusBar1 = nullptr;
    QLabel *Panels[4] = {};
};

// Opens a plot window for the data, in the order the viewer fills one: the
// series and its settings, then show, layout and, for a time course,
// autoscale switched on. maxY is the Y limit of the document's depth.
TROIFrm *ShowROIPlot(TROIPlotData data, QWidget *owner);
