#pragma once
// TViewer: the image viewer, one window over one document. It shows the
// current frame of the document's imaging channels side by side, each through
// its own look-up table, with zoom and merged channels. The document creates
// viewers through its window factory; a closed viewer reports itself to the
// file manager (WM_CLOSEORLIXWINDOW with its window id) and destroys itself.
//
// Playback loops run inside their button's click handler and pump the message
// queue between frames. A loop pumps through a ModalScope on the viewer: a
// viewer closed meanwhile hides and reports its close but is deleted only
// when the outermost scope has gone; the scope also holds the document busy
// (HoldForModal), so a document closed from inside a pump goes only then.
// After each pump a loop tests Closing() before touching anything else.

#include "common/geometry.h"
#include "common/jov21.h"
#include "common/lookuptable.h"
#include "common/orlixmessages.h"
#include "common/widgets/elidedlabel.h"
#include "common/widgets/modalscope.h"
#include "datafile/ijovfilewindow.h"
#include "datafile/iorlixwindow.h"
#include "datafile/troilist.h"
#include "viewer/tcommandlist.h"

#include <QImage>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

enum TMotionCorrectionFilter : int;

class IJovFileWindowFactory;
class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QMenu;
class QMenuBar;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QSlider;
class QSpinBox;
class QTabWidget;
class QToolButton;
class TDualTrackBar;
class TImagingFrame;
class TJovFile;
class TPlotROIDlg;
class QKeyEvent;
class QMouseEvent;
class QPainter;
class ToolStrip;

enum TMouseAction {
    maNormal,
    maRectangularROI,
    maEllipticROI,
    maPolygonalROI,
    maLineProfile,
    maStats,
    maMotionCorrection,
    maRuler,
    maFreeHandROI,
    maMovingROI,
};

using TScanningChsLUT = std::array<std::unique_ptr<TLookupTable>, 4>;

class TViewer : public QWidget,
    public IJovFileWindow,
    public IOrlixWindow,
    public IModalOwner
{
    Q_OBJECT

public:
    // ui answers whether the program is shutting down (null: never).
    explicit TViewer(IJovFileWindowFactory *ui = nullptr, QWidget *parent = nullptr);
    ~TViewer() override;

    // Binds the viewer to its document; once, right after creation.
    void Initialize(TJovFile *thempFile, int viewerIndex);

    // ---- properties ----
    int ActiveChannelIndex() const;
    int ChannelDisplayedCount() const;
    int FirstDisplayedChannel() const;
    int ColorChannelIndex() const;
    int ContrastChannelIndex() const;
    // Selects the contrast entry of chIndex (none: nothing) without its change handler.
    void SetContrastChannelIndex(int chIndex);
    int CurrentEpisodeIndex() const;
    int CurrentFrameIndex() const { return fCurrentFrameIndex; }
    bool IsChannelDisplayed(int chIndex) const;
    double ZoomIndex() const { return fZoomIndex; }
    bool Closing() const { return bClosing; }
    // The loops and waits running in this viewer's handlers.
    int LoopDepth() const;
    int FrameDelay() const { return frameDelay; }
    // Set while the mouse holds the frame track bar, only from 1024 frames;
    // the gamma track bar ignores changes meanwhile.
    bool LockTrackBar() const { return fLockTrackBar; }
    void SetLockTrackBar(bool value);
    bool DoneLoading() const { return bDoneLoading; }
    orlix::WindowId WindowId() const { return m_windowId; }

    // ---- IJovFileWindow ----
    // Frames outside 0 .. frame count - 1 are ignored. Moves the ticked
    // synchronised oscilloscopes and video windows along.
    void SetCurrentFrameIndex(std::int32_t frameIndex) override;
    void SetEpisodeAndFrameIndice(std::int32_t, std::int32_t) override {}
    void SelectEpisode(std::int32_t episodeIndex) override;
    void Close() override;
    void SetCaption(const QString &caption) override { setWindowTitle(caption); }

    // ---- IModalOwner: a modal wait in a handler keeps the window and its document ----
    std::unique_ptr<ModalHold> HoldForModal() override;

    // ---- IOrlixWindow ----
    TJovFile *Document() const override { return mpFile; }
    bool OffersNewWorkspace() const override { return true; }
    bool CanSaveAsDataFile() const override;
    bool CanPrint() const override { return true; }

    // ---- commands ----
    // True, after the information box, when there is no document or it has no frame.
    bool CheckHasFrames();
    void IncreaseZoom();
    void DecreaseZoom();
    // Printing a viewer does nothing.
    void Print() override {}
    // The "&Frame" commands and the tool bar's buttons.
    void NextFrameClick();
    void PrevFrameClick();
    void FirstFrameClick();
    void LastFrameClick();
    void GoToFrameClick();
    void CommentsClick();
    void DelayClick();
    void FastForwardClick();
    void FastReverseClick();
    void ReplayClick();
    void StopClick();
    void ResetFrameTrackBar();

    // ---- colours and contrast ----
    // The histogram of the contrast channel's current frame, drawn into histoBitmap.
    void PaintHistogram();
    // Repaints the colour bar from ColorBarImage.
    void DrawColorBar();
    QImage ColorBarImage() const;
    const QImage &HistogramBitmap() const { return histoBitmap; }
    const std::vector<std::int32_t> &Histogram() const { return histogram; }

    // ---- display pass ----
    void ShowFrame();
    void DrawFrame();
    void ResizeToFrame();
    void LayoutChannels();
    // Frame frameIndex for a movie: pixels (blue, green, red), H rows of
    // m x W pixels (the m enabled channels side by side) for chIndex -1, else
    // of W pixels of channel chIndex. A buffer smaller than that is left alone.
    void GetAVIFrame(int frameIndex, int chIndex, std::span<TRGBTriple> pAVIFrame);

    // ---- heat map ----
    // "Set Background": every enabled channel's current frame becomes its
    // background; its heat table is made at the first press.
    void TeButton1Click();
    // Threshold, "Display value" and "Median Filter Size" changes.
    void SpinEdit5Change();
    void TeComboBox4Change();
    bool HeatMapAllocated() const { return bHeatMapAllocated; }
    // "greater than" (the first choice) rather than "less than" the background.
    bool PositiveHeatmap() const;
    const TDataArray &HeatmapBackground(int c) const { return heatmapBackgrounds[std::size_t(c)]; }
    const TDataArray &HeatmapFilteredFrame(int c) const
    {
        return heatmapFilteredFrames[std::size_t(c)];
    }

    // ---- exports (tviewerexports.cpp) ----
    // "Save Frame as Bitmap...": frameBitmap as a 24-bit bitmap file.
    void SaveFrameasBitmap1Click();
    // "Paste Frame to Lab Notebook Entry...": frameBitmap into the notebook's entry.
    void ExportFrametoNotebook1Click();
    // "Export Frames to Matlab...": the transfer dialog, then ExportFramesToMatlab.
    void CopyFrames1Click();
    // Frames first..last of channel ch to MATLAB as baseName (one frame) or
    // baseName_start, baseName_start+1, ... in the workspace named.
    void ExportFramesToMatlab(int ch, int first, int last, const QString &baseName, int start,
                              const QString &workspace);
    // "Export Frames as a multi-page TIFF file...".
    void ExportFramesasamultipageTIFFfile1Click();
    // "Create &AVI Movie...".
    void MakeAVIMovie1Click();
    // The folder of the last TIFF export, the next one's initial folder.
    QString tiffFolder;

    // ---- frame operations, filters and motion correction (tviewerframeops.cpp) ----
    // True when the open documents hold a workspace; otherwise asks to create
    // one and is true only when one exists after that.
    bool EnsureWorkspace();
    void AdjustZeroLevel1Click();
    // "&Binary Frame Operations...": the tool window, unless one is open.
    void BinaryFrameOperations1Click();
    // "Manual Frame Shifting" (toggles), "Manual Pixel X- Shifting...", "Save Shifted File...".
    void CustomItem22Click();
    void CustomItem25Click();
    void CustomItem24Click();
    // A motion-corrected copy of the data file through the save and settings dialogs.
    void MotionCorrection(TMotionCorrectionFilter filterType, int filterSize);

    // ---- public fields ----
    // Panels in the picture area's coordinates (the scrolled widget that shows
    // frameBitmap) and in frameBitmap; right and bottom inclusive.
    std::array<TRect, 4> chRect{};
    std::array<TRect, 4> bitmapChRect{};
    // All displayed channels side by side, one separator column between panels.
    QImage frameBitmap;
    TJovFile *mpFile = nullptr; // not owned
    // The viewer's ROIs; no selection at creation.
    TROIList ROIList;
    int viewerNumber = 0;
    TScanningChsLUT heatmaplookupTables; // null until a heat-map background is taken
    TScanningChsLUT LUTs;
    // overlayChs[i][j]: channel j is merged into the panel of channel i.
    std::array<std::array<bool, 4>, 4> overlayChs{};

    // ---- mouse tools and cursor readout (tviewermouse.cpp) ----
    // The tool switches; a tool's menu item and its button share one.
    void CreateRectangularROI1Click();
    void CreateEllipticalROI1Click();
    void CustomItem1Click(); // polygon
    void ROIFreehandBtnClick();
    void CreateLineProfile1Click();
    void RulerButtonClick();
    void AreaStats1Click();
    TMouseAction MouseAction() const { return mouseAction; }
    int CurrentChannel() const { return currentChannel; }
    // A point of the picture area over channel c's panel as a frame pixel,
    // always inside the frame.
    int ScreenToFrameX(int c, int x) const;
    int ScreenToFrameY(int y) const;
    // The first displayed channel whose panel holds the point, -1 for none.
    int ChannelAtPoint(int x, int y) const;
    // The ROI commands that need a ROI are enabled exactly when there is one.
    void UpdateROIMenu();

    // ---- ROI commands (tviewerrois.cpp) ----
    // A double click at p of the picture area: selects the ROI there (none:
    // the selection is cleared) and opens its popup menu at the mouse.
    void FormDblClick(const QPoint &p);
    void SetROIasbackground1Click();
    void PlotROI1Click();
    void ChangeColor1Click();
    void DeleteROI1Click();
    void HideROIs1Click();
    void ShowROINumberMenuItemClick();
    void PlotROIofObjects1Click();
    void ExportROIsMenuItemClick();
    void DeleteallObjects1Click();
    void SaveROIsMenuItemClick();
    void CustomItem9Click(); // "Load ROIs..."
    void FindObjects1Click(); // "Detect ROIs..."
    // "Plot ROI" over a frame range, from the menu (any ROI) or the popup
    // (ROI roiIndex); true when an average or a plot was shown.
    bool PlotROIDialog(bool fromMenu, int roiIndex);
    QMenu *PopupMenu2 = nullptr;
    // The widget the mouse tools work on; chRect is in its coordinates.
    QWidget *PictureArea() const { return FrameView; }

    // The pixel bytes (blue, green, red) of a colour.
    static TRGBTriple ColorToRGBTriple(TColor color);
    // The colour of the separators and of the empty client area.
    QColor ButtonFaceColor() const;

    // The menu commands, for a check that each one a user can click is built.
    const TCommandList &Commands() const { return m_commands; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The FRET window's loops hold its viewer as the viewer's own loops do.
    friend class TFRETWindow;
    // A playback loop: steps by step while running() holds; step returns false to stop.
    void RunLoop(QToolButton *button, int (TViewer::*next)() const);
    int NextForward() const;
    int NextReverse() const;
    int NextReplay() const;
    // Connects the frame operations, filters, shifting and motion correction
    // commands of the operations menu (tviewerframeops.cpp).
    void InstallFrameOpCommands();
    enum class FrameOp { Average, Copy, ProjectZ, ProjectY, ProjectX, Subtract };
    // The frame arithmetic commands: the frame-operation dialog, its checks,
    // then the document's operation into the chosen workspace.
    void FrameArithmetic(FrameOp op);
    // Runs one filter over channel 0 of every frame of this workspace.
    void FilterFrames(const std::function<void(TImagingFrame &)> &filter);
    // The manual shifting keys, received by receiver; true when the key was taken.
    bool ShiftingKey(const QObject *receiver, const QKeyEvent *event);
    // "Save Shifted File..." follows the check mark or an entered X shift.
    void UpdateSaveShifted(bool enabled);
    // A toggle-group button was clicked: the others of its group are released.
    void SpeedButtonClicked(QToolButton *button);
    // Presses button (releasing its group) and plays, unless it is down already.
    void PressAndPlay(QToolButton *button, void (TViewer::*play)());
    void SetTrackBarSteps();
    void TeTrackBar1Change(int position);
    void ComboBox1Change();
    bool PageControlChanging();
    void colorComboBoxChange();
    void colorSchemeComboBoxClick();
    void ColorButtonClick(QPushButton *button);
    void TrackBar1Change(int position);
    void SetButtonColor(QPushButton *button, TColor color);
    void HistogramMouseMove(int x);
    void PaintFrameView();
    // Resizes to wanted, or less so that the window stays on the screen's free area.
    void FitToScreen(QSize wanted);
    void CreateMenus();
    void CreateControls();
    // Connects the export commands of the operations menu (tviewerexports.cpp).
    void InstallExportCommands(QMenu *menu);

    // Enabled when rule holds and the command's handler exists.
    void enableCommand(QAction *action, bool rule) { m_commands.enable(action, rule); }
    // The menu's item of the given caption, null when it has none.
    QAction *MenuItem(const QMenu *menu, const char *caption) const
    {
        return m_commands.find(QLatin1String(caption), menu);
    }
    bool HasFrames() const;
    bool ChannelEnabled(int c) const;
    bool HeatMapOn() const;
    void UpdateZoom();
    void RefreshContrastPage();
    void DisplayBoxClicked();
    void DisplayComboBoxChange();
    void MergeBoxClicked(int j);
    void DualTrackBarChange();
    // The samples of a channel frame, W x H of them (a short frame padded with 0).
    const std::int16_t *Samples(const TImagingFrame *frame,
                                std::vector<std::int16_t> &scratch) const;
    void DrawPhotostimPoints(int x0);
    // Every ROI, in list order, draws itself into frameBitmap at its channel's panel.
    void DrawROIs();
    // Runs body (work that shows boxes or a progress run) under one
    // ModalScope on the viewer, so that the viewer and its document stand
    // across all of it, not only across each wait inside.
    void WithLoopScope(const std::function<void()> &body);
    // ---- mouse tools ----
    void CreateMouseTools();
    // The picture area's mouse events; true when handled.
    bool PictureMouseEvent(QEvent *event);
    void FormMouseDown(QMouseEvent *event);
    void FormMouseMove(QMouseEvent *event);
    void FormMouseUp(QMouseEvent *event);
    void UpdateReadout(int x, int y);
    // The rectangle's and the ellipse's switch.
    void ToggleShapeTool(QAction *item, QToolButton *button);
    // Unchecks the other ROI drawing tools and releases their buttons.
    void ReleaseROITools(const QAction *except);
    void ClosePolygon();
    void EndDrag();
    // The frame rectangle between the anchor and (x, y) on channel c.
    TRect DragShape(int c, int x, int y) const;
    // Asks for the frame range, adds the shape on channel and, when asked,
    // on the other enabled channels; add(channel, colour) adds one.
    void CreateROIs(int channel, const std::function<void(int, TColor)> &add);
    void CreateROIsGuarded(int channel, const std::function<void(int, TColor)> &add);
    bool AskROIFrameRange();
    void ReportNewROI();
    // The information box with the average of ROI index in frame.
    void ReportROIAverage(int index, int frame);
    void CreateROICommands();
    // The first folder of the ROI file dialogs: the document's, else the file manager's.
    QString ROIFileFolder() const;
    void PlotROITimeCourse(int roiIndex, int from, int to);
    void PlotLineProfile(int channel, TRect shape);
    TPlotROIDlg *PlotDialog();
    // The rubber band, the polygon's crosses and the free-hand line, drawn
    // over the picture in the cursor colour of the tool's channel.
    void PaintMouseOverlay(QPainter &painter) const;

    // Hook of the heat map: may replace pixels of channel c's panel row y.
    void HeatMapRow(int c, TRGBTriple *row, int y);
    // Channel c's filtered copy of samples, when it has a background.
    void FilterHeatMap(int c, const std::int16_t *samples);

    IJovFileWindowFactory *m_ui;
    orlix::WindowId m_windowId = 0;
    // What ResizeToFrame last laid out, and the client size it wanted.
    struct PictureLayout
    {
        int W = 0, H = 0;
        double zoom = 1;
        std::array<bool, 4> shown{};
        bool operator==(const PictureLayout &) const = default;
    };
    std::optional<std::pair<PictureLayout, QSize>> m_lastPicture;
    bool fLockTrackBar = false;
    bool m_closePosted = false;

    // Fields of the window, as the other viewer commands use them.
    int roiFromFrame = 0, roiToFrame = 0;
    bool bClosing = false;
    int relX = 0, relY = 0;
    std::array<bool, 4> fChsDisplayed{};
    bool bLockTrackBar = false;
    bool bDoingNewFrame = false;
    int frameDelay = 20;
    TColor photostimColor = 0xFFFFFF;
    TColor ROIColor = 0xFFFFFF;
    bool bDontMovePageControl = false;
    // The top-row digit 1..4 last pressed with Shift, 0 for none.
    int shiftedDigit = 0;
    bool bDoneLoading = false;
    int fCurrentFrameIndex = 0;
    double fZoomIndex = 1;
    int currentChannel = -1;
    TMouseAction mouseAction = maNormal;
    // Mouse tools: drag start and last position (picture-area coordinates),
    // the points of a polygon or free-hand line, the last right-button pixel.
    int anchorX = 0, anchorY = 0, prevX = 0, prevY = 0;
    int vertexCount = 0;
    TPtsArray vertice, verticeOnScreen;
    TPoint roiPt, mouseroiPt;
    int mouseCurrentX = 0, mouseCurrentY = 0;
    // The channel whose panel holds the drag or the polygon's first vertex.
    int toolChannel = -1;
    // What the overlay shows: the band of the running drag, the crosses of
    // the polygon's vertices.
    enum class Band { None, Rectangle, Ellipse, Line, FreeHand };
    Band band = Band::None;
    std::vector<QPoint> crossesOnScreen;
    bool bDragging = false; // the picture area holds the mouse
    TPlotROIDlg *m_ownPlotROIDlg = nullptr;
    QAction *CreateRectangularROI1 = nullptr, *CreateEllipticalROI1 = nullptr,
            *CustomItem1 = nullptr, *CreateFreehandROI1 = nullptr, *CreateLineProfile1 = nullptr,
            *AreaStats1 = nullptr, *Ruler1 = nullptr;
    QToolButton *btnRect = nullptr, *btnEllipse = nullptr, *btnPolygon = nullptr,
                *btnFreehand = nullptr, *btnLineScan = nullptr, *btnRuler = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QRadioButton *TeRadioButton4 = nullptr; // "Microns"
    std::vector<std::int32_t> histogram;
    bool bHeatMapAllocated = false;
    std::array<TDataArray, 4> heatmapBackgrounds;    // empty until "Set Background"
    std::array<TDataArray, 4> heatmapFilteredFrames; // allocated with the background
    QImage histoBitmap;

    // Controls, named as the window's handlers know them.
    QMenuBar *TeMenuBar2 = nullptr;
    QMenu *FrameMenu = nullptr, *ViewMenu = nullptr, *OperationsMenu = nullptr, *ROIsMenu = nullptr;
    QAction *NextFrame = nullptr, *PrevFrame = nullptr, *GoToFrame = nullptr;
    QAction *IncreaseZoomItem = nullptr, *DecreaseZoomItem = nullptr,
            *OverlayPhotostimulation = nullptr;
    QAction *ManualFrameShifting = nullptr, *ManualPixelXShifting = nullptr,
            *SaveShiftedFile = nullptr, *FRETWindow = nullptr, *HideROIs = nullptr,
            *ShowROINumbers = nullptr;
    QAction *FastForwardItem = nullptr, *StopItem = nullptr, *FastReverseItem = nullptr,
            *DelayItem = nullptr, *FirstFrameItem = nullptr, *LastFrameItem = nullptr,
            *CommentsItem = nullptr;
    QMenu *MotionCorrectionMenu = nullptr, *FilterMenu = nullptr;
    TCommandList m_commands;
    ToolStrip *TeToolBar1 = nullptr, *TeToolBar2 = nullptr;
    // "BB", "B", "Replay", "Stop", "F", "FF".
    QToolButton *OpenDataFileButton = nullptr, *TeSpeedButton2 = nullptr, *TeSpeedButton4 = nullptr,
                *newWorkspaceButton = nullptr, *TeSpeedButton1 = nullptr, *TeSpeedButton3 = nullptr;
    QCheckBox *TeCheckBox1 = nullptr, *TeCheckBox13 = nullptr;
    // The tool bar's places of the two boxes (a tool bar shows its actions).
    QAction *SyncScopesAction = nullptr, *SyncVideoAction = nullptr;
    QSlider *TeTrackBar1 = nullptr;
    QTabWidget *PageControl = nullptr;
    QComboBox *ComboBox1 = nullptr, *DisplayComboBox = nullptr, *colorComboBox = nullptr,
              *ContrastComboBox = nullptr, *colorSchemeComboBox = nullptr, *TeComboBox1 = nullptr,
              *TeComboBox4 = nullptr;
    std::array<QCheckBox *, 4> DisplayBoxes{}; // TeCheckBox3..TeCheckBox6
    std::array<QCheckBox *, 4> MergeBoxes{};   // TeCheckBox7..TeCheckBox10
    QCheckBox *TeCheckBox12 = nullptr, *TeCheckBox2 = nullptr, *TeCheckBox11 = nullptr;
    QSpinBox *SpinEdit5 = nullptr;
    QPushButton *ButtonColor1 = nullptr, *ButtonColor2 = nullptr, *ButtonColor3 = nullptr,
                *ButtonColor4 = nullptr, *TeButton2 = nullptr;
    QSlider *TrackBar1 = nullptr;
    QLabel *GammaLabel = nullptr, *FrameLabel = nullptr, *MinLabel = nullptr, *MaxLabel = nullptr;
    TDualTrackBar *DualTrackBar1 = nullptr;
    QWidget *TePaintBox1 = nullptr, *PaintBox1 = nullptr, *ToolPanel = nullptr,
            *StatusBar = nullptr;
    // The picture area: it scrolls when the zoomed panels are larger than the
    // room the screen leaves the window.
    QScrollArea *FrameScrollBox = nullptr;
    QWidget *FrameView = nullptr;
    QLabel *TeLabel9 = nullptr;
    QLabel *Label1 = nullptr, *Label3 = nullptr, *StatusLabel1 = nullptr, *StatusLabel2 = nullptr,
           *StatusLabel3 = nullptr, *StatusLabel4 = nullptr;
    ElidedLabel *Label2 = nullptr; // the frame's comment
};
