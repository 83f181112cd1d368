/*
 * Shows one imaging document's current frame. Each displayed channel becomes a panel side by side
 * in one 24-bit bitmap, drawn through that channel's look-up table, with merged channels ORed in
 * and the heat map over it. Initialize binds the document and fills the channel lists, and
 * bDoneLoading keeps the handlers idle until it has run. ShowFrame sizes, composes and updates the
 * readouts, and bDoingNewFrame stops it from re-entering itself through the track bar. Playback
 * loops pump events inside a ModalScope; closeEvent sets bClosing, which ends every loop and
 * drawing pass, and tells the FRET window and the file manager.
 */
#include "viewer/image/tviewer.h"

#include "viewer/dialogs/dialogsupport.h"

#include "common/colorconv.h"
#include "common/convert.h"
#include "common/errors.h"
#include "common/floatformat.h"
#include "common/jov21util.h"
#include "common/numeric.h"
#include "common/widgets/elidedlabel.h"
#include "common/widgets/listfillers.h"
#include "common/widgets/pagescroller.h"
#include "common/widgets/promptservice.h"
#include "common/widgets/toolstrip.h"
#include "common/widgets/torlixapplication.h"
#include "common/widgets/windowplacement.h"
#include "controls/tdualtrackbar.h"
#include "datafile/ijovfilewindowfactory.h"
#include "datafile/tframecommentlist.h"
#include "datafile/timagingframegroup.h"
#include "datafile/tjovfile.h"
#include "datafile/viewerrois.h"
#include "viewer/colorschemedelegate.h"
#include "viewer/documentmodalhold.h"
#include "viewer/frametrackbar.h"
#include "viewer/fret/tfretwindow.h"
#include "viewer/image/framecomposer.h"
#include "viewer/image/heatmap.h"
#include "viewer/image/viewerpictures.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Four imaging channels: the boxes, tables, overlay flags and panel rects are all indexed 0..3.
constexpr int ChCount = 4;
// The zoom steps are 0.25, 0.5 and then whole numbers up to 5; IncreaseZoom and DecreaseZoom stop
// at these bounds.
constexpr double ZoomMin = 0.25, ZoomMax = 5;

// A check box parented to parent and carrying the given object name; the caller places it in a
// layout.
QCheckBox *checkBox(const QString &caption, const char *name, QWidget *parent)
{
    auto *box = new QCheckBox(caption, parent);
    box->setObjectName(QLatin1String(name));
    return box;
}

QLabel *label(const QString &caption, const char *name, QWidget *parent)
{
    auto *l = new QLabel(caption, parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

// The tool bar's speed buttons and the tool panel's buttons.
QToolButton *speedButton(const QString &caption, const char *name, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setText(caption);
    b->setObjectName(QLatin1String(name));
    return b;
}

// A button of the tool panel: square where there is room, and on a low
// screen no lower than its caption needs, so that all six stay in reach.
class ToolPanelButton : public QToolButton
{
public:
    using QToolButton::QToolButton;
    // A fixed width with a Preferred height lets a low screen squeeze the button down to
    // minimumSizeHint's caption height. updateGeometry makes the layout ask for the hints again.
    void SetSide(int side)
    {
        m_side = side;
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        updateGeometry();
    }
    QSize sizeHint() const override { return {m_side, m_side}; }
    // The least height is the caption's own, so the six buttons never get lower than their text.
    QSize minimumSizeHint() const override { return {m_side, QToolButton::sizeHint().height()}; }

protected:
    void changeEvent(QEvent *e) override;

private:
    int m_side = 0;
};

// The page control: as wide as its pages' captions need at the font in use,
// 270 at least, and never narrower, even in a window at its least size.
class PageControlBox : public QTabWidget
{
public:
    using QTabWidget::QTabWidget;
    QSize sizeHint() const override
    {
        // For example a hint 240 wide becomes 270, and one 310 wide stays 310.
        const QSize hint = QTabWidget::sizeHint();
        return {std::max(270, hint.width()), hint.height()};
    }
    QSize minimumSizeHint() const override
    {
        // The least width equals the hint's width, so a layout never squeezes the pages narrower
        // than their captions.
        return {sizeHint().width(), QTabWidget::minimumSizeHint().height()};
    }
};

// The tool panel: its buttons all as wide as the longest caption needs at
// the font in use, sized again whenever the font or the style changes.
class ToolPanelBox : public QWidget
{
public:
    using QWidget::QWidget;
    void FitButtons()
    {
        // For example captions that need 52 and 71 pixels give a side of 71, and the panel becomes
        // 75 wide for the layout's 2-pixel margins.
        const auto buttons = findChildren<ToolPanelButton *>(Qt::FindDirectChildrenOnly);
        int side = 60;
        for (const ToolPanelButton *b : buttons)
            side = std::max(side, b->QToolButton::sizeHint().width());
        for (ToolPanelButton *b : buttons)
            b->SetSide(side);
        setFixedWidth(side + 4);
    }

protected:
    void changeEvent(QEvent *e) override
    {
        QWidget::changeEvent(e);
        if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange)
            FitButtons();
    }
};

// Defined after ToolPanelBox because it calls that class's FitButtons.
void ToolPanelButton::changeEvent(QEvent *e)
{
    QToolButton::changeEvent(e); // forgets the caption's measure
    // The base handler runs first, so the caption width that FitButtons reads is measured at the
    // new font.
    if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange)
        if (auto *panel = dynamic_cast<ToolPanelBox *>(parentWidget()))
            panel->FitButtons();
}

} // namespace

std::unique_ptr<ModalHold> TViewer::HoldForModal()
{
    // The hold gets the document and a test that reads bClosing when it is asked, so a handler
    // resuming after a modal wait can see that the viewer closed meanwhile.
    return std::make_unique<TDocumentModalHold>(mpFile, [this] { return bClosing; });
}

// Runs body under a ModalScope for this viewer, so LoopDepth counts it until body returns.
void TViewer::WithLoopScope(const std::function<void()> &body)
{
    const ModalScope scope(this);
    body();
}

// How many ModalScopes are open on this viewer right now.
int TViewer::LoopDepth() const
{
    return ModalScope::depth(this);
}

TViewer::TViewer(IJovFileWindowFactory *ui, QWidget *parent) : QWidget(parent, Qt::Window), m_ui(ui)
{
    // The viewer is deleted after its close, so everything that refers to it is told in
    // closeEvent.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Viewer"));
    // The id registered here goes with the close message in closeEvent and is forgotten in the
    // destructor unless that message was posted.
    m_windowId = orlix::RegisterWindow(
        this, reinterpret_cast<std::uintptr_t>(static_cast<IJovFileWindow *>(this)));

    // 1. the display tables
    for (auto &lut : LUTs)
        lut = std::make_unique<TLookupTable>();
    // CreateMenus must come first: CreateControls puts TeMenuBar2 into the layout and the tool
    // bars reach the actions it builds.
    CreateMenus();
    CreateControls();
    CreateMouseTools();
    CreateROICommands();
    // 2. the colour schemes
    FillComboBoxWithColors(colorSchemeComboBox);
    // Lists as wide as their longest entry; the scheme list's entries beside their swatches.
    for (QComboBox *box : findChildren<QComboBox *>())
        box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The channel lists hold names from the file: as wide as a design name, cut beyond.
    for (QComboBox *box : {DisplayComboBox, colorComboBox, ContrastComboBox}) {
        // The least contents length is the 12 characters of "Imaging Ch 1", so a long channel name
        // from the file cannot widen these boxes.
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        box->setMinimumContentsLength(int(QStringLiteral("Imaging Ch 1").size()));
    }
    int schemeWidth = 0;
    // The open list is at least the delegate's text offset, plus the widest scheme name, plus a
    // scroll bar and 8 pixels, so no name is cut when the list scrolls.
    for (int i = 0; i < colorSchemeComboBox->count(); ++i)
        schemeWidth = std::max(schemeWidth, colorSchemeComboBox->fontMetrics().horizontalAdvance(
                                                colorSchemeComboBox->itemText(i)));
    colorSchemeComboBox->view()->setMinimumWidth(
        ColorSchemeDelegate::TextOffset + schemeWidth +
        colorSchemeComboBox->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 8);
    // 3. the picture
    frameBitmap = QImage(1, 1, QImage::Format_BGR888);
    frameBitmap.fill(Qt::black);
    // 5. frame steps by page keys
    PrevFrame->setShortcut(QKeySequence(Qt::Key_PageUp));
    NextFrame->setShortcut(QKeySequence(Qt::Key_PageDown));
    // 7. the histogram
    histogram.assign(65, 0);
    // Takes TePaintBox1's fixed 252 x 192, so CreateControls must already have run.
    histoBitmap = QImage(TePaintBox1->size(), QImage::Format_RGB32);
    // 8. the window sees the keys before its controls
    for (QWidget *w : findChildren<QWidget *>())
        if (!qobject_cast<QMenu *>(w))
            w->installEventFilter(this);
    // A starting size; ResizeToFrame and FitToScreen fit the window once a document is bound.
    resize(857, 558);
}

TViewer::~TViewer()
{
    // A viewer that was closed withdrew its list at its close.
    if (!bClosing)
        WithdrawViewerROIs(&ROIList);
    // A window whose close was reported keeps its id until the file manager takes it.
    if (!m_closePosted)
        orlix::ForgetWindow(m_windowId);
}

void TViewer::CreateMenus()
{
    TeMenuBar2 = new QMenuBar(this);
    TeMenuBar2->setObjectName(QStringLiteral("TeMenuBar2"));
    TeMenuBar2->setNativeMenuBar(false);

    FrameMenu = TeMenuBar2->addMenu(QStringLiteral("&Frame"));
    // Each entry stores its action in a field and names its handler. Entries with a null handler
    // are wired below, and frameCaptions must keep the same order and count (ten).
    const std::pair<QAction **, void (TViewer::*)()> frameCommands[] = {
        {&NextFrame, &TViewer::NextFrameClick},
        {&PrevFrame, &TViewer::PrevFrameClick},
        {&FastForwardItem, nullptr},
        {&StopItem, &TViewer::StopClick},
        {&FastReverseItem, nullptr},
        {&DelayItem, &TViewer::DelayClick},
        {&FirstFrameItem, &TViewer::FirstFrameClick},
        {&LastFrameItem, &TViewer::LastFrameClick},
        {&GoToFrame, &TViewer::GoToFrameClick},
        {&CommentsItem, &TViewer::CommentsClick}};
    const char *frameCaptions[] = {
        "&Next Frame",    "&Prev Frame", "&Fast Forward", "Stop",           "Fast &Reverse",
        "FF/BB delay...", "First Frame", "Last Frame",    "Go to Frame...", "&Comments..."};
    for (std::size_t i = 0; i < std::size(frameCommands); ++i) {
        // The action is stored through the field pointer before the connects below, which read
        // these fields.
        QAction *a = m_commands.add(FrameMenu, QString::fromLatin1(frameCaptions[i]));
        *frameCommands[i].first = a;
        if (const auto handler = frameCommands[i].second)
            connect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    }
    // The menu presses the loop's button first, so the loop runs.
    connect(FastForwardItem, &QAction::triggered, this,
            [this] { PressAndPlay(TeSpeedButton3, &TViewer::FastForwardClick); });
    connect(FastReverseItem, &QAction::triggered, this,
            [this] { PressAndPlay(OpenDataFileButton, &TViewer::FastReverseClick); });
    // One dialog per press: the shortcut alone opens it.
    GoToFrame->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));

    ViewMenu = TeMenuBar2->addMenu(QStringLiteral("&View"));
    IncreaseZoomItem = m_commands.add(ViewMenu, QStringLiteral("&Increase Zoom"));
    DecreaseZoomItem = m_commands.add(ViewMenu, QStringLiteral("&Decrease Zoom"));
    OverlayPhotostimulation = m_commands.add(ViewMenu, QStringLiteral("Overlay Photostimulation"));
    OverlayPhotostimulation->setCheckable(true);
    connect(IncreaseZoomItem, &QAction::triggered, this, &TViewer::IncreaseZoom);
    connect(DecreaseZoomItem, &QAction::triggered, this, &TViewer::DecreaseZoom);
    // Without frames there is nothing to overlay, so the command does not redraw.
    connect(OverlayPhotostimulation, &QAction::triggered, this, [this] {
        if (HasFrames())
            DrawFrame();
    });

    OperationsMenu = TeMenuBar2->addMenu(QStringLiteral("&Operations"));
    for (const char *c :
         {"Adjust Zero Level", "Average Frames...", "Copy Frames...", "Project Frames on Z axis...",
          "Project Frames on Y axis...", "Project Frames on X axis...", "Subtract Frames...",
          "&Binary Frame Operations...", "Save Frame as Bitmap...", "Export Frames to Matlab...",
          "Paste Frame to Lab Notebook Entry...", "Export Frames as a multi-page TIFF file...",
          "Create &AVI Movie...", "Create Line Profile...", "Area Stats", "Ruler"})
        m_commands.add(OperationsMenu, QString::fromLatin1(c), false);
    InstallExportCommands(OperationsMenu);
    ManualFrameShifting =
        m_commands.add(OperationsMenu, QStringLiteral("Manual Frame Shifting"), false);
    ManualPixelXShifting =
        m_commands.add(OperationsMenu, QStringLiteral("Manual Pixel X- Shifting..."), false);
    SaveShiftedFile = m_commands.add(OperationsMenu, QStringLiteral("Save Shifted File..."), false);
    MotionCorrectionMenu = OperationsMenu->addMenu(QStringLiteral("Motion Correction"));
    for (const char *c : {"3x3 Low-Pass Filter...", "5x5 Low-Pass Filter...",
                          "3x3 Median Filter...", "5x5 Median Filter..."})
        m_commands.add(MotionCorrectionMenu, QString::fromLatin1(c), false);
    FRETWindow = m_commands.add(OperationsMenu, QStringLiteral("FRET Window..."));
    connect(FRETWindow, &QAction::triggered, this, [this] {
        // TheFRETWindow makes the single window at its first call and is null when the program set
        // no maker; without a document nothing happens either.
        TFRETWindow *fret = mpFile ? TheFRETWindow() : nullptr;
        if (!fret)
            return;
        // AssignViewer binds the window to this viewer and shows the document's frame 0.
        fret->AssignViewer(this);
        fret->show();
        fret->raise();
        fret->activateWindow();
    });
    FilterMenu = OperationsMenu->addMenu(QStringLiteral("Filter"));
    const std::pair<const char *, const char *> filters[] = {
        {"Low-Pass", "3x3"}, {"Median", "3 x 3"}, {"High-Pass", "3 x 3"}};
    // Each filter submenu gets its small entry and a "5 x 5" entry.
    for (const auto &[sub, small] : filters) {
        QMenu *m = FilterMenu->addMenu(QString::fromLatin1(sub));
        m_commands.add(m, QString::fromLatin1(small), false);
        m_commands.add(m, QStringLiteral("5 x 5"), false);
    }
    m_commands.add(FilterMenu, QStringLiteral("Sharpen"), false);
    InstallFrameOpCommands();

    ROIsMenu = TeMenuBar2->addMenu(QStringLiteral("&ROIs"));
    for (const char *c : {"&Create &Rectangular ROI", "Create &Elliptical ROI",
                          "Create P&olygonal ROI", "Create Freehand ROI", "Detect ROIs..."})
        m_commands.add(ROIsMenu, QString::fromLatin1(c), false);
    HideROIs = m_commands.add(ROIsMenu, QStringLiteral("&Hide ROIs"), false);
    HideROIs->setCheckable(true);
    ShowROINumbers = m_commands.add(ROIsMenu, QStringLiteral("Show ROI &numbers"), false);
    ShowROINumbers->setCheckable(true);
    for (const char *c : {"&Plot ROI...", "E&xport ROI Masks to Matlab...", "&Delete all ROIs",
                          "Save ROIs...", "Load ROIs..."})
        m_commands.add(ROIsMenu, QString::fromLatin1(c), false);
}

void TViewer::CreateControls()
{
    auto *top = new QVBoxLayout(this);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    // Never smaller than its controls need at the desktop's font.
    top->setSizeConstraint(QLayout::SetMinimumSize);
    top->setMenuBar(TeMenuBar2);

    TeToolBar1 = new ToolStrip(this);
    TeToolBar1->setObjectName(QStringLiteral("TeToolBar1"));
    struct Speed
    {
        const char *caption, *name;
        QToolButton **field;
        // SpeedButtonClicked releases the other buttons of the same group. "B" and "FF" share
        // group 11, so pressing one releases the other, while BB, Stop and Replay each stand
        // alone.
        int group; // 0: springs back
        void (TViewer::*click)();
    };
    const Speed speed[] = {
        {"BB", "OpenDataFileButton", &OpenDataFileButton, 10, &TViewer::FastReverseClick},
        {"B", "TeSpeedButton2", &TeSpeedButton2, 11, &TViewer::PrevFrameClick},
        {"Replay", "TeSpeedButton4", &TeSpeedButton4, 14, &TViewer::ReplayClick},
        {"Stop", "newWorkspaceButton", &newWorkspaceButton, 12, &TViewer::StopClick},
        {"F", "TeSpeedButton1", &TeSpeedButton1, 0, &TViewer::NextFrameClick},
        {"FF", "TeSpeedButton3", &TeSpeedButton3, 11, &TViewer::FastForwardClick}};
    for (const Speed &k : speed) {
        QToolButton *b = speedButton(QString::fromLatin1(k.caption), k.name, TeToolBar1);
        *k.field = b;
        // Only "F" (group 0) is not checkable, so it acts as a plain press.
        b->setCheckable(k.group != 0);
        b->setProperty("toggleGroup", k.group);
        const auto click = k.click;
        // The group is settled before the handler runs, so a loop starts with the others released
        // and its own button checked, which its while test needs.
        connect(b, &QToolButton::clicked, this, [this, b, click] {
            SpeedButtonClicked(b);
            (this->*click)();
        });
        TeToolBar1->addWidget(b);
    }
    TeCheckBox1 = checkBox(QStringLiteral("Sync with Scopes"), "TeCheckBox1", TeToolBar1);
    TeCheckBox13 = checkBox(QStringLiteral("Sync with Video"), "TeCheckBox13", TeToolBar1);
    // The actions that addWidget returns are kept so Initialize can hide each sync box for a
    // document without analog channels or video.
    SyncScopesAction = TeToolBar1->addWidget(TeCheckBox1);
    SyncVideoAction = TeToolBar1->addWidget(TeCheckBox13);
    top->addWidget(TeToolBar1);

    TeToolBar2 = new ToolStrip(this);
    TeToolBar2->setObjectName(QStringLiteral("TeToolBar2"));
    TeTrackBar1 = new QSlider(Qt::Horizontal, TeToolBar2);
    TeTrackBar1->setObjectName(QStringLiteral("TeTrackBar1"));
    // 0..1 until Initialize sets the maximum to the frame count minus one.
    TeTrackBar1->setRange(0, 1);
    TeTrackBar1->setTickPosition(QSlider::TicksBelow);
    // As wide as the window, which may also narrow it.
    TeTrackBar1->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    TeTrackBar1->setMinimumWidth(10);
    SetJumpByClick(TeTrackBar1);
    connect(TeTrackBar1, &QSlider::valueChanged, this, &TViewer::TeTrackBar1Change);
    // SetLockTrackBar sets the lock only for documents of 1024 frames or more.
    connect(TeTrackBar1, &QSlider::sliderPressed, this, [this] { SetLockTrackBar(true); });
    connect(TeTrackBar1, &QSlider::sliderReleased, this, [this] { SetLockTrackBar(false); });
    TeToolBar2->addWidget(TeTrackBar1);
    top->addWidget(TeToolBar2);

    auto *middle = new QHBoxLayout;
    middle->setContentsMargins(0, 0, 0, 0);
    middle->setSpacing(0);
    // Stretch 1 gives the middle row all the height the bars leave.
    top->addLayout(middle, 1);

    // ---- left: the page control ----
    PageControl = new PageControlBox(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    // A fixed width together with PageControlBox's hints keeps the pages as wide as their
    // captions.
    PageControl->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    // eventFilter sees presses on the tabs, so it can refuse the first tab change after a track
    // bar step.
    PageControl->tabBar()->installEventFilter(this);
    middle->addWidget(PageControl, 0, Qt::AlignTop);

    auto *display = new QWidget;
    auto *dl = new QVBoxLayout(display);
    ComboBox1 = new QComboBox(display);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    // Hidden until Initialize finds an episodic document.
    ComboBox1->hide();
    connect(ComboBox1, &QComboBox::activated, this, &TViewer::ComboBox1Change);
    dl->addWidget(ComboBox1);
    auto *select = new QGroupBox(QStringLiteral(" Select Channels to Display  "), display);
    // Two boxes a row, so each keeps its whole caption whatever the font.
    auto *sl = new QGridLayout(select);
    auto *merge = new QGroupBox(QStringLiteral(" Merge "), display);
    auto *ml = new QGridLayout(merge);
    DisplayComboBox = new QComboBox(merge);
    DisplayComboBox->setObjectName(QStringLiteral("DisplayComboBox"));
    auto *mergeWith = new QHBoxLayout;
    mergeWith->addWidget(DisplayComboBox);
    mergeWith->addWidget(label(QStringLiteral("with"), "MergeWithLabel", merge));
    mergeWith->addStretch(1);
    ml->addLayout(mergeWith, 0, 0, 1, 2);
    for (int c = 0; c < ChCount; ++c) {
        const QString caption = QStringLiteral("Imaging Ch %1").arg(c + 1);
        // The display boxes are named TeCheckBox3..6 and the merge boxes TeCheckBox7..10. Grid
        // cell (c / 2, c % 2) puts channel 3 at row 1, column 1, and the merge rows start at 1,
        // under the "with" row.
        DisplayBoxes[c] = checkBox(
            caption, QByteArray("TeCheckBox" + QByteArray::number(3 + c)).constData(), select);
        MergeBoxes[c] = checkBox(
            caption, QByteArray("TeCheckBox" + QByteArray::number(7 + c)).constData(), merge);
        sl->addWidget(DisplayBoxes[c], c / 2, c % 2);
        ml->addWidget(MergeBoxes[c], 1 + c / 2, c % 2);
        connect(DisplayBoxes[c], &QCheckBox::clicked, this, &TViewer::DisplayBoxClicked);
        // c is captured, so MergeBoxClicked knows which overlay flag to change.
        connect(MergeBoxes[c], &QCheckBox::clicked, this, [this, c] { MergeBoxClicked(c); });
    }
    connect(DisplayComboBox, &QComboBox::activated, this, &TViewer::DisplayComboBoxChange);
    dl->addWidget(select);
    dl->addWidget(merge);
    auto *units = new QGroupBox(QStringLiteral(" Cursor Units "), display);
    auto *ul = new QHBoxLayout(units);
    auto *pixels = new QRadioButton(QStringLiteral("Pixels"), units);
    pixels->setObjectName(QStringLiteral("TeRadioButton3"));
    pixels->setChecked(true);
    auto *microns = new QRadioButton(QStringLiteral("Microns"), units);
    microns->setObjectName(QStringLiteral("TeRadioButton4"));
    ul->addWidget(pixels);
    ul->addWidget(microns);
    dl->addWidget(units);
    TeCheckBox12 = checkBox(QStringLiteral("Overlay Heat Map "), "TeCheckBox12", display);
    dl->addWidget(TeCheckBox12);
    auto *heat = new QGroupBox(display);
    auto *hl = new QVBoxLayout(heat);
    SpinEdit5 = new QSpinBox(heat);
    SpinEdit5->setObjectName(QStringLiteral("SpinEdit5"));
    // The threshold runs from 0 to 2047 with a default of 100, and HeatMapRow reads it again for
    // every row drawn.
    SpinEdit5->setRange(0, 2047);
    SpinEdit5->setValue(100);
    SpinEdit5->setToolTip(QStringLiteral("if pixel value - background > threshold, show heat"));
    hl->addWidget(label(QStringLiteral("Threshold"), "ThresholdLabel", heat));
    hl->addWidget(SpinEdit5);
    auto *setBackground = new QPushButton(QStringLiteral("Set Background"), heat);
    setBackground->setObjectName(QStringLiteral("TeButton1"));
    connect(setBackground, &QPushButton::clicked, this, &TViewer::TeButton1Click);
    hl->addWidget(setBackground);
    connect(SpinEdit5, &QSpinBox::valueChanged, this, &TViewer::SpinEdit5Change);
    hl->addWidget(label(QStringLiteral("Display value"), "DisplayValueLabel", heat));
    TeComboBox1 = new QComboBox(heat);
    TeComboBox1->setObjectName(QStringLiteral("TeComboBox1"));
    // Index 0, "greater than", is what PositiveHeatmap tests for.
    TeComboBox1->addItems({QStringLiteral("greater than"), QStringLiteral("less than")});
    hl->addWidget(TeComboBox1);
    hl->addWidget(label(QStringLiteral("Background"), "BackgroundLabel", heat));
    hl->addWidget(label(QStringLiteral("Median Filter Size"), "MedianLabel", heat));
    TeComboBox4 = new QComboBox(heat);
    TeComboBox4->setObjectName(QStringLiteral("TeComboBox4"));
    // Entry i is the median radius. Index 0 does not filter and index i means (2i + 1) x (2i + 1),
    // which gives 14 sizes up to 29 x 29, HeatMap::MaxSizeIndex.
    TeComboBox4->addItem(QStringLiteral("No filter"));
    for (int n = 3; n <= 29; n += 2)
        TeComboBox4->addItem(QStringLiteral("%1 x %1").arg(n));
    // Index 2 is 5 x 5. It is set before the connect, so no handler runs for it.
    TeComboBox4->setCurrentIndex(2);
    hl->addWidget(TeComboBox4);
    connect(TeComboBox4, &QComboBox::currentIndexChanged, this, &TViewer::TeComboBox4Change);
    dl->addWidget(heat);
    dl->addStretch(1);
    // The page sits in a PageScroller, so it scrolls when the window is too low for it.
    PageControl->addTab(new PageScroller(display), QStringLiteral("Display"));

    auto *colors = new QWidget;
    auto *cl = new QVBoxLayout(colors);
    colorComboBox = new QComboBox(colors);
    colorComboBox->setObjectName(QStringLiteral("colorComboBox"));
    connect(colorComboBox, &QComboBox::activated, this, &TViewer::colorComboBoxChange);
    cl->addWidget(colorComboBox);
    auto *scheme = new QGroupBox(QStringLiteral(" Color Scheme "), colors);
    auto *scl = new QVBoxLayout(scheme);
    colorSchemeComboBox = new QComboBox(scheme);
    colorSchemeComboBox->setObjectName(QStringLiteral("colorSchemeComboBox"));
    colorSchemeComboBox->setItemDelegate(new ColorSchemeDelegate(colorSchemeComboBox));
    connect(colorSchemeComboBox, &QComboBox::activated, this, &TViewer::colorSchemeComboBoxClick);
    scl->addWidget(colorSchemeComboBox);
    const std::pair<QPushButton **, const char *> buttons[] = {
        {&ButtonColor1, "Base Color"},
        {&ButtonColor3, "Negative Pixel Color"},
        {&ButtonColor4, "Saturation Color"},
        {&ButtonColor2, "ROIs/Cursor Color"}};
    // The buttons appear on the page in this order. Their object names are set after the loop,
    // which does not know them.
    for (const auto &[field, caption] : buttons) {
        *field = new QPushButton(QString::fromLatin1(caption), scheme);
        QPushButton *button = *field;
        connect(button, &QPushButton::clicked, this, [this, button] { ColorButtonClick(button); });
        scl->addWidget(button);
    }
    ButtonColor1->setObjectName(QStringLiteral("ButtonColor1"));
    ButtonColor2->setObjectName(QStringLiteral("ButtonColor2"));
    ButtonColor3->setObjectName(QStringLiteral("ButtonColor3"));
    ButtonColor4->setObjectName(QStringLiteral("ButtonColor4"));
    TrackBar1 = new QSlider(Qt::Vertical, scheme);
    TrackBar1->setObjectName(QStringLiteral("TrackBar1"));
    TrackBar1->setRange(0, 10);
    // With inverted appearance, position 0 is drawn at the top.
    TrackBar1->setInvertedAppearance(true); // position 0 at the top
    // The arrow keys and the wheel move the thumb the way they point.
    TrackBar1->setInvertedControls(true);
    // Set before the connect, so the starting position writes no gamma into any table.
    TrackBar1->setValue(5);
    connect(TrackBar1, &QSlider::valueChanged, this, &TViewer::TrackBar1Change);
    scl->addWidget(TrackBar1);
    scl->addWidget(label(QString::fromUtf8("\u03B3 ="), "GammaSymbolLabel", scheme));
    GammaLabel = label(QStringLiteral("1.0"), "GammaLabel", scheme);
    scl->addWidget(GammaLabel);
    scl->addWidget(label(QStringLiteral("Gamma Correction"), "GammaCorrectionLabel", scheme));
    cl->addWidget(scheme);
    cl->addStretch(1);
    PageControl->addTab(new PageScroller(colors), QStringLiteral("Colors"));

    auto *contrast = new QWidget;
    auto *kl = new QVBoxLayout(contrast);
    ContrastComboBox = new QComboBox(contrast);
    ContrastComboBox->setObjectName(QStringLiteral("ContrastComboBox"));
    // The page always follows its combo box: ignoring the change after a frame
    // step let the track bar write one channel's shown limits into another's table.
    connect(ContrastComboBox, &QComboBox::activated, this, [this] {
        RefreshContrastPage();
        PaintHistogram();
    });
    kl->addWidget(ContrastComboBox);
    FrameLabel = label(QStringLiteral("Frame"), "FrameLabel", contrast);
    kl->addWidget(FrameLabel);
    TeCheckBox2 = checkBox(QStringLiteral("Auto Update"), "TeCheckBox2", contrast);
    TeCheckBox2->setChecked(true);
    // The Update button shows only while auto update is off.
    connect(TeCheckBox2, &QCheckBox::clicked, this,
            [this] { TeButton2->setVisible(!TeCheckBox2->isChecked()); });
    kl->addWidget(TeCheckBox2);
    TeButton2 = new QPushButton(QStringLiteral("Update"), contrast);
    TeButton2->setObjectName(QStringLiteral("TeButton2"));
    TeButton2->hide();
    connect(TeButton2, &QPushButton::clicked, this, [this] {
        PaintHistogram();
        FrameLabel->setText(QString::asprintf("Frame: %d", fCurrentFrameIndex + 1));
    });
    kl->addWidget(TeButton2);
    DualTrackBar1 = new TDualTrackBar(contrast);
    DualTrackBar1->setObjectName(QStringLiteral("DualTrackBar1"));
    // The range is -32..2047 with the cursors at 0 and 2047; RefreshContrastPage later keeps this
    // range and moves only the cursors to a table's limits.
    DualTrackBar1->SetParams(2047, -32, 0, 2047);
    DualTrackBar1->setPageSize(103);
    DualTrackBar1->setActiveCursor(1);
    DualTrackBar1->setFocusPolicy(Qt::ClickFocus);
    connect(DualTrackBar1, &TDualTrackBar::OnChange, this, &TViewer::DualTrackBarChange);
    // A drag changes nothing until the button is released, then once.
    connect(DualTrackBar1, &TDualTrackBar::OnMouseDown, this, [this] { bLockTrackBar = true; });
    // Releasing clears the lock and applies the final cursor positions once.
    connect(DualTrackBar1, &TDualTrackBar::OnMouseUp, this, [this] {
        bLockTrackBar = false;
        DualTrackBar1->update();
        DualTrackBarChange();
    });
    kl->addWidget(DualTrackBar1);
    TePaintBox1 = new QWidget(contrast);
    TePaintBox1->setObjectName(QStringLiteral("TePaintBox1"));
    // The histogram box has a fixed 252 x 192 size, which histoBitmap takes.
    TePaintBox1->setFixedSize(252, 192);
    // With mouse tracking, a hover without a pressed button also reaches eventFilter and shows the
    // bin under the pointer.
    TePaintBox1->setMouseTracking(true);
    TePaintBox1->installEventFilter(this);
    kl->addWidget(TePaintBox1);
    TeLabel9 = label(QStringLiteral("Bin Value:"), "TeLabel9", contrast);
    kl->addWidget(TeLabel9);
    MinLabel = label(QStringLiteral("Min:"), "MinLabel", contrast);
    MaxLabel = label(QStringLiteral("Max:"), "MaxLabel", contrast);
    kl->addWidget(MinLabel);
    kl->addWidget(MaxLabel);
    TeCheckBox11 = checkBox(QStringLiteral("Log scale"), "TeCheckBox11", contrast);
    connect(TeCheckBox11, &QCheckBox::clicked, this, &TViewer::PaintHistogram);
    kl->addWidget(TeCheckBox11);
    kl->addStretch(1);
    PageControl->addTab(new PageScroller(contrast), QStringLiteral("Contrast"));

    // ---- the image area, drawn by paintEvent ----
    FrameScrollBox = new QScrollArea(this);
    FrameScrollBox->setObjectName(QStringLiteral("FrameScrollBox"));
    FrameScrollBox->setFrameShape(QFrame::NoFrame);
    FrameScrollBox->setBackgroundRole(QPalette::Button);
    // Not widget-resizable: FrameView keeps the fixed size LayoutChannels gives it, and the area
    // scrolls around it.
    FrameScrollBox->setWidgetResizable(false);
    FrameScrollBox->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    FrameScrollBox->setMinimumSize(1, 1); // the picture gives way first
    FrameView = new QWidget;
    FrameView->setObjectName(QStringLiteral("FrameView"));
    FrameView->setFixedSize(1, 1);
    // FrameView's paints and mouse events go to eventFilter, which draws frameBitmap into it.
    FrameView->installEventFilter(this);
    FrameScrollBox->setWidget(FrameView);
    middle->addWidget(FrameScrollBox, 1);

    // ---- right: colour bar and tool panel ----
    PaintBox1 = new QWidget(this);
    PaintBox1->setObjectName(QStringLiteral("PaintBox1"));
    // The colour bar is 50 wide on black; eventFilter paints ColorBarImage into it.
    PaintBox1->setFixedWidth(50);
    PaintBox1->setAutoFillBackground(true);
    QPalette black = PaintBox1->palette();
    black.setColor(QPalette::Window, Qt::black);
    PaintBox1->setPalette(black);
    PaintBox1->installEventFilter(this);
    middle->addWidget(PaintBox1);
    auto *panel = new ToolPanelBox(this);
    ToolPanel = panel;
    ToolPanel->setObjectName(QStringLiteral("ToolPanel"));
    auto *tl = new QVBoxLayout(ToolPanel);
    tl->setContentsMargins(2, 2, 2, 2);
    const std::pair<const char *, const char *> tools[] = {
        {"Ellipse", "btnEllipse"},   {"Rect", "btnRect"},        {"Polygon", "btnPolygon"},
        {"Freehand", "btnFreehand"}, {"Profile", "btnLineScan"}, {"Ruler", "btnRuler"}};
    for (const auto &[caption, name] : tools) {
        auto *b = new ToolPanelButton(ToolPanel);
        b->setText(QString::fromLatin1(caption));
        b->setObjectName(QLatin1String(name));
        b->setEnabled(false); // the mouse tools arrive with their own feature
        tl->addWidget(b);
    }
    tl->addStretch(1);
    // Sizes the buttons once all six exist; later font and style changes size them again.
    panel->FitButtons();
    middle->addWidget(ToolPanel);

    // ---- status bar ----
    StatusBar = new QWidget(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    auto *stl = new QHBoxLayout(StatusBar);
    stl->setContentsMargins(4, 2, 4, 2);
    Label1 = label(QStringLiteral("Frame 1/0"), "Label1", StatusBar);
    Label3 = label(QStringLiteral("Ch"), "Label3", StatusBar);
    StatusLabel1 = label(QStringLiteral("Zoom: 1x"), "StatusLabel1", StatusBar);
    StatusLabel2 = label(QStringLiteral("ROI:"), "StatusLabel2", StatusBar);
    StatusLabel3 = label(QStringLiteral("X = 0, Y = 0"), "StatusLabel3", StatusBar);
    StatusLabel4 = label(QStringLiteral("Pixel : 0"), "StatusLabel4", StatusBar);
    Label2 = new ElidedLabel(StatusBar); // the frame's comment from the file
    Label2->setObjectName(QStringLiteral("Label2"));
    for (QLabel *l : {Label1, Label3, StatusLabel1, StatusLabel2, StatusLabel3, StatusLabel4})
        stl->addWidget(l);
    stl->addWidget(Label2, 1);
    top->addWidget(StatusBar);

    // ---- popups ----
    auto *popup1 = new QMenu(this);
    popup1->setObjectName(QStringLiteral("PopupMenu1"));
    for (const char *c : {"Set Relative XY", "Reset Relative XY"})
        m_commands.add(popup1, QString::fromLatin1(c), false);
    auto *popup2 = new QMenu(this);
    popup2->setObjectName(QStringLiteral("PopupMenu2"));
    for (const char *c : {"Set/Reset ROI as background", "Plot ROI",
                          "Move ROI (Shift + 1,2,3, or 4 keys)", "Change Color...", "Delete ROI"})
        m_commands.add(popup2, QString::fromLatin1(c), false);
}

// ---------------------------------------------------------------- properties

namespace {
// The channel carried by the selected entry of a channel combo box, -1 for none.
int selectedChannel(const QComboBox *box)
{
    // An entry's data is its channel number, because Initialize adds only enabled channels. With
    // channels 0 and 2 enabled, entry 1 carries 2.
    return box->currentIndex() < 0 ? -1 : box->currentData().toInt();
}
} // namespace

int TViewer::ActiveChannelIndex() const
{
    return selectedChannel(DisplayComboBox);
}

int TViewer::ColorChannelIndex() const
{
    return selectedChannel(colorComboBox);
}

int TViewer::ContrastChannelIndex() const
{
    return selectedChannel(ContrastComboBox);
}

void TViewer::SetContrastChannelIndex(int chIndex)
{
    // findData gives -1 for a channel without an entry, and the box then stays where it was.
    const int i = ContrastComboBox->findData(chIndex);
    if (i >= 0)
        ContrastComboBox->setCurrentIndex(i); // `activated` alone runs the handler
}

int TViewer::ChannelDisplayedCount() const
{
    return int(std::count(fChsDisplayed.begin(), fChsDisplayed.end(), true));
}

int TViewer::FirstDisplayedChannel() const
{
    for (int c = 0; c < ChCount; ++c)
        if (fChsDisplayed[c])
            return c;
    return -1;
}

int TViewer::CurrentEpisodeIndex() const
{
    // The episode list's index, which is -1 while the list is empty.
    return ComboBox1->currentIndex();
}

bool TViewer::IsChannelDisplayed(int chIndex) const
{
    // The range test lets callers pass the -1 that FirstDisplayedChannel gives for none.
    return chIndex >= 0 && chIndex < ChCount && fChsDisplayed[chIndex];
}

bool TViewer::HasFrames() const
{
    return mpFile && mpFile->FrameCount() > 0;
}

bool TViewer::ChannelEnabled(int c) const
{
    return mpFile && mpFile->GetScanningChsEnabled(c);
}

bool TViewer::HeatMapOn() const
{
    // The heat map needs both the box ticked and a background taken by Set Background.
    return TeCheckBox12->isChecked() && bHeatMapAllocated;
}

QColor TViewer::ButtonFaceColor() const
{
    return palette().color(QPalette::Button);
}

TRGBTriple TViewer::ColorToRGBTriple(TColor color)
{
    // TColor keeps red in its low byte, and the triple's first byte takes bits 16..23, the blue of
    // a blue-green-red pixel. For example 0x0000FF gives {0, 0, 255}.
    return TRGBTriple{std::uint8_t(color >> 16), std::uint8_t(color >> 8), std::uint8_t(color)};
}

// ---------------------------------------------------------------- Initialize

void TViewer::Initialize(TJovFile *thempFile, int viewerIndex)
{
    // The lists are cleared first, so a second Initialize does not repeat their entries.
    DisplayComboBox->clear();
    colorComboBox->clear();
    ContrastComboBox->clear();
    mpFile = thempFile;
    if (mpFile)
        AddViewerROIs(mpFile, &ROIList);
    // Without a document the lists stay empty and bDoneLoading stays false, so the handlers do
    // nothing.
    if (!mpFile)
        return;
    const TQYFProperties &p = mpFile->Properties();
    const int W = mpFile->FrameWidth(), H = mpFile->FrameHeight();
    int n = 0;
    for (int c = 0; c < ChCount; ++c)
        n += ChannelEnabled(c);
    // One panel per enabled channel, with one separator column between panels: three channels 256
    // wide give 770.
    frameBitmap = QImage(std::max(1, n * W + n - 1), std::max(1, H), QImage::Format_BGR888);
    frameBitmap.fill(Qt::black);

    // fZoomIndex holds the zoom factor itself, and 1 is 1x.
    fZoomIndex = 1;
    fCurrentFrameIndex = 0;
    viewerNumber = viewerIndex;
    // The title uses only the last part of the file's path.
    const QString fileName = mpFile->Filename().section(QLatin1Char('/'), -1);
    setWindowTitle(fileName + QStringLiteral(" - Viewer ") + QString::number(viewerIndex));

    for (int c = 0; c < ChCount; ++c) {
        const bool on = ChannelEnabled(c);
        MergeBoxes[c]->setEnabled(on);
        DisplayBoxes[c]->setEnabled(on);
        DisplayBoxes[c]->setChecked(on);
        // A channel without a name keeps its design caption.
        const QString name = p.fScanningChsName[c].isEmpty()
                                 ? QStringLiteral("Imaging Ch %1").arg(c + 1)
                                 : p.fScanningChsName[c];
        // The boxes keep the room of their design captions; a longer name is cut.
        for (QCheckBox *box : {DisplayBoxes[c], MergeBoxes[c]})
            SetElidedCaption(
                box, name,
                box->fontMetrics().horizontalAdvance(QStringLiteral("Imaging Ch %1").arg(c + 1)));
        fChsDisplayed[c] = on;
    }
    // Runs after fChsDisplayed is filled, since the panel layout depends on it.
    ResizeToFrame();

    for (int c = 0; c < ChCount; ++c) {
        if (!ChannelEnabled(c))
            continue;
        // Each enabled channel's table is set from the document's stored properties, with photon
        // counting off.
        TLUTParams params;
        params.bPhotonCounting = false;
        params.colorScheme = p.fLUTColorSchemes[c];
        params.baseColor = p.fLUTBaseColors[c];
        params.minimalPixelValue = p.fLUTMinPixelValues[c];
        params.maximalPixelValue = p.fLUTMaxPixelValues[c];
        params.minimalPixelColor = p.fLUTMinPixelColors[c];
        params.maximalPixelColor = p.fLUTMaxPixelColors[c];
        params.cursorColor = p.fLUTCursorColors[c];
        params.gammaIndex = p.fLUTGammas[c];
        LUTs[c]->SetLUTParams(params);
        // The three channel lists get the same entries in the same order, each carrying its
        // channel number.
        for (QComboBox *box : {DisplayComboBox, colorComboBox, ContrastComboBox}) {
            box->addItem(OneLine(p.fScanningChsName[c]), c);
            box->setItemData(box->count() - 1, PlainToolTip(p.fScanningChsName[c]),
                             Qt::ToolTipRole);
        }
    }

    bool analog = false;
    for (int a = 0; a < AnalogChCount; ++a)
        analog = analog || mpFile->GetAnalogChsEnabled(a);
    SyncScopesAction->setVisible(analog);
    SyncVideoAction->setVisible(mpFile->StreamingVideoEnabled());

    // setCurrentIndex does not emit activated, so the handler is called directly. bDoneLoading is
    // still false, so it sets the merge boxes and draws nothing.
    DisplayComboBox->setCurrentIndex(0);
    DisplayComboBoxChange();
    colorComboBox->setCurrentIndex(0);
    ContrastComboBox->setCurrentIndex(0);

    // The colours page shows the first channel's table.
    colorComboBoxChange();
    RefreshContrastPage();

    const int frames = mpFile->FrameCount();
    {
        // Blocked so that a clamp of the slider's value while the maximum changes runs no frame
        // step before loading is done.
        const QSignalBlocker quiet(TeTrackBar1);
        TeTrackBar1->setMaximum(std::max(0, frames - 1));
    }
    // With 40 or more frames SetFrameTrackBarSteps sets the steps; with fewer, one page step spans
    // all frames (25 frames give 25).
    if (frames >= 40)
        SetTrackBarSteps();
    else
        TeTrackBar1->setPageStep(std::max(1, frames));
    Label3->setText(QStringLiteral("Ch ") + QString::number(FirstDisplayedChannel() + 1));

    const TScanMode mode = mpFile->ScanMode();
    // A workspace's menus stay disabled until ShowFrame finds frames in it.
    if (mpFile->IsWorkspace()) {
        for (QMenu *m : {FrameMenu, ViewMenu, ROIsMenu, OperationsMenu})
            m->menuAction()->setEnabled(false);
        ManualFrameShifting->setEnabled(false);
        ManualPixelXShifting->setEnabled(false);
    }
    int enabled = 0;
    for (int c = 0; c < ChCount; ++c)
        enabled += ChannelEnabled(c);
    // FRET needs at least two enabled channels and a mode that images.
    enableCommand(FRETWindow, enabled >= 2 && mode != SM_PHOTOSTIM_ONLY && mode != SM_ANALOG_ONLY);
    enableCommand(OverlayPhotostimulation,
                  p.fPhotostimEnabled &&
                      (mode == SM_XY_MOVIE || mode == SM_REGIONSCAN || mode == SM_RES_REGIONSCAN));
    // The submenus' own commands follow their features; the rules decide the submenus.
    MotionCorrectionMenu->menuAction()->setEnabled(!mpFile->IsWorkspace() &&
                                                   (mode == SM_XY_MOVIE || mode == SM_XZ_MOVIE ||
                                                    mode == SM_TIMELAPSE || mode == SM_REGIONSCAN ||
                                                    mode == SM_RES_REGIONSCAN));
    // The heat map starts off at each load and can be ticked only for XY movies.
    TeCheckBox12->setChecked(false);
    TeCheckBox12->setEnabled(mode == SM_XY_MOVIE);
    FilterMenu->menuAction()->setEnabled(mpFile->IsWorkspace());

    if (mpFile->IsEpisodic()) {
        ComboBox1->setEnabled(true);
        ComboBox1->show();
        ComboBox1->clear();
        for (int e = 1; e <= mpFile->EpisodeCount(); ++e)
            ComboBox1->addItem(QStringLiteral("Episode %1: ").arg(e) +
                               mpFile->GetEpisodeStartTime(e - 1));
        // The episode list follows the document's current episode.
        ComboBox1->setCurrentIndex(mpFile->CurrentEpisodeIndex());
    }
    // From here on the handlers act; before this they return early or only set state.
    bDoneLoading = true;
}

// ---------------------------------------------------------------- channels

void TViewer::RefreshContrastPage()
{
    const int k = ContrastChannelIndex();
    if (k < 0)
        return;
    const TLookupTable &t = *LUTs[k];
    // The lock is held while the cursors move, so DualTrackBarChange does not write them back into
    // the table.
    bLockTrackBar = true;
    MinLabel->setText(QString::asprintf("Min Pixel Value: %d", t.MinPixelValue()));
    MaxLabel->setText(QString::asprintf("Max Pixel Value: %d", t.MaxPixelValue()));
    DualTrackBar1->SetParams(DualTrackBar1->Max(), DualTrackBar1->Min(), t.MinPixelValue(),
                             t.MaxPixelValue());
    DualTrackBar1->update();
    bLockTrackBar = false;
}

void TViewer::DualTrackBarChange()
{
    const int k = ContrastChannelIndex();
    if (bLockTrackBar || !bDoneLoading || k < 0)
        return;
    LUTs[k]->SetMaxPixelValue(DualTrackBar1->Position2());
    LUTs[k]->SetMinPixelValue(DualTrackBar1->Position1());
    // A heat table, once Set Background has made it, follows the same contrast limits.
    if (heatmaplookupTables[k]) {
        heatmaplookupTables[k]->SetMaxPixelValue(DualTrackBar1->Position2());
        heatmaplookupTables[k]->SetMinPixelValue(DualTrackBar1->Position1());
    }
    // Floating-point documents show the limits scaled to the channel's values, with three
    // decimals.
    if (mpFile->IsFPFile()) {
        MaxLabel->setText(
            QStringLiteral("Max Pixel Value: ") +
            QString::asprintf("%.3f", mpFile->ScaleFP(k, DualTrackBar1->Position2())));
        MinLabel->setText(
            QStringLiteral("Min Pixel Value: ") +
            QString::asprintf("%.3f", mpFile->ScaleFP(k, DualTrackBar1->Position1())));
    } else {
        MaxLabel->setText(QStringLiteral("Max Pixel Value: %1").arg(DualTrackBar1->Position2()));
        MinLabel->setText(QStringLiteral("Min Pixel Value: %1").arg(DualTrackBar1->Position1()));
    }
    DrawColorBar();
    ShowFrame();
}

void TViewer::DisplayBoxClicked()
{
    std::array<bool, 4> states{};
    for (int c = 0; c < ChCount; ++c)
        states[c] = DisplayBoxes[c]->isChecked();
    // With every box unticked the last displayed channel stays displayed.
    if (std::none_of(states.begin(), states.end(), [](bool b) { return b; }))
        return;
    fChsDisplayed = states;
    // Before loading only the flags change; nothing is drawn.
    if (!bDoneLoading)
        return;
    ResizeToFrame();
    ShowFrame();
    DrawColorBar();
    Label3->setText(QStringLiteral("Ch ") + QString::number(FirstDisplayedChannel() + 1));
    // The contrast page moves to the first displayed channel.
    SetContrastChannelIndex(FirstDisplayedChannel());
    // The contrast page follows its new channel, so the track bar never writes
    // the limits shown for one channel into another channel's table.
    RefreshContrastPage();
}

void TViewer::DisplayComboBoxChange()
{
    const int a = ActiveChannelIndex();
    for (int j = 0; j < ChCount; ++j) {
        QCheckBox *box = MergeBoxes[j];
        // The active channel cannot be merged into its own panel. The other boxes show
        // overlayChs[a][j], the flag that ORs channel j into panel a.
        if (j == a) {
            box->setChecked(false);
            box->setEnabled(false);
        } else {
            box->setEnabled(ChannelEnabled(j));
            box->setChecked(a >= 0 && overlayChs[a][j]);
        }
    }
    if (!HasFrames())
        return;
    if (bDoneLoading)
        ShowFrame();
    // Reached only with frames: the heat map's test goes back to "greater than".
    TeComboBox1->setCurrentIndex(0);
}

void TViewer::MergeBoxClicked(int j)
{
    const int a = ActiveChannelIndex();
    if (!HasFrames() || a < 0)
        return;
    // Panel a ORs in channel j's pixels from the next pass on.
    overlayChs[a][j] = MergeBoxes[j]->isChecked();
    ShowFrame();
}

// ---------------------------------------------------------------- frames and zoom

void TViewer::SetCurrentFrameIndex(std::int32_t frameIndex)
{
    // Out-of-range indices are ignored, so NextFrameClick on the last frame and PrevFrameClick on
    // frame 0 do nothing.
    if (!mpFile || frameIndex < 0 || frameIndex >= mpFile->FrameCount())
        return;
    fCurrentFrameIndex = frameIndex;
    mpFile->SetActiveFrameIndex(frameIndex);
    ShowFrame();
    const int e = CurrentEpisodeIndex();
    if (TeCheckBox1->isChecked())
        mpFile->SetScopeFrame(e, frameIndex);
    if (TeCheckBox13->isChecked()) {
        const TQYFProperties &p = mpFile->Properties();
        // The video frame is frameIndex times the video rate times the frame duration: frame 10 at
        // 30 per second with 0.1 s frames gives 30.
        mpFile->SetVideoFrame(
            e, std::int32_t(Round(frameIndex * (p.fStreamingVideoRate / (1 / p.fFrameDuration)))));
    }
}

void TViewer::SelectEpisode(std::int32_t episodeIndex)
{
    // Changes only the shown entry; no handler reloads the episode.
    const QSignalBlocker quiet(ComboBox1);
    ComboBox1->setCurrentIndex(episodeIndex);
}

void TViewer::Close()
{
    close();
}

bool TViewer::CanSaveAsDataFile() const
{
    return mpFile && mpFile->IsWorkspace();
}

// true means the caller must stop: the document has no frames and the user has been told.
bool TViewer::CheckHasFrames()
{
    if (HasFrames())
        return false;
    PromptService::messageDlg(QStringLiteral("Operation not possible.\r\nWorkspace has no frame."),
                              mtInformation, {mbOK}, this);
    return true;
}

void TViewer::IncreaseZoom()
{
    if (fZoomIndex >= ZoomMax)
        return;
    // 0.25 goes to 0.5, 0.5 to 1, and from 1 on each step adds 1, up to 5.
    fZoomIndex = fZoomIndex == 0.25 ? 0.5 : fZoomIndex == 0.5 ? 1 : fZoomIndex + 1;
    UpdateZoom();
}

void TViewer::DecreaseZoom()
{
    if (fZoomIndex <= ZoomMin)
        return;
    // The steps back down: above 1 each step subtracts 1, then 1 goes to 0.5 and 0.5 to 0.25.
    fZoomIndex = fZoomIndex > 1 ? fZoomIndex - 1 : fZoomIndex == 1 ? 0.5 : 0.25;
    UpdateZoom();
}

void TViewer::UpdateZoom()
{
    ShowFrame();
    StatusLabel1->setText(QStringLiteral("Zoom: ") + formatGeneral(fZoomIndex) +
                          QStringLiteral("x"));
    // Below 1x the window repaints and pumps pending events, then draws once more. The pump can
    // deliver a close, so bClosing is tested before that second pass.
    if (fZoomIndex < 1) {
        update();
        FrameView->update();
        const ModalScope scope(this);
        scope.pump();
        if (!bClosing)
            ShowFrame();
    }
}

// ---------------------------------------------------------------- display pass

void TViewer::LayoutChannels()
{
    if (!mpFile)
        return;
    const int W = mpFile->FrameWidth(), H = mpFile->FrameHeight();
    const int top = 0;
    // For example H 256 at zoom 0.5 gives a bottom of 127.
    const int bottom = top + int(Round(fZoomIndex * H)) - 1;
    // The window gap is the bitmap's 1-pixel separator scaled by the zoom, and never less than 1.
    const int gap = fZoomIndex < 1 ? 1 : int(Round(fZoomIndex));
    int bLeft = 0, bRight = 0, wLeft = 0, wRight = 0;
    bool before = false;
    // bitmapChRect counts bitmap pixels and chRect counts window pixels. With W 100 at zoom 2 and
    // channels 0 and 1 shown, the bitmap panels are 0..99 and 101..200, and the window panels
    // 0..199 and 202..401. A hidden channel repeats the previous panel's rect, so chRect[3].right
    // is always the rightmost shown panel's edge.
    for (int c = 0; c < ChCount; ++c) {
        if (fChsDisplayed[c]) {
            if (before) {
                bLeft = bRight + 2;
                wLeft = wRight + 1 + gap;
            }
            bRight = bLeft + W - 1;
            wRight = wLeft + int(Round(fZoomIndex * W)) - 1;
            before = true;
        }
        bitmapChRect[c] = TRect{bLeft, 0, bRight, H - 1};
        chRect[c] = TRect{wLeft, top, wRight, bottom};
    }
    // FrameView takes exactly the panels' extent, and the scroll area scrolls it.
    FrameView->setFixedSize(std::max(1, chRect[3].right + 1), std::max(1, bottom + 1));
}

void TViewer::ResizeToFrame()
{
    if (!mpFile)
        return;
    const int n = ChannelDisplayedCount();
    const int W = mpFile->FrameWidth(), H = mpFile->FrameHeight();
    const int width = std::max(1, n * W + n - 1), height = std::max(1, H);
    // The bitmap is made again only when its size changes, and the new one starts black.
    if (frameBitmap.width() != width || frameBitmap.height() != height) {
        frameBitmap = QImage(width, height, QImage::Format_BGR888);
        frameBitmap.fill(Qt::black);
    }
    // The same picture in the same panels: the size wanted last time, without
    // laying the whole window out again at every frame of a playback.
    const PictureLayout picture{W, H, fZoomIndex, fChsDisplayed};
    if (m_lastPicture && m_lastPicture->first == picture) {
        FitToScreen(m_lastPicture->second);
        return;
    }
    LayoutChannels();
    // The layout is activated so that the widths read below are current.
    if (layout())
        layout()->activate();
    // The client width is the pages, the panels, the colour bar and the tool panel; 800 or less
    // becomes 850.
    int clientWidth = PageControl->width() + chRect[3].right - chRect[0].left + PaintBox1->width() +
                      ToolPanel->width() + 1;
    if (clientWidth <= 800)
        clientWidth = 850;
    // The client height is the zoomed frame plus the bars; 500 or less becomes 550.
    int clientHeight = int(Round(fZoomIndex * H)) + TeMenuBar2->height() + StatusBar->height() +
                       TeToolBar1->height() + TeToolBar2->height();
    if (clientHeight <= 500)
        clientHeight = 550;
    m_lastPicture.emplace(picture, QSize(clientWidth, clientHeight));
    FitToScreen(QSize(clientWidth, clientHeight));
}

const std::int16_t *TViewer::Samples(const TImagingFrame *frame,
                                     std::vector<std::int16_t> &scratch) const
{
    const std::size_t size = std::size_t(std::max(0, mpFile->FrameWidth())) *
                             std::size_t(std::max(0, mpFile->FrameHeight()));
    // A frame with all its samples is read in place, with no copy.
    if (frame && frame->data.size() >= size)
        return frame->data.data();
    // A frame shorter than the document's size (a region scan) reads 0 beyond its samples.
    scratch.assign(size, 0);
    if (frame)
        std::copy(frame->data.begin(), frame->data.end(), scratch.begin());
    return scratch.data();
}

// Composes the current frame into frameBitmap, adds the ROIs and asks FrameView to repaint.
void TViewer::DrawFrame()
{
    if (bClosing || !mpFile)
        return;
    const int W = mpFile->FrameWidth(), H = mpFile->FrameHeight();
    const int n = ChannelDisplayedCount();
    TImagingFrameGroup *group = HasFrames() ? mpFile->GetFrames(fCurrentFrameIndex) : nullptr;
    // Composing needs frames and a bitmap big enough for n panels; otherwise the bitmap is left
    // black.
    const bool composed =
        group && frameBitmap.width() >= n * W + n - 1 && frameBitmap.height() >= H;
    // Composed panels cover every pixel but the separators.
    if (!composed)
        frameBitmap.fill(Qt::black);
    if (n >= 2) {
        const QColor face = ButtonFaceColor();
        // The separator colour is the button face, packed as a TColor with red in its low byte.
        const TRGBTriple sep =
            ColorToRGBTriple(TColor(face.red() | face.green() << 8 | face.blue() << 16));
        for (int k = 1; k < n; ++k) {
            // Separator k sits at column k * (W + 1) - 1: with W 100 that is 100 and 201, matching
            // LayoutChannels.
            const int x = k * (W + 1) - 1;
            for (int y = 0; y < H; ++y)
                reinterpret_cast<TRGBTriple *>(frameBitmap.scanLine(y))[x] = sep;
        }
    }
    if (composed) {
        // One scratch buffer per channel keeps each padded copy alive while the layers point into
        // it.
        std::array<std::vector<std::int16_t>, ChCount> scratch;
        // Each channel's filtered copy once per pass, whichever panels use it.
        if (HeatMapOn())
            for (int j = 0; j < ChCount; ++j)
                if (ChannelEnabled(j) && fChsDisplayed[j])
                    FilterHeatMap(j, Samples(group->channels[j].get(), scratch[j]));
        for (int i = 0; i < ChCount; ++i) {
            if (!fChsDisplayed[i])
                continue;
            std::vector<FrameComposer::Layer> layers;
            // own is the panel's own channel's place among the layers, taken in channel order. The
            // heat hook runs after it, so heat replaces its pixels and channels after it are ORed
            // over the heat.
            int own = -1;
            for (int j = 0; j < ChCount; ++j) {
                if (!ChannelEnabled(j) || !fChsDisplayed[j] || (j != i && !overlayChs[i][j]))
                    continue;
                if (j == i)
                    own = int(layers.size());
                layers.push_back({LUTs[j].get(), Samples(group->channels[j].get(), scratch[j])});
            }
            FrameComposer::RowHook heat;
            if (HeatMapOn())
                heat = [this, i](TRGBTriple *row, int y) { HeatMapRow(i, row, y); };
            // The panel starts at its bitmapChRect column, W x H samples from each layer.
            FrameComposer::ComposePanel(frameBitmap.bits(), frameBitmap.bytesPerLine(),
                                        bitmapChRect[i].left, W, H, layers, own, heat);
            if (OverlayPhotostimulation->isChecked())
                DrawPhotostimPoints(bitmapChRect[i].left);
        }
    }
    // ROIs are drawn into the bitmap after the panels on every pass, unless they are hidden.
    if (!HideROIs->isChecked())
        DrawROIs();
    FrameView->update();
}

void TViewer::DrawPhotostimPoints(int x0)
{
    // Each dot is set at x0 plus the point's x, inside the panel that starts at column x0.
    const TRGBTriple color = ColorToRGBTriple(photostimColor);
    const int W = mpFile->FrameWidth(), H = mpFile->FrameHeight();
    for (const TPoint &pt : mpFile->PhotostimRegionPts()) {
        // Points come from the file: those outside the frame are not drawn.
        if (pt.x < 0 || pt.x >= W || pt.y < 0 || pt.y >= H)
            continue;
        reinterpret_cast<TRGBTriple *>(frameBitmap.scanLine(pt.y))[x0 + pt.x] = color;
    }
}

void TViewer::DrawROIs()
{
    const bool numbers = ShowROINumbers->isChecked();
    for (int i = 0; i < ROIList.Count(); ++i) {
        const TSimpleROI *roi = ROIList.GetROIs(i);
        const int ch = roi->Channel();
        // An ROI with a channel outside 0..3 is not drawn.
        if (ch < 0 || ch >= ChCount)
            continue;
        roi->Draw(frameBitmap, bitmapChRect[std::size_t(ch)].left, pmCopy, numbers, i,
                  ROIList.SelectedROIIndex());
    }
}

void TViewer::ShowFrame()
{
    // A ShowFrame reached from within a running pass, such as through the track bar's signal,
    // returns at once.
    if (bDoingNewFrame || !mpFile)
        return;
    bDoingNewFrame = true;
    ResizeToFrame();
    DrawFrame();
    const int frames = mpFile->FrameCount();
    Label1->setText(QStringLiteral("Frame %1/%2").arg(fCurrentFrameIndex + 1).arg(frames));
    const TFrameCommentList *comments = mpFile->FrameCommentList();
    Label2->setText(comments ? comments->GetFrameComment(fCurrentFrameIndex) : QString());
    // A workspace that has gained frames gets its menus back, and the track bar's range follows
    // its new frame count.
    if (mpFile->IsWorkspace() && frames > 0) {
        for (QMenu *m : {FrameMenu, ViewMenu, ROIsMenu, OperationsMenu})
            m->menuAction()->setEnabled(true);
        if (frames != TeTrackBar1->maximum() + 1) {
            TeTrackBar1->setMaximum(frames - 1);
            SetTrackBarSteps();
        }
    }
    // With auto update on, the histogram and its frame label follow every frame.
    if (TeCheckBox2->isChecked()) {
        PaintHistogram();
        FrameLabel->setText(QString::asprintf("Frame: %d", fCurrentFrameIndex + 1));
    }
    // The track bar reports this change too; its handler finds the frame
    // current and this pass still running.
    TeTrackBar1->setValue(fCurrentFrameIndex);
    bDoingNewFrame = false;
}

void TViewer::GetAVIFrame(int frameIndex, int chIndex, std::span<TRGBTriple> pAVIFrame)
{
    if (!mpFile)
        return;
    const int W = mpFile->FrameWidth(), H = mpFile->FrameHeight();
    int m = 0;
    for (int c = 0; c < ChCount; ++c)
        m += ChannelEnabled(c);
    // With chIndex -1 every enabled channel sits side by side without separators, so a row is m *
    // W pixels; otherwise a row is one channel, W pixels.
    const std::size_t rowPixels = std::size_t(chIndex == -1 ? m : 1) * std::size_t(W);
    const std::size_t needed = rowPixels * std::size_t(std::max(0, H));
    // A buffer that is too small is left untouched; three channels of 128 x 128 need 49152
    // triples, 1152 bytes a row.
    if (pAVIFrame.size() < needed)
        return;
    std::fill_n(pAVIFrame.begin(), needed, TRGBTriple{});
    TImagingFrameGroup *group = mpFile->GetFrames(frameIndex);
    if (!group)
        return;
    std::array<std::vector<std::int16_t>, ChCount> scratch;
    int k = 0;
    for (int c = 0; c < ChCount; ++c) {
        if (!ChannelEnabled(c) || (chIndex != -1 && c != chIndex))
            continue;
        std::vector<FrameComposer::Layer> layers;
        int own = -1;
        for (int d = 0; d < ChCount; ++d) {
            // Merged channels count here whether or not they are displayed.
            if (d != c && !(ChannelEnabled(d) && overlayChs[c][d]))
                continue;
            if (d == c)
                own = int(layers.size());
            // own is always set, because the channel itself passes the test above.
            layers.push_back({LUTs[d].get(), Samples(group->channels[d].get(), scratch[d])});
        }
        FrameComposer::RowHook heat;
        if (HeatMapOn()) {
            // The heat map filters the panel's own samples before its rows are composed.
            FilterHeatMap(c, layers[std::size_t(own)].samples);
            heat = [this, c](TRGBTriple *row, int y) { HeatMapRow(c, row, y); };
        }
        // k counts only the channels written, so panel k starts at column k * W.
        FrameComposer::ComposePanel(reinterpret_cast<std::uint8_t *>(pAVIFrame.data()),
                                    std::ptrdiff_t(rowPixels * 3), chIndex == -1 ? k * W : 0, W, H,
                                    layers, own, heat);
        ++k;
    }
}

// ---------------------------------------------------------------- heat map

void TViewer::TeButton1Click()
{
    // Takes the current frame of each enabled channel as that channel's heat background.
    if (!HasFrames())
        return;
    TImagingFrameGroup *group = mpFile->GetFrames(fCurrentFrameIndex);
    if (!group)
        return;
    const std::size_t size = std::size_t(std::max(0, mpFile->FrameWidth())) *
                             std::size_t(std::max(0, mpFile->FrameHeight()));
    std::vector<std::int16_t> scratch;
    for (int c = 0; c < ChCount; ++c) {
        if (!ChannelEnabled(c))
            continue;
        auto &table = heatmaplookupTables[std::size_t(c)];
        // The heat table is made once, with the channel's contrast limits at that time; after that
        // DualTrackBarChange keeps it up to date.
        if (!table) {
            table = std::make_unique<TLookupTable>();
            table->SetLUTType(CS_FALSECOLORS_RED);
            table->SetMaxPixelColor(0x0000FF); // red
            table->SetMinPixelValue(LUTs[c]->MinPixelValue());
            table->SetMaxPixelValue(LUTs[c]->MaxPixelValue());
        }
        TDataArray &background = heatmapBackgrounds[std::size_t(c)];
        // The background and filtered buffers are sized to the frame once and then reused.
        if (background.empty()) {
            background.assign(size, 0);
            heatmapFilteredFrames[std::size_t(c)].assign(size, 0);
        }
        const std::int16_t *samples = Samples(group->channels[c].get(), scratch);
        std::copy_n(samples, size, background.begin());
    }
    bHeatMapAllocated = true;
}

void TViewer::SpinEdit5Change()
{
    // The threshold is read during drawing, so a change matters only while the heat map is on.
    if (HeatMapOn())
        DrawFrame();
}

bool TViewer::PositiveHeatmap() const
{
    return TeComboBox1->currentIndex() == 0;
}

void TViewer::TeComboBox4Change()
{
    // A new median size refilters only after a background exists.
    if (bHeatMapAllocated)
        DrawFrame();
}

void TViewer::FilterHeatMap(int c, const std::int16_t *samples)
{
    TDataArray &filtered = heatmapFilteredFrames[std::size_t(c)];
    // Nothing is filtered until Set Background has sized the buffer.
    if (filtered.empty() || !samples)
        return;
    // The list index is the radius: index 2 is 5 x 5.
    HeatMap::FilterHeatMapFrame(TeComboBox4->currentIndex(), samples, mpFile->FrameWidth(),
                                mpFile->FrameHeight(), filtered.data());
}

void TViewer::HeatMapRow(int c, TRGBTriple *row, int y)
{
    const TLookupTable *table = heatmaplookupTables[std::size_t(c)].get();
    const TDataArray &background = heatmapBackgrounds[std::size_t(c)];
    const TDataArray &filtered = heatmapFilteredFrames[std::size_t(c)];
    // A channel without a heat table or background keeps the row's colours.
    if (!table || background.empty() || filtered.empty())
        return;
    const int W = mpFile->FrameWidth();
    // Row y's samples start y * W into both frame-sized buffers.
    const std::size_t offset = std::size_t(y) * std::size_t(W);
    HeatMap::HeatMapRow(*table, PositiveHeatmap(), SpinEdit5->value(), filtered.data() + offset,
                        background.data() + offset, row, W);
}

// ---------------------------------------------------------------- events

void TViewer::closeEvent(QCloseEvent *event)
{
    // bClosing is set first, so running loops and drawing passes stop at their next test.
    bClosing = true;
    WithdrawViewerROIs(&ROIList);
    // Made is null until the FRET window exists, so closing never creates it.
    if (TFRETWindow *fret = ::FRETWindow.Made())
        fret->ViewerClosed(this);
    // While the document closes all its windows, or the program ends, the
    // lists are left alone and nothing is reported.
    const bool quiet = (mpFile && mpFile->Closing()) || (m_ui && m_ui->AppTerminates());
    if (!quiet)
        m_closePosted = orlix::PostOrlixMessage(orlix::WM_CLOSEORLIXWINDOW, 0, m_windowId);
    // WA_DeleteOnClose: destroyed once the handler has returned; under a
    // running loop only hidden, and deleted when the outermost loop returns.
    event->accept();
}

void TViewer::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), ButtonFaceColor());
}

void TViewer::PaintFrameView()
{
    QPainter painter(FrameView);
    painter.fillRect(FrameView->rect(), ButtonFaceColor());
    if (!mpFile || frameBitmap.isNull())
        return;
    // The target runs from the leftmost to the rightmost shown panel in window pixels, so the
    // bitmap is scaled by the zoom: 201 bitmap columns at 2x fill 402.
    const QRect target(chRect[0].left, chRect[0].top, chRect[3].right + 1 - chRect[0].left,
                       chRect[3].bottom + 1 - chRect[0].top);
    // Reduction smooths; enlargement repeats pixels.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, fZoomIndex < 1);
    painter.drawImage(target, frameBitmap);
    PaintMouseOverlay(painter);
}

void TViewer::FitToScreen(QSize wanted)
{
    // Tall enough for the whole of every page where the screen allows;
    // never beyond the free area below the main window, frame included: the
    // picture and the pages scroll.
    wanted.setHeight(std::max(wanted.height(), sizeHint().height()));
    FitInPlacementArea(this, wanted);
}

void TViewer::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    FitToScreen(size()); // the frame's size is known once shown
}

void TViewer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    update();
}

bool TViewer::event(QEvent *event)
{
    // A new-frame message from the document redraws the current frame.
    if (orlix::OrlixMessageEvent::messageOf(event) == orlix::WM_MSGONNEWFRAME) {
        ShowFrame();
        return true;
    }
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) &&
        ShiftingKey(this, static_cast<QKeyEvent *>(event)))
        return true;
    return QWidget::event(event);
}

// ---------------------------------------------------------------- playback

void TViewer::SetLockTrackBar(bool value)
{
    // The lock holds only for documents of 1024 frames or more, and only while the slider is
    // pressed.
    fLockTrackBar = value && mpFile && mpFile->FrameCount() >= 1024;
}

void TViewer::NextFrameClick()
{
    SetCurrentFrameIndex(fCurrentFrameIndex + 1);
}

void TViewer::PrevFrameClick()
{
    SetCurrentFrameIndex(fCurrentFrameIndex - 1);
}

void TViewer::FirstFrameClick()
{
    SetCurrentFrameIndex(0);
}

void TViewer::LastFrameClick()
{
    if (mpFile)
        SetCurrentFrameIndex(mpFile->FrameCount() - 1);
}

void TViewer::GoToFrameClick()
{
    if (!HasFrames())
        return;
    QString text = QStringLiteral("1");
    if (!PromptService::inputQuery(QStringLiteral("Go to Frame"),
                                   QStringLiteral("Enter Frame Index"), text, this))
        return;
    try {
        const int n = StrToInt(text);
        if (n >= 1 && n <= mpFile->FrameCount())
            SetCurrentFrameIndex(n - 1);
        else
            PromptService::messageDlg(QStringLiteral("Invalid Frame Index."), mtError, {mbOK},
                                      this);
    } catch (const EOrlixError &) {
        // The conversion error goes to the exception net's box.
        TOrlixApplication::showCurrentException();
    }
}

void TViewer::CommentsClick()
{
    TFrameCommentList *comments = HasFrames() ? mpFile->FrameCommentList() : nullptr;
    if (!comments)
        return;
    QString text = comments->GetFrameComment(fCurrentFrameIndex);
    if (!PromptService::inputQuery(QStringLiteral("Frame Comment"),
                                   QStringLiteral("Enter Frame Comment"), text, this))
        return;
    comments->SetFrameComment(fCurrentFrameIndex, text);
    Label2->setText(text);
}

void TViewer::DelayClick()
{
    AskFrameDelay(frameDelay, this);
}

void TViewer::SpeedButtonClicked(QToolButton *button)
{
    const int group = button->property("toggleGroup").toInt();
    if (group == 0 || !button->isChecked())
        return;
    for (QToolButton *other :
         {OpenDataFileButton, TeSpeedButton2, TeSpeedButton4, newWorkspaceButton, TeSpeedButton3})
        if (other != button && other->property("toggleGroup").toInt() == group)
            other->setChecked(false);
}

void TViewer::PressAndPlay(QToolButton *button, void (TViewer::*play)())
{
    if (button->isChecked())
        return;
    button->setChecked(true);
    SpeedButtonClicked(button);
    (this->*play)();
}

int TViewer::NextForward() const
{
    // -1 at the last frame ends the loop.
    return fCurrentFrameIndex < mpFile->FrameCount() - 1 ? fCurrentFrameIndex + 1 : -1;
}

int TViewer::NextReverse() const
{
    return fCurrentFrameIndex > 0 ? fCurrentFrameIndex - 1 : -1;
}

int TViewer::NextReplay() const
{
    // Replay wraps back to frame 0, so it runs until it is stopped or the viewer closes.
    return fCurrentFrameIndex >= mpFile->FrameCount() - 1 ? 0 : fCurrentFrameIndex + 1;
}

void TViewer::RunLoop(QToolButton *button, int (TViewer::*next)() const)
{
    if (!mpFile)
        return;
    const ModalScope scope(this);
    // Each round steps one frame, pauses for frameDelay, then pumps events; the pump lets Stop's
    // click uncheck the button, which ends the loop.
    while (!bClosing && button->isChecked()) {
        const int frame = (this->*next)();
        if (frame < 0)
            break;
        SetCurrentFrameIndex(frame);
        Sleep(std::uint32_t(frameDelay));
        scope.pump();
    }
    // After a close the button is left alone, since the window is being deleted.
    if (!bClosing)
        button->setChecked(false);
}

void TViewer::FastForwardClick()
{
    RunLoop(TeSpeedButton3, &TViewer::NextForward);
}

void TViewer::FastReverseClick()
{
    RunLoop(OpenDataFileButton, &TViewer::NextReverse);
}

void TViewer::ReplayClick()
{
    RunLoop(TeSpeedButton4, &TViewer::NextReplay);
}

void TViewer::StopClick()
{
    // The running loops end at their next test.
    for (QToolButton *b : {OpenDataFileButton, TeSpeedButton3, TeSpeedButton4})
        b->setChecked(false);
}

void TViewer::SetTrackBarSteps()
{
    SetFrameTrackBarSteps(TeTrackBar1, mpFile ? mpFile->FrameCount() : 0);
}

void TViewer::TeTrackBar1Change(int position)
{
    // Sets the one-shot flag that makes PageControlChanging refuse the next tab change.
    bDontMovePageControl = true;
    SetCurrentFrameIndex(position);
    ShowFrame();
}

void TViewer::ComboBox1Change()
{
    if (!bDoneLoading || !mpFile)
        return;
    // Switching episodes reloads frame 0 and sets the track bar for the new episode's frame count.
    mpFile->SetEpisode(ComboBox1->currentIndex());
    SetCurrentFrameIndex(0);
    mpFile->ForceLoadFrame(0);
    ResetFrameTrackBar();
    DrawFrame();
}

void TViewer::ResetFrameTrackBar()
{
    if (!mpFile)
        return;
    const int frames = mpFile->FrameCount();
    if (frames != TeTrackBar1->maximum() + 1) {
        const QSignalBlocker quiet(TeTrackBar1);
        TeTrackBar1->setMaximum(std::max(0, frames - 1));
        SetTrackBarSteps();
    }
    fCurrentFrameIndex = 0;
    mpFile->SetActiveFrameIndex(0);
    ShowFrame();
    const int e = CurrentEpisodeIndex();
    // Scopes that follow the viewer reload the episode's analog data and go to frame 0.
    if (TeCheckBox1->isChecked()) {
        mpFile->ForceLoadAnalog(0);
        mpFile->ForceScopesToLoadEpisode();
        mpFile->SetScopeFrame(e, 0);
    }
    if (TeCheckBox13->isChecked())
        mpFile->SetVideoFrame(e, 0);
}

bool TViewer::PageControlChanging()
{
    // The flag clears after one refusal, so a second press changes the tab.
    const bool allowed = !bDontMovePageControl;
    bDontMovePageControl = false;
    return allowed;
}

// ---------------------------------------------------------------- colours and contrast

void TViewer::SetButtonColor(QPushButton *button, TColor color)
{
    // The colour is kept in the "symbolColor" property, where ColorButtonClick reads it as the
    // dialog's starting colour.
    button->setProperty("symbolColor", uint(color));
    QPixmap swatch(12, 12);
    swatch.fill(toQColor(color));
    button->setIcon(QIcon(swatch));
}

void TViewer::colorComboBoxChange()
{
    const int c = ColorChannelIndex();
    if (c < 0)
        return;
    const TLookupTable &t = *LUTs[c];
    // The scheme list's index equals the table's LUTType value.
    colorSchemeComboBox->setCurrentIndex(int(t.LUTType()));
    SetButtonColor(ButtonColor1, t.BaseColor());
    // The base colour applies only to custom tables, so its button shows only for them.
    ButtonColor1->setVisible(t.LUTType() == CS_CUSTOMLUT);
    SetButtonColor(ButtonColor2, t.CursorColor());
    SetButtonColor(ButtonColor3, t.MinPixelColor());
    SetButtonColor(ButtonColor4, t.MaxPixelColor());
    {
        // Showing the table's gamma does not set it (1.5 stays until the bar moves).
        const QSignalBlocker quiet(TrackBar1);
        TrackBar1->setValue(ViewerPictures::GammaToTrackPos(t.Gamma()));
    }
    GammaLabel->setText(QString::asprintf("%2.2f", t.Gamma()));
    DrawColorBar();
}

void TViewer::colorSchemeComboBoxClick()
{
    const int c = ColorChannelIndex();
    if (!HasFrames() || c < 0)
        return;
    TLookupTable &t = *LUTs[c];
    // The list index becomes the scheme, and SetLookupTableColors rebuilds the table's colours.
    t.SetLUTType(TColorScheme(colorSchemeComboBox->currentIndex()));
    t.SetLookupTableColors();
    ButtonColor1->setVisible(t.LUTType() == CS_CUSTOMLUT);
    DrawColorBar();
    DrawFrame();
}

void TViewer::ColorButtonClick(QPushButton *button)
{
    const int c = ColorChannelIndex();
    if (c < 0)
        return;
    TColor color = TColor(button->property("symbolColor").toUInt());
    // Cancel leaves the button and the table as they were.
    if (!PromptService::colorDialog(color, this))
        return;
    SetButtonColor(button, color);
    TLookupTable &t = *LUTs[c];
    if (button == ButtonColor2) {
        t.SetCursorColor(color); // new ROIs and rubber bands only
        return;
    }
    if (button == ButtonColor1)
        t.SetBaseColor(color);
    else if (button == ButtonColor3)
        t.SetMinPixelColor(color);
    else
        t.SetMaxPixelColor(color);
    DrawColorBar();
    DrawFrame();
}

void TViewer::TrackBar1Change(int position)
{
    const int c = ColorChannelIndex();
    // While fLockTrackBar holds, the gamma slider writes nothing into the table.
    if (fLockTrackBar || c < 0)
        return;
    const double gamma = ViewerPictures::TrackPosToGamma(position);
    LUTs[c]->SetGamma(gamma);
    DrawColorBar();
    DrawFrame();
    GammaLabel->setText(QString::asprintf("%2.2f", gamma));
}

void TViewer::PaintHistogram()
{
    const int k = ContrastChannelIndex();
    // The bins start at zero, so a missing channel or frame shows an empty histogram.
    histogram.assign(ViewerPictures::HistogramBins, 0);
    const TImagingFrameGroup *group = mpFile ? mpFile->ImagingFrameGroup() : nullptr;
    if (k >= 0 && group && group->channels[std::size_t(k)])
        group->channels[std::size_t(k)]->GetProfile(ViewerPictures::HistogramBinSize, histogram);
    // Resized so the bitmap always gets exactly HistogramBins bins, whatever GetProfile left.
    histogram.resize(ViewerPictures::HistogramBins);
    const TLookupTable *t = k >= 0 ? LUTs[std::size_t(k)].get() : nullptr;
    histoBitmap =
        ViewerPictures::Histogram(histogram, TePaintBox1->size(), TeCheckBox11->isChecked(),
                                  t ? t->MinPixelValue() : 0, t ? t->MaxPixelValue() : 0);
    TePaintBox1->update();
}

QImage TViewer::ColorBarImage() const
{
    std::vector<const TLookupTable *> tables;
    for (int c = 0; c < ChCount; ++c)
        if (fChsDisplayed[c])
            tables.push_back(LUTs[std::size_t(c)].get());
    return ViewerPictures::ColorBar(PaintBox1->size(), tables);
}

void TViewer::DrawColorBar()
{
    PaintBox1->update();
}

void TViewer::HistogramMouseMove(int x)
{
    const int bin = ViewerPictures::HistogramBin(x, histoBitmap.width());
    // A pointer outside the bins leaves the label as it was.
    if (bin >= 0 && std::size_t(bin) < histogram.size())
        TeLabel9->setText(QStringLiteral("Bin value: ") +
                          QString::number(histogram[std::size_t(bin)]));
}

bool TViewer::eventFilter(QObject *watched, QEvent *event)
{
    // The window sees the keys before its controls do.
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) &&
        ShiftingKey(watched, static_cast<QKeyEvent *>(event)))
        return true;
    if (watched == PageControl->tabBar() && event->type() == QEvent::MouseButtonPress) {
        const auto *press = static_cast<QMouseEvent *>(event);
        const int tab = PageControl->tabBar()->tabAt(press->position().toPoint());
        // Only a press on another tab consumes the one-shot flag, because the && stops the test
        // before PageControlChanging for the current tab.
        if (tab >= 0 && tab != PageControl->currentIndex() && !PageControlChanging())
            return true; // the first tab change after a frame step is refused
    } else if (watched == TePaintBox1) {
        if (event->type() == QEvent::Paint) {
            QPainter p(TePaintBox1);
            p.drawImage(0, 0, histoBitmap);
            return true;
        }
        // Mouse moves update the bin label and then go on to the box.
        if (event->type() == QEvent::MouseMove)
            HistogramMouseMove(static_cast<QMouseEvent *>(event)->position().toPoint().x());
    } else if (watched == FrameView && event->type() == QEvent::Paint) {
        PaintFrameView();
        return true;
    } else if (watched == FrameView && PictureMouseEvent(event)) {
        return true;
    } else if (watched == PaintBox1 && event->type() == QEvent::Paint) {
        QPainter p(PaintBox1);
        // The colour bar is built again at each paint, from the tables as they are now.
        p.drawImage(0, 0, ColorBarImage());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
