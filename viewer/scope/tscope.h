#pragma once
// TScope: the oscilloscope, one window over the analog channels of one
// document. Each enabled channel is a horizontal strip (TDataPanel) with its
// own sweep buffer, vertical scale, horizontal cursor and channel button; the
// strips share one time axis, one sweep and one vertical cursor.
//
// The picture lives in an offscreen image of the scope area's size:
// background, grid, separators and one polyline per panel of two points per
// pixel column (the column's highest and lowest sample), with the cursors
// dotted in XOR on top. A cursor move XORs the old and the new line and
// repaints three-pixel strips; the y-axis labels are painted straight onto
// the window, never into the image.
//
// A closed oscilloscope hides, reports its close to the file manager
// (WM_CLOSEORLIXWINDOW with its window id) unless its document closes or the
// program ends, drops its document and is destroyed once no handler of its
// own runs; it writes its display settings as it goes.

#include "common/jov21.h"
#include "common/orlixmessages.h"
#include "common/widgets/elidedlabel.h"
#include "common/widgets/modalscope.h"
#include "datafile/ijovfilewindow.h"
#include "datafile/iorlixwindow.h"
#include "viewer/scope/scopemath.h"
#include "viewer/tcommandlist.h"

#include <QImage>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

class IJovFileWindowFactory;
class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QScrollBar;
class QToolButton;
class ToolStrip;
class TCustomSpin;
class THorzTrackBar;
class TJovFile;
class TRegistryIniFile;
class TScope;
class TVertBtn;
class TVertTrackBar;

// XORs every other pixel of count pixels from `from` in steps of `step` with
// colour (an RGB32 image, as RasterOp_SourceXorDestination would).
void XorDots(QImage &image, TColor color, QPoint from, QPoint step, int count);

// The thirteen stored display values, under the user's section.
struct TScopeDisplay
{
    bool bShowGrid = true;
    int xdivisionCount = 4;
    int yDivisionCount = 4;
    TColor backgroundColor = 0x000000;
    TColor cursorColor = 0x800080;
    TColor gridColor = 0x00FFFF;
    TColor panelSeparatorColor = 0x808080;
    bool bShowYAxis = true;
    bool bShowChannelButtons = true;
    bool bShowVerticalCursor = true;
    bool bShowHorizontalCursor = true;
    bool bShowPanelSeparator = true;
    int gridStyle = 2; // 0 solid, 1 dash, 2 dot

    // Missing values take the defaults above; division counts are kept to
    // 1 .. 100, a grid style outside 0 .. 2 reads as 2, colours keep their
    // low 24 bits.
    void Read(const TRegistryIniFile &ini, const QString &section);
    void Write(TRegistryIniFile &ini, const QString &section) const;
    void Clamp();
    bool operator==(const TScopeDisplay &) const = default;
};

// One channel strip of an oscilloscope.
class TDataPanel
{
public:
    TDataPanel(TScope *myScope, int newChIndex, int newPanelIndex);
    ~TDataPanel();
    TDataPanel(const TDataPanel &) = delete;
    TDataPanel &operator=(const TDataPanel &) = delete;

    bool bAutoScale = false;
    TScope *fmyScope;
    int paneYOffset = 0;
    int channelIndex;
    int panelIndex;
    TVertBtn *vertButton; // owned by the window's widget tree, deleted here
    QRect panelScopeArea; // window coordinates
    QRect yAxisAreaRect;
    QRect drawingRect;
    int physrYCursorPosition = 0;
    int physYCursorPosition = 0;
    std::int32_t yCursorPos = 0;
    std::int32_t ryCursorPos = 0;
    std::vector<std::int16_t> sweepData;
    TColor activeTraceColor = 0xFFFFFF;
    QString channelName, channelUnit;
    TPrefix channelPrefix = tpUNITY;
    double channelInputRange = 10, channelConvFactor = 1, channelOffset = 0;
    std::int32_t YExtent = 65535;
    std::int32_t yTop = 32767;

    scopemath::YScale Scale() const { return {yTop, YExtent}; }
    void SetScale(const scopemath::YScale &s)
    {
        yTop = s.yTop;
        YExtent = s.YExtent;
    }
    // Rows of the panel less one.
    int H() const { return drawingRect.bottom() - drawingRect.top(); }
    double RawToPhysical(std::int32_t raw) const;
    QString FormatValue(std::int32_t raw) const;
    std::int32_t RawToPixel(std::int32_t v) const { return scopemath::RawToPixel(v, Scale(), H()); }
    std::int32_t PixelToRaw(int p) const { return scopemath::PixelToRaw(p, Scale(), H()); }
    std::int32_t RawToTrackPos(std::int32_t v) const;
    std::int32_t TrackPosToRaw(int t) const;
};

class TScope : public QWidget,
    public IJovFileWindow,
    public IOrlixWindow,
    public IModalOwner
{
    Q_OBJECT

public:
    explicit TScope(IJovFileWindowFactory *ui = nullptr, QWidget *parent = nullptr);
    ~TScope() override;

    // Binds the window to its document (which has analog data); once, before it shows.
    void Initialize(TJovFile *fjovFile, int scopeIndex);
    // Lays the window out: panels, then controls.
    void FormResize();

    // ---- IJovFileWindow ----
    void SetCurrentFrameIndex(std::int32_t) override {}
    void SetEpisodeAndFrameIndice(std::int32_t newepisodeIndex,
                                  std::int32_t newframeIndex) override;
    void SelectEpisode(std::int32_t episodeIndex) override;
    void Close() override { close(); }

    // ---- IModalOwner: a modal wait in a handler keeps the window and its document ----
    std::unique_ptr<ModalHold> HoldForModal() override;

    // ---- IOrlixWindow ----
    TJovFile *Document() const override { return jovFile; }
    bool CanPrint() const override { return true; }
    void Print() override {}

    // ---- properties ----
    TDataPanel *ActivePanel() const;
    int ActivePanelIndex() const { return fActivePanelIndex; }
    // Acts only for 0 <= v < PanelCount.
    void SetActivePanelIndex(int v);
    int CurrentEpisodeIndex() const;
    std::int32_t FrameCount() const;
    std::int32_t FrameIndex() const;
    void SetFrameIndex(std::int32_t value);
    int PanelCount() const { return fPanelCount; }
    std::int32_t SweepLength() const { return fSweepLength; }
    std::int32_t SweepSize() const { return fSweepSize; }
    void SetSweepSize(std::int32_t n);
    double TimeBase() const { return fTimeBase; }
    // False (and nothing changes) when x seconds give no sweep that fits 32 bits.
    bool SetTimeBase(double x);
    std::int32_t XExtent() const { return fSweepSize; }
    std::int32_t XOffset() const { return fXOffset; }
    void SetXOffset(std::int32_t v);
    // Reads every panel's sweep from XOffset, up to the end of the data.
    void LoadSweep();
    std::int32_t SamplesInView() const { return samplesInView; }
    int XZoomIndex() const { return XZoomIndex_; }
    TDataPanel *Panel(int i) const { return panels[std::size_t(i)].get(); }
    const TScopeDisplay &Display() const { return fDisplay; }
    void SetDisplay(const TScopeDisplay &d) { fDisplay = d; }
    bool Closing() const { return bClosing; }
    orlix::WindowId WindowId() const { return m_windowId; }

    // Cursor columns and samples.
    int PhysXCursorPosition() const { return physXCursorPosition; }
    std::int32_t XCursorPos() const { return xCursorPos; }
    std::int32_t RXCursorPos() const { return rXCursorPos; }

    // ---- drawing ----
    const QImage &OffscreenBitmap() const { return offscreenBitmap; }
    QRect ScopeRect() const { return scopeRect; }
    QRect DrawingRect() const { return drawingRect; }
    QRect YAxisAreaRect() const { return yAxisAreaRect; }
    // Background, grid, separators, traces and cursors into the image, then repaint.
    void Redraw();
    void DrawBackground(const QRect &q);
    void DrawTraces();
    // One panel's trace; with bAutoScale set it first takes its scale from the data.
    void DrawTrace(TDataPanel &panel);
    // XOR the cursors: drawing one twice restores the image.
    void DrawVertCursor();
    void DrawHorzCursor(TDataPanel &panel);
    void UpdateView();
    void UpdateXScale();
    void UpdateYScale();
    void UpdateXLabels();
    void UpdateYLabels();
    void UpdateCursorLabels();
    // The y-axis label rows and texts of a panel (empty when hidden).
    struct AxisLabel
    {
        int row;
        QString text;
    };
    std::vector<AxisLabel> YAxisLabels(const TDataPanel &panel) const;

    // ---- handlers ----
    void XTrackBarChange();
    void yTrackBarChange();
    void XScrollBarChange(int position);
    void yScrollBarChange(int position);
    void yScrollBarDblClick();
    void XSpinUpClick();
    void XSpinDownClick();
    void YSpinUpClick();
    void YSpinDownClick();
    void YAxisAutoscale1Click();
    void ResetRelativeValues1Click();
    void TimeBaseComboClick();
    void TeSEdit1KeyUp();
    void ComboBox1Change();
    void ChannelButtonClick(int panelIndex);
    void ScopeSettings1Click();
    void PanelSettings1Click();
    // After the settings dialog's OK: label, and a full layout when the
    // channel-button switch changed.
    void ApplyScopeSettings(bool oldShowChannelButtons);
    // After the panel dialog's OK.
    void ApplyPanelSettings();

    // ---- commands: playback, pictures, lab notebook, exports ----
    void NextScreen1Click();
    void PrevScreen1Click();
    // "Go to frame": the typed frame number (from 1); a frame outside the data
    // leaves the view, a text that is no integer gets the conversion error.
    void GotoFrame1Click();
    void TeSpeedButton1Click(); // "F"
    void TeSpeedButton2Click(); // "B"
    // "FF" and "BB": a frame at a time, frameDelay ms apart, pumping messages
    // between steps, until Stop, the last (first) frame or the window's close.
    // While one runs, neither starts another.
    void TeSpeedButton3Click();
    void OpenDataFileButtonClick();
    void newWorkspaceButtonClick(); // "Stop"
    void CustomItem8Click();        // "FF/BB Delay..."
    int FrameDelay() const { return frameDelay; }
    bool FastReviewRunning() const { return m_fastReview != nullptr; }
    void SaveScreenAsBitmap1Click();
    void SendScreenshottoLabNotebook1Click();
    void CopyCursorValuestoLabNotebook1Click();
    // The analog exports: a save dialog (not for the clipboard), the copy-range
    // dialog, then the export under the hourglass.
    void CustomItem2Click();  // clipboard
    void CustomItem12Click(); // text, Windows-1252
    void CustomItem10Click(); // text, UTF-16
    void CustomItem11Click(); // binary
    // "To Matlab...": every enabled channel over the whole recording as an
    // S x K matrix of physical values.
    void CustomItem4Click();
    // Arrays of more elements are refused with a message (lowered by tests).
    static inline std::uint64_t MatlabElementLimit = 0xFFFFFFFFu;

    // Stored display values, through the user's settings section.
    void LoadSettings();
    // Writes the values through ini; false when the file could not be written.
    bool SaveSettings(TRegistryIniFile &ini);
    // While the document closes all its windows, or the program ends, the
    // lists are left alone and nothing is reported.
    bool ClosesQuietly() const;

    // ---- controls (tests reach them) ----
    QMenuBar *MenuBar() const { return m_menuBar; }
    QComboBox *EpisodeBox() const { return ComboBox1; }
    QComboBox *TimeBaseBox() const { return TimeBaseCombo; }
    QLineEdit *FramesEdit() const { return TeSEdit1; }
    THorzTrackBar *XTrackBar() const { return m_xTrackBar; }
    TVertTrackBar *YTrackBar() const { return yTrackBar; }
    QScrollBar *XScrollBar() const { return m_xScrollBar; }
    QScrollBar *YScrollBar() const { return yScrollBar; }
    QLabel *FrameLabel() const { return Label1; }
    QLabel *XLabel() const { return StatusLabel2; }
    QLabel *YLabel() const { return StatusLabel3; }
    QLabel *RXLabel() const { return StatusLabel4; }
    QLabel *RYLabel() const { return StatusLabel5; }
    QLabel *TimePerDivLabel() const { return timeperDivLabel; }
    QLabel *XMagLabel() const { return m_xMagLabel; }
    QLabel *YMagLabel() const { return m_yMagLabel; }
    QFrame *RightPanel() const { return Panel3; }
    // The tool bar's "BB", "B", "Stop", "F" and "FF".
    QToolButton *ToolButton(const QString &caption) const;
    QAction *Command(const QString &caption) const { return m_commands.find(caption); }

    // The menu commands, for a check that each one a user can click is built.
    const TCommandList &Commands() const { return m_commands; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class AnalogExport { Clipboard, Text8, Text16, Binary };
    void CreateControls();
    void CreateToolButtons();
    // Steps FrameIndex by step until the loop ends; button shows it runs.
    void FastReview(QToolButton *button, int step);
    void MoveToOffset(std::int32_t offset);
    void ExportAnalogData(AnalogExport kind);
    void CreateMenus();
    // The fixed strips: menu and tool bar, episode bar, right-hand panel,
    // bottom bar and status line.
    void LayoutStrips();
    void SetLeastSize();
    void LayoutPanels();
    void ResizeControls();
    void PlaceYControls(const TDataPanel &panel);
    void ResetXScroll();
    void ShowVertCursor();
    void ShowHorzCursor(const TDataPanel &panel);
    void ApplyFramesBox();
    QString FramesText() const;
    scopemath::Timing Timing() const;
    std::int32_t SampleCount() const;
    QColor ButtonFace() const;

    IJovFileWindowFactory *m_ui;
    orlix::WindowId m_windowId = 0;
    bool m_closePosted = false;
    bool bClosing = false;
    bool m_settingsSaved = false;

    TJovFile *jovFile = nullptr;
    int frameDelay = 20;
    int fActivePanelIndex = 0;
    bool bChangingEpisode = false;
    bool bXChanging = false;
    bool bYChanging = false;
    bool bScopeLoaded = false;
    bool fbResizing = false;
    int fPanelCount = 0;
    double fTimeBase = 0;
    std::int32_t fSweepLength = 0;
    std::int32_t fSweepSize = 0;
    int physXCursorPosition = 0;
    int physrXCursorPosition = 0;
    std::int32_t xCursorPos = 0;
    std::int32_t rXCursorPos = 0;
    int fyAxisAreaWidth = 150;
    int fVerticalBtnWidth = 60;
    QRect drawingRect, xAxisAreaRect, yAxisAreaRect, scopeRect;
    int XZoomIndex_ = 0;
    std::int32_t samplesInView = 0;
    std::int32_t fXOffset = 0;
    QImage offscreenBitmap;
    std::vector<scopemath::MinMax> trace;
    std::vector<QPoint> m_polyline;
    std::vector<std::unique_ptr<TDataPanel>> panels;
    TScopeDisplay fDisplay;

    QMenuBar *m_menuBar = nullptr;
    ToolStrip *m_toolBar = nullptr;
    QToolButton *OpenDataFileButton = nullptr, *TeSpeedButton2 = nullptr,
                *newWorkspaceButton = nullptr, *TeSpeedButton1 = nullptr,
                *TeSpeedButton3 = nullptr;
    bool bFastReview = false;
    QToolButton *m_fastReview = nullptr; // the button of the running loop
    QMenu *PopupMenu1 = nullptr;
    QFrame *Panel1 = nullptr, *Panel2 = nullptr, *Panel3 = nullptr, *TePanel1 = nullptr;
    QComboBox *ComboBox1 = nullptr;
    QComboBox *TimeBaseCombo = nullptr;
    QLineEdit *TeSEdit1 = nullptr;
    QScrollBar *m_xScrollBar = nullptr;
    QScrollBar *yScrollBar = nullptr;
    QLabel *timeperDivLabel = nullptr, *m_xMagLabel = nullptr, *m_yMagLabel = nullptr;
    TCustomSpin *XSpin = nullptr, *YSpin = nullptr;
    THorzTrackBar *m_xTrackBar = nullptr;
    TVertTrackBar *yTrackBar = nullptr;
    // The values carry the channel's unit from the file: cut where narrow.
    ElidedLabel *Label1 = nullptr, *StatusLabel2 = nullptr, *StatusLabel3 = nullptr,
                *StatusLabel4 = nullptr, *StatusLabel5 = nullptr;
    TCommandList m_commands;

    friend class TDataPanel;
};
