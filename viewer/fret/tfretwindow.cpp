/*
 * Computes and shows the donor-to-acceptor ratio image of one frame of the document belonging to
 * the bound viewer, beside a colour bar, and offers frame stepping, timed playback and exports to
 * bitmap, lab notebook, AVI movie and a QYF ratio file. AssignViewer binds a viewer, sizes the
 * shared buffers and fills the channel lists. After that, each change goes through Redraw,
 * RenderRatio and ComputeRatio, which fetches samples, median-filters both channels and fills
 * ratioData. RenderRGB then colours ratioData into offscreenBitmap, and paintEvent scales it into
 * displayArea. The exports reuse ComputeRatio frame by frame, so they overwrite ratioData and then
 * compute the current frame again. While fbAssigningChannel is set, the controls' change signals
 * are ignored.
 */
#include "viewer/fret/tfretwindow.h"

#include "common/bmpfile.h"
#include "common/colorconv.h"
#include "common/convert.h"
#include "common/floatformat.h"
#include "common/jov21.h"
#include "common/labnotebook.h"
#include "common/widgets/listfillers.h"
#include "common/widgets/pagescroller.h"
#include "common/widgets/promptservice.h"
#include "common/widgets/toolstrip.h"
#include "common/widgets/waitcursor.h"
#include "common/widgets/windowplacement.h"
#include "datafile/fretratio.h"
#include "datafile/tfpjovfile.h"
#include "datafile/timagingframe.h"
#include "datafile/tjovfile.h"
#include "viewer/colorschemedelegate.h"
#include "viewer/dialogs/dialogsupport.h"
#include "viewer/dialogs/taviooptdlg.h"
#include "viewer/frametrackbar.h"
#include "viewer/image/tviewer.h"
#include "viewer/movieexport.h"
#include "viewer/playback.h"
#include "viewer/tprogressform.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <optional>

// The single window, reached through TheFRETWindow. SetFRETWindowMaker supplies how it is made,
// and the destructor withdraws it again.
MadeAtFirstUse<TFRETWindow> FRETWindow;

namespace {

// Width of the page control on the left. displayArea always starts at this x.
constexpr int PageWidth = 260;
// Width of the colour bar widget PaintBox1 at the right edge.
constexpr int ColorBarWidth = 50;
// Least room kept for the picture when LayoutDisplay works out the wanted window size, even for a
// small frame.
constexpr int MinDisplayWidth = 256;
constexpr int MinDisplayHeight = 420;
// The window's design size: it opens at least so large where the screen allows.
constexpr QSize DesignSize(868, 542);
// Zoom doubles or halves within these bounds: from 1 it goes to 2 and 4, or down to 0.5 and 0.25,
// and then stops.
constexpr double ZoomMin = 0.25, ZoomMax = 4.0;

// A checkable button stays down until clicked again. The playback loops are handed such a button
// and run while it is down.
QToolButton *speedButton(const QString &caption, const char *name, bool toggle, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setText(caption);
    b->setObjectName(QLatin1String(name));
    b->setCheckable(toggle);
    b->setAutoRaise(true);
    return b;
}

// A minimum not below the maximum computes no ratio.
bool ratioScaleValid(double minimum, double maximum)
{
    // Both bounds must be positive as well, so 0.0 to 2.0 is refused just as 2.0 to 1.0 is.
    return 0.0 < minimum && minimum < maximum;
}

// Surrounding spaces are trimmed, so " 12 " gives 12, while empty text or "abc" gives no value.
std::optional<int> parseInt(const QString &text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}

} // namespace

// The movie's frames: each one rendered and handed over bottom row first.
class TFRETWindow::FrameSource : public IAVIFrameSource
{
public:
    // Renders through the window, so the movie's frames use the window's current channels, filter,
    // scale and colours.
    explicit FrameSource(TFRETWindow &window) : m_window(window) {}
    // The frames handed over: each is written before the next is asked for.
    int Count() const { return m_count; }
    // Renders the asked frame into the reused m_image, then copies it row by row. m_count is
    // raised first, so it counts every request.
    void GetAVIFrame(int frameIndex, int, std::span<TRGBTriple> frame) override
    {
        ++m_count;
        m_window.RenderRatio(frameIndex, m_image);
        const int W = m_image.width(), H = m_image.height();
        // A buffer smaller than the frame is left untouched.
        if (frame.size() < std::size_t(W) * std::size_t(H))
            return;
        for (int y = 0; y < H; ++y) {
            // Output row y reads image row H-1-y: with H=4, output row 0 is image row 3. Each
            // TRGBTriple takes the pixel's three bytes last to first.
            const uchar *src = m_image.constScanLine(H - 1 - y);
            TRGBTriple *dst = frame.data() + std::size_t(y) * std::size_t(W);
            for (int x = 0; x < W; ++x)
                dst[x] = TRGBTriple{src[3 * x + 2], src[3 * x + 1], src[3 * x]};
        }
    }
    // The writer stops once the window has no live viewer or is hidden.
    bool AVISourceClosed() const override { return !m_window.CanRun(); }

private:
    TFRETWindow &m_window;
    // Kept between frames: RenderRatio allocates it again only when the frame size or format
    // differs.
    QImage m_image;
    int m_count = 0;
};

// The lookup table is set before CreatePages, which reads its scheme and colours into the combo
// box and swatches. The bottom panel and tool bars exist before SetLeastSize measures them.
TFRETWindow::TFRETWindow(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("FRETWindow"));
    setWindowTitle(QStringLiteral("FRET Window"));
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    setFont(font);
    lookupTable.SetLUTType(CS_FALSECOLORS_RED);
    lookupTable.SetMinPixelColor(0x000000);
    lookupTable.SetMaxPixelColor(0x0000FF); // red
    CreateMenus();
    CreateToolBars();
    CreatePages();
    CreateBottomPanel();
    SetLeastSize();
    // A 1x1 black picture stands in until AssignViewer sizes it to the frame.
    offscreenBitmap = QImage(1, 1, QImage::Format_RGB888);
    offscreenBitmap.fill(Qt::black);
    resize(DesignSize);
}

void SetFRETWindowMaker(std::function<TFRETWindow *()> maker)
{
    FRETWindow.SetMaker(std::move(maker));
}

TFRETWindow *TheFRETWindow()
{
    return FRETWindow.Get();
}

TFRETWindow::~TFRETWindow()
{
    FRETWindow.Withdraw(this);
}

// ---------------------------------------------------------------- building

void TFRETWindow::CreateMenus()
{
    // Not native, so the menu bar stays inside the window, where PlaceControls places it and
    // PagesTop counts its height.
    MenuBar = new QMenuBar(this);
    MenuBar->setObjectName(QStringLiteral("MenuBar"));
    MenuBar->setNativeMenuBar(false);
    // Each command becomes an action bound to a member handler. The default empty key sequence
    // means no shortcut.
    const auto add = [this](QMenu *menu, const QString &caption, void (TFRETWindow::*handler)(),
                            const QKeySequence &key = {}) {
        QAction *a = m_commands.add(menu, caption, this, handler);
        a->setShortcut(key);
        return a;
    };
    QMenu *frame = MenuBar->addMenu(QStringLiteral("Frame"));
    add(frame, QStringLiteral("Next Frame"), &TFRETWindow::NextFrameClick, Qt::Key_Right);
    add(frame, QStringLiteral("Prev Frame"), &TFRETWindow::PrevFrameClick, Qt::Key_Left);
    frame->addSeparator();
    add(frame, QStringLiteral("Fast Forward"), &TFRETWindow::FastForwardClick);
    add(frame, QStringLiteral("Stop"), &TFRETWindow::StopClick);
    add(frame, QStringLiteral("Fast Reverse"), &TFRETWindow::FastReverseClick);
    add(frame, QStringLiteral("FF/BB delay..."), &TFRETWindow::DelayClick);
    frame->addSeparator();
    add(frame, QStringLiteral("First Frame"), &TFRETWindow::FirstFrameClick);
    add(frame, QStringLiteral("Last Frame"), &TFRETWindow::LastFrameClick);
    add(frame, QStringLiteral("Go to Frame..."), &TFRETWindow::GoToFrameClick,
        QKeySequence(Qt::CTRL | Qt::Key_G));
    QMenu *view = MenuBar->addMenu(QStringLiteral("View"));
    add(view, QStringLiteral("Increase Zoom"), &TFRETWindow::IncreaseZoom);
    add(view, QStringLiteral("Decrease Zoom"), &TFRETWindow::DecreaseZoom);
    QMenu *fret = MenuBar->addMenu(QStringLiteral("FRET"));
    add(fret, QStringLiteral("FRET Stats..."), &TFRETWindow::FRETStatsClick);
    add(fret, QStringLiteral("Make AVI Movie..."), &TFRETWindow::MakeAVIMovieClick);
    add(fret, QStringLiteral("Save Screen as Bitmap..."), &TFRETWindow::SaveScreenAsBitmapClick);
    add(fret, QStringLiteral("Paste frame to Lab Notebook entry"),
        &TFRETWindow::PasteToNotebookClick);
    add(fret, QStringLiteral("Make QYF Data File..."), &TFRETWindow::MakeQYFDataFileClick);
}

void TFRETWindow::CreateToolBars()
{
    // Five buttons with the captions BB, B, Stop, F and FF. BB and FF run the playback loops.
    TeToolBar1 = new ToolStrip(this);
    TeToolBar1->setObjectName(QStringLiteral("TeToolBar1"));
    OpenDataFileButton = speedButton(QStringLiteral("BB"), "OpenDataFileButton", true, TeToolBar1);
    TeSpeedButton2 = speedButton(QStringLiteral("B"), "TeSpeedButton2", true, TeToolBar1);
    newWorkspaceButton = speedButton(QStringLiteral("Stop"), "newWorkspaceButton", true, TeToolBar1);
    TeSpeedButton1 = speedButton(QStringLiteral("F"), "TeSpeedButton1", false, TeToolBar1);
    TeSpeedButton3 = speedButton(QStringLiteral("FF"), "TeSpeedButton3", true, TeToolBar1);
    for (QToolButton *b : {OpenDataFileButton, TeSpeedButton2, newWorkspaceButton, TeSpeedButton1,
                           TeSpeedButton3})
        TeToolBar1->addWidget(b);
    // Only a press that leaves BB down starts reverse playback. A click that releases it starts
    // nothing, and the running loop sees the button up.
    connect(OpenDataFileButton, &QToolButton::clicked, this, [this](bool down) {
        if (down)
            FastReverseClick();
    });
    // "B" and "Stop" stay down until clicked again. "B" shares its group with
    // "FF": pressing it releases "FF"; every click steps.
    connect(TeSpeedButton2, &QToolButton::clicked, this, [this](bool down) {
        if (down)
            TeSpeedButton3->setChecked(false);
        PrevFrameClick();
    });
    // Stop releases both loop buttons, which ends whichever loop runs.
    connect(newWorkspaceButton, &QToolButton::clicked, this, &TFRETWindow::StopClick);
    connect(TeSpeedButton1, &QToolButton::clicked, this, &TFRETWindow::NextFrameClick);
    // A click that releases FF only lets the forward loop notice the button is up.
    connect(TeSpeedButton3, &QToolButton::clicked, this, [this](bool down) {
        if (!down)
            return;
        TeSpeedButton2->setChecked(false);
        FastForwardClick();
    });

    TeToolBar2 = new ToolStrip(this);
    TeToolBar2->setObjectName(QStringLiteral("TeToolBar2"));
    TeTrackBar1 = new QSlider(Qt::Horizontal, TeToolBar2);
    TeTrackBar1->setObjectName(QStringLiteral("TeTrackBar1"));
    // Empty range until AssignViewer sets it to 0..FrameCount-1.
    TeTrackBar1->setRange(0, 0);
    SetJumpByClick(TeTrackBar1);
    TeToolBar2->addWidget(TeTrackBar1);
    // SetCurrentFrameIndex moves the slider under a signal blocker, so this connection does not
    // call itself back.
    connect(TeTrackBar1, &QSlider::valueChanged, this,
            [this](int position) { SetCurrentFrameIndex(position); });
}

void TFRETWindow::CreatePages()
{
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));

    auto *display = new QWidget;
    auto *column = new QVBoxLayout(display);
    column->setContentsMargins(4, 4, 4, 4);
    const auto group = [&](const QString &title) {
        auto *box = new QGroupBox(title, display);
        auto *form = new QFormLayout(box);
        form->setContentsMargins(6, 4, 6, 4);
        column->addWidget(box);
        return form;
    };
    QFormLayout *channels = group(QStringLiteral(" Channels "));
    TeComboBox1 = new QComboBox;
    TeComboBox1->setObjectName(QStringLiteral("TeComboBox1"));
    TeComboBox2 = new QComboBox;
    TeComboBox2->setObjectName(QStringLiteral("TeComboBox2"));
    TeSpinEdit3 = new QSpinBox;
    TeSpinEdit3->setObjectName(QStringLiteral("TeSpinEdit3"));
    // Threshold t handed to the ratio computation, from 1 to 50, 10 by default.
    TeSpinEdit3->setRange(1, 50);
    TeSpinEdit3->setValue(10);
    channels->addRow(QStringLiteral("Donor channel"), TeComboBox1);
    channels->addRow(QStringLiteral("Acceptor channel"), TeComboBox2);
    channels->addRow(QStringLiteral("Min Pixel value for FRET"), TeSpinEdit3);

    QFormLayout *filtering = group(QStringLiteral(" Filtering "));
    TeComboBox4 = new QComboBox;
    TeComboBox4->setObjectName(QStringLiteral("TeComboBox4"));
    // The list index is turned back into a mask size with the same MaskSize call in ComputeRatio,
    // so entry and filter always match. Index 1 is the default.
    for (int i = 0; i < 14; ++i)
        TeComboBox4->addItem(QStringLiteral("%1 x %1").arg(FRETRatio::MaskSize(i)));
    TeComboBox4->setCurrentIndex(1);
    filtering->addRow(QStringLiteral("Median Filter Size"), TeComboBox4);

    QFormLayout *scale = group(QStringLiteral(" Color Scale "));
    // Builds one text field with up and down arrow buttons. The three pointers are handed back
    // through the reference parameters.
    const auto scaleRow = [&](const QString &caption, const char *name, const QString &text,
                              QLineEdit *&edit, QToolButton *&up, QToolButton *&down) {
        auto *row = new QWidget;
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(1);
        edit = new QLineEdit(text);
        edit->setObjectName(QLatin1String(name));
        up = new QToolButton;
        up->setArrowType(Qt::UpArrow);
        down = new QToolButton;
        down->setArrowType(Qt::DownArrow);
        h->addWidget(edit);
        h->addWidget(up);
        h->addWidget(down);
        scale->addRow(caption, row);
    };
    scaleRow(QStringLiteral("Min FRET Value"), "TeSEdit3", QStringLiteral("1.0"), TeSEdit3,
             TeSpinButton3Up, TeSpinButton3Down);
    scaleRow(QStringLiteral("Max FRET Value"), "TeSEdit4", QStringLiteral("2.0"), TeSEdit4,
             TeSpinButton4Up, TeSpinButton4Down);

    QFormLayout *scheme = group(QStringLiteral(" Color Scheme "));
    colorSchemeComboBox = new QComboBox;
    colorSchemeComboBox->setObjectName(QStringLiteral("colorSchemeComboBox"));
    colorSchemeComboBox->setItemDelegate(new ColorSchemeDelegate(colorSchemeComboBox));
    FillComboBoxWithColors(colorSchemeComboBox);
    // The combo index is the TColorScheme value. colorSchemeComboBoxClick casts the index back.
    colorSchemeComboBox->setCurrentIndex(int(lookupTable.LUTType()));
    ButtonColor3 = new QPushButton(QStringLiteral("Below Min FRET Value"));
    ButtonColor3->setObjectName(QStringLiteral("ButtonColor3"));
    ButtonColor4 = new QPushButton(QStringLiteral("Above Max FRET Value"));
    ButtonColor4->setObjectName(QStringLiteral("ButtonColor4"));
    SetButtonColor(ButtonColor3, lookupTable.MinPixelColor());
    SetButtonColor(ButtonColor4, lookupTable.MaxPixelColor());
    scheme->addRow(colorSchemeComboBox);
    scheme->addRow(ButtonColor3);
    scheme->addRow(ButtonColor4);
    column->addStretch(1);
    PageControl->addTab(new PageScroller(display), QStringLiteral("Display"));

    auto *background = new QWidget;
    auto *bform = new QFormLayout(background);
    TeCheckBox2 = new QCheckBox(QStringLiteral("Show background"));
    TeCheckBox2->setObjectName(QStringLiteral("TeCheckBox2"));
    TeComboBox3 = new QComboBox;
    TeComboBox3->setObjectName(QStringLiteral("TeComboBox3"));
    TeSpinEdit1 = new QSpinBox;
    TeSpinEdit1->setObjectName(QStringLiteral("TeSpinEdit1"));
    TeSpinEdit2 = new QSpinBox;
    TeSpinEdit2->setObjectName(QStringLiteral("TeSpinEdit2"));
    // A range of 1..1 until AssignViewer widens both to the document's frame count.
    for (QSpinBox *s : {TeSpinEdit1, TeSpinEdit2}) {
        s->setRange(1, 1);
        s->setValue(1);
    }
    bform->addRow(TeCheckBox2);
    bform->addRow(QStringLiteral("From Channel"), TeComboBox3);
    bform->addRow(QStringLiteral("From Frame"), TeSpinEdit1);
    bform->addRow(QStringLiteral("To Frame"), TeSpinEdit2);
    PageControl->addTab(new PageScroller(background), QStringLiteral("Background"));

    // Redraw triggers.
    for (QComboBox *box : {TeComboBox1, TeComboBox2})
        connect(box, &QComboBox::currentIndexChanged, this, [this] {
            if (!fbAssigningChannel)
                Redraw();
        });
    // No flag test here: Redraw returns without a viewer, and ComputeRatio refuses while
    // assigning.
    connect(TeSpinEdit3, &QSpinBox::valueChanged, this, [this] { Redraw(); });
    connect(TeComboBox4, &QComboBox::currentIndexChanged, this, [this] { Redraw(); });
    connect(TeComboBox3, &QComboBox::currentIndexChanged, this, [this] {
        if (!fbAssigningChannel)
            BackgroundChanged();
    });
    for (QSpinBox *s : {TeSpinEdit1, TeSpinEdit2})
        connect(s, &QSpinBox::valueChanged, this, [this] {
            if (!fbAssigningChannel)
                BackgroundChanged();
        });
    connect(TeCheckBox2, &QCheckBox::toggled, this, [this] {
        if (!fbAssigningChannel)
            BackgroundChanged();
    });
    // Typing feeds the min and max setters. The arrow buttons rewrite the text by 0.1, which
    // reaches the setters through this same signal.
    connect(TeSEdit3, &QLineEdit::textChanged, this, [this] { ScaleTextChanged(TeSEdit3); });
    connect(TeSEdit4, &QLineEdit::textChanged, this, [this] { ScaleTextChanged(TeSEdit4); });
    connect(TeSpinButton3Up, &QToolButton::clicked, this, [this] { SpinScale(TeSEdit3, 0.1); });
    connect(TeSpinButton3Down, &QToolButton::clicked, this, [this] { SpinScale(TeSEdit3, -0.1); });
    connect(TeSpinButton4Up, &QToolButton::clicked, this, [this] { SpinScale(TeSEdit4, 0.1); });
    connect(TeSpinButton4Down, &QToolButton::clicked, this, [this] { SpinScale(TeSEdit4, -0.1); });
    connect(ButtonColor3, &QPushButton::clicked, this, [this] { ColorButtonClick(ButtonColor3); });
    connect(ButtonColor4, &QPushButton::clicked, this, [this] { ColorButtonClick(ButtonColor4); });
    // activated fires only on a user's choice, so colorSchemeComboBoxChange can set the index
    // without rebuilding the table.
    connect(colorSchemeComboBox, &QComboBox::activated, this,
            &TFRETWindow::colorSchemeComboBoxClick);

    // The colour bar draws nothing itself: its paint events are taken in eventFilter.
    PaintBox1 = new QWidget(this);
    PaintBox1->setObjectName(QStringLiteral("PaintBox1"));
    PaintBox1->installEventFilter(this);
}

void TFRETWindow::CreateBottomPanel()
{
    BottomPanel = new QWidget(this);
    BottomPanel->setObjectName(QStringLiteral("BottomPanel"));
    BottomPanel->setAutoFillBackground(true);
    QPalette palette = BottomPanel->palette();
    palette.setColor(QPalette::Window, QColor(0x40, 0x40, 0x40));
    palette.setColor(QPalette::WindowText, Qt::white);
    BottomPanel->setPalette(palette);
    QFont font(QStringLiteral("Segoe UI"));
    font.setPixelSize(13);
    BottomPanel->setFont(font);
    auto *row = new QHBoxLayout(BottomPanel);
    row->setContentsMargins(8, 2, 8, 2);
    row->setSpacing(24);
    const auto label = [&](const QString &text, const char *name) {
        auto *l = new QLabel(text, BottomPanel);
        l->setObjectName(QLatin1String(name));
        row->addWidget(l);
        return l;
    };
    Label1 = label(QStringLiteral("Frame 1/0"), "Label1");
    StatusLabel1 = label(QStringLiteral("Zoom: 1x"), "StatusLabel1");
    Label3 = label(QStringLiteral("Min FRET: 1.0"), "Label3");
    // The scale's maximum starts at 2.0; the label says so from the start.
    Label5 = label(QStringLiteral("Max FRET: 2.0"), "Label5");
    row->addStretch(1);
    // Watched for LayoutRequest, so longer status texts raise the least window size.
    BottomPanel->installEventFilter(this);
}

// ---------------------------------------------------------------- binding

TViewer *TFRETWindow::Viewer() const
{
    // A viewer that is closing counts as none. Every accessor below goes through this test.
    return (viewer && !viewer->Closing()) ? viewer.data() : nullptr;
}

TJovFile *TFRETWindow::Document() const
{
    const TViewer *v = Viewer();
    return v ? v->mpFile : nullptr;
}

int TFRETWindow::FrameCount() const
{
    const TJovFile *doc = Document();
    return doc ? doc->FrameCount() : 0;
}

bool TFRETWindow::CanRun() const
{
    // Playback loops and movie writing go on only while this holds.
    return Viewer() && isVisible();
}

std::unique_ptr<ModalHold> TFRETWindow::HoldForModal()
{
    // The window shows its viewer's document: the viewer, and with it the
    // document, are held as the viewer's own waits hold them; the wait is
    // over when the window is bound to another viewer or to none.
    class Hold final : public ModalHold
    {
    public:
        explicit Hold(const TFRETWindow &window)
            : m_window(window), m_viewer(window.Viewer()), m_viewerScope(m_viewer)
        {
        }
        bool Closing() const override
        {
            // Ends when the window is bound elsewhere or the held viewer's scope closes.
            return m_window.Viewer() != m_viewer || m_viewerScope.closed();
        }

    private:
        const TFRETWindow &m_window;
        TViewer *m_viewer;
        ModalScope m_viewerScope;
    };
    return std::make_unique<Hold>(*this);
}

void TFRETWindow::ViewerClosed(const TViewer *aViewer)
{
    // Only the bound viewer's closing unbinds. Other viewers are ignored.
    if (viewer == aViewer)
        viewer = nullptr;
}

void TFRETWindow::AssignViewer(TViewer *aViewer)
{
    // A null viewer, or one without a document, leaves the previous binding as it was.
    if (!aViewer || !aViewer->mpFile)
        return;
    // Set before any control changes, so the combo, spin and check signals fired below stay
    // without effect until it is cleared.
    fbAssigningChannel = true;
    viewer = aViewer;
    TJovFile &doc = *aViewer->mpFile;
    // One entry per pixel, with negative sizes taken as 0. A 512 x 512 frame gives 262144 zeroed
    // entries in each buffer.
    const std::size_t n = std::size_t(std::max(0, doc.FrameWidth())) *
                          std::size_t(std::max(0, doc.FrameHeight()));
    ratioData.assign(n, 0.0);
    filteredDonorData.assign(n, 0);
    filteredAcceptorData.assign(n, 0);
    backgroundData.assign(n, 0);
    setWindowTitle(QStringLiteral("FRET Window - Viewer ") + QString::number(aViewer->viewerNumber) +
                   QStringLiteral(" - ") + QFileInfo(doc.Filename()).fileName());
    // Background display starts off for each new viewer. Its toggled signal is ignored under the
    // flag.
    TeCheckBox2->setChecked(false);
    for (QComboBox *box : {TeComboBox1, TeComboBox2, TeComboBox3})
        FillChannelList(box, doc);
    // The donor and background lists start at the first channel. An empty list gets -1.
    TeComboBox1->setCurrentIndex(TeComboBox1->count() > 0 ? 0 : -1);
    TeComboBox3->setCurrentIndex(TeComboBox3->count() > 0 ? 0 : -1);
    // A one-channel document has no second entry: no ratio then.
    TeComboBox2->setCurrentIndex(TeComboBox2->count() > 1 ? 1 : -1);
    // At least 1, so the spin ranges stay valid for a document without frames.
    const int frames = std::max(doc.FrameCount(), 1);
    TeSpinEdit1->setRange(1, frames);
    TeSpinEdit2->setRange(1, frames);
    fbAssigningChannel = false;
    // Zoom, scheme and below-min colour are reset. The above-max colour keeps its last choice.
    fZoom = 1.0;
    lookupTable.SetLUTType(CS_FALSECOLORS_RED);
    lookupTable.SetMinPixelColor(0x000000);
    lookupTable.SetLookupTableColors();
    // Brings the combo box and swatches into line with the reset table.
    colorSchemeComboBoxChange();
    // The picture matches the frame size, at least 1x1.
    offscreenBitmap = QImage(std::max(1, doc.FrameWidth()), std::max(1, doc.FrameHeight()),
                             QImage::Format_RGB888);
    offscreenBitmap.fill(Qt::black);
    LayoutDisplay();
    {
        // Blocked, so setting range and value does not redraw before the index below is set.
        const QSignalBlocker quiet(TeTrackBar1);
        TeTrackBar1->setRange(0, std::max(0, doc.FrameCount() - 1));
        TeTrackBar1->setValue(0);
    }
    // The slider spans the second tool bar less 10 pixels, at least 10.
    TeTrackBar1->setFixedWidth(std::max(10, TeToolBar2->width() - 10));
    fCurrentFrameIndex = 0;
    Label1->setText(QStringLiteral("Frame %1/%2").arg(1).arg(doc.FrameCount()));
    Redraw();
}

// ---------------------------------------------------------------- properties

void TFRETWindow::SetCurrentFrameIndex(int v)
{
    // Indices outside 0..FrameCount-1 are ignored. This is how Next and Prev stop at the ends: at
    // frame 0, Prev asks for -1.
    if (!Viewer() || v < 0 || v >= FrameCount())
        return;
    fCurrentFrameIndex = v;
    {
        const QSignalBlocker quiet(TeTrackBar1);
        TeTrackBar1->setValue(v);
    }
    // Shown one-based: index 4 of 10 frames reads "Frame 5/10".
    Label1->setText(QStringLiteral("Frame %1/%2").arg(v + 1).arg(FrameCount()));
    Redraw();
}

void TFRETWindow::SetMinFRETValue(double x)
{
    // Only 0 < x < ScaleLimit is taken, and NaN fails both tests. Whether min stays below max is
    // left to ratioScaleValid in ComputeRatio.
    if (!(x > 0.0 && x < FRETRatio::ScaleLimit))
        return;
    fminFRETValue = x;
    Label3->setText(QStringLiteral("Min FRET: ") + formatGeneral(x));
    Redraw();
}

void TFRETWindow::SetMaxFRETValue(double x)
{
    if (!(x > 0.0 && x < FRETRatio::ScaleLimit))
        return;
    fmaxFRETValue = x;
    Label5->setText(QStringLiteral("Max FRET: ") + formatGeneral(x));
    Redraw();
}

void TFRETWindow::ScaleTextChanged(QLineEdit *edit)
{
    // Ignored while a viewer is assigned. Text that does not parse leaves the value as it was.
    if (fbAssigningChannel)
        return;
    const std::optional<double> v = tryStrToFloat(edit->text());
    if (!v)
        return;
    if (edit == TeSEdit3)
        SetMinFRETValue(*v);
    else
        SetMaxFRETValue(*v);
}

// "1.0" stepped up becomes 1.1, written back with formatGeneral and taken through textChanged. A
// step that would leave the range is dropped.
void TFRETWindow::SpinScale(QLineEdit *edit, double delta)
{
    const std::optional<double> v = tryStrToFloat(edit->text());
    if (!v)
        return;
    const double next = *v + delta;
    if (next > 0.0 && next < FRETRatio::ScaleLimit)
        edit->setText(formatGeneral(next));
}

// ---------------------------------------------------------------- colours

void TFRETWindow::SetButtonColor(QPushButton *button, TColor color)
{
    // The colour is kept on the button, so ColorButtonClick opens the dialog at the current
    // choice.
    button->setProperty("symbolColor", uint(color));
    QPixmap swatch(12, 12);
    swatch.fill(toQColor(color));
    button->setIcon(QIcon(swatch));
}

void TFRETWindow::ColorButtonClick(QPushButton *button)
{
    TColor color = TColor(button->property("symbolColor").toUInt());
    // A cancelled dialog keeps the colour.
    if (!PromptService::colorDialog(color, this))
        return;
    SetButtonColor(button, color);
    // Any button but ButtonColor3 sets the above-max colour.
    if (button == ButtonColor3)
        lookupTable.SetMinPixelColor(color);
    else
        lookupTable.SetMaxPixelColor(color);
    // The table is rebuilt before both the colour bar and the picture are repainted with it.
    lookupTable.SetLookupTableColors();
    PaintBox1->update();
    Redraw();
}

void TFRETWindow::colorSchemeComboBoxClick(int index)
{
    // -1 comes when nothing is selected, and changes nothing.
    if (index < 0)
        return;
    lookupTable.SetLUTType(TColorScheme(index));
    lookupTable.SetLookupTableColors();
    PaintBox1->update();
    Redraw();
}

void TFRETWindow::colorSchemeComboBoxChange()
{
    // Pulls the scheme and both swatches from lookupTable after it was changed elsewhere.
    colorSchemeComboBox->setCurrentIndex(int(lookupTable.LUTType()));
    SetButtonColor(ButtonColor3, lookupTable.MinPixelColor());
    SetButtonColor(ButtonColor4, lookupTable.MaxPixelColor());
    PaintBox1->update();
}

void TFRETWindow::PaintColorBar()
{
    // Runs only from eventFilter while PaintBox1 handles its paint event, where painting on it is
    // allowed.
    QPainter painter(PaintBox1);
    const int w = PaintBox1->width(), h = PaintBox1->height();
    painter.fillRect(0, 0, w, h, Qt::black);
    // A one-pixel black border is left. Each inner row r from 1 to h-2 takes the colour of
    // FRETRatio::ColorBarCode(r, h, h).
    for (int r = 1; r <= h - 2; ++r) {
        const int code = FRETRatio::ColorBarCode(r, h, h);
        painter.setPen(toQColor(lookupTable.GetPixelColor(std::int16_t(code))));
        painter.drawLine(1, r, w - 2, r);
    }
}

// ---------------------------------------------------------------- ratio and drawing

const std::int16_t *TFRETWindow::Samples(int f, int c, std::vector<std::int16_t> &scratch) const
{
    // Dereferenced without a test: ComputeRatio and AverageBackground call this only with a
    // document bound.
    TJovFile *doc = Document();
    const std::size_t n = std::size_t(std::max(0, doc->FrameWidth())) *
                          std::size_t(std::max(0, doc->FrameHeight()));
    const TImagingFrame *frame = doc->ChannelFrame(f, c);
    if (!frame)
        return nullptr;
    // A full-length frame is read in place. The returned pointer then lives as long as the frame.
    if (frame->data.size() >= n)
        return frame->data.data();
    // A frame shorter than the document's size (a region scan) reads 0 beyond its samples.
    scratch.assign(n, 0);
    // The scratch copy is valid only until the next call with the same scratch buffer.
    std::copy(frame->data.begin(), frame->data.end(), scratch.begin());
    return scratch.data();
}

bool TFRETWindow::ComputeRatio(int f)
{
    TViewer *v = Viewer();
    // Refused without a live viewer, while assigning, with a channel unselected, with the same
    // channel twice, or with a bad scale. ratioData then keeps its previous contents.
    if (!v || fbAssigningChannel || TeComboBox1->currentIndex() < 0 ||
        TeComboBox2->currentIndex() < 0 ||
        TeComboBox1->currentIndex() == TeComboBox2->currentIndex() ||
        !ratioScaleValid(fminFRETValue, fmaxFRETValue))
        return false;
    TJovFile &doc = *v->mpFile;
    const int W = doc.FrameWidth(), H = doc.FrameHeight();
    const std::size_t n = std::size_t(std::max(0, W)) * std::size_t(std::max(0, H));
    const int t = TeSpinEdit3->value();
    // d and a are channel numbers from the items' data, not list positions.
    const int d = TeComboBox1->currentData().toInt();
    const int a = TeComboBox2->currentData().toInt();
    // Finds the list index of the channel's background ROI and turns its average over frame f into
    // a level. Without such an ROI, or if it is not in the list, the level is 0.
    const auto backgroundOf = [&](int ch) {
        const TSimpleROI *roi = v->ROIList.GetBackgroundROI(ch);
        if (!roi)
            return 0;
        for (int i = 0; i < v->ROIList.Count(); ++i)
            if (v->ROIList.GetROIs(i) == roi)
                return FRETRatio::BackgroundLevel(doc.GetROIAverageValue(v->ROIList, i, f));
        return 0;
    };
    const int bD = backgroundOf(d), bA = backgroundOf(a);
    // A list without a selection (-1) is taken as entry 0.
    const int mask = FRETRatio::MaskSize(std::max(0, TeComboBox4->currentIndex()));
    std::vector<std::int16_t> scratch;
    const std::int16_t *donor = Samples(f, d, scratch);
    if (!donor)
        return false;
    // The donor is filtered before the acceptor is fetched, because both may come back in the same
    // scratch buffer.
    FRETRatio::MedianFiltered(donor, W, H, mask, filteredDonorData);
    const std::int16_t *acceptor = Samples(f, a, scratch);
    if (!acceptor)
        return false;
    FRETRatio::MedianFiltered(acceptor, W, H, mask, filteredAcceptorData);
    // Both filtered channels, their background levels and threshold t give one ratio per pixel.
    FRETRatio::ComputeRatio(filteredDonorData.data(), filteredAcceptorData.data(), n, bD, bA, t,
                            ratioData);
    return true;
}

void TFRETWindow::RenderRatio(int f, QImage &image)
{
    // The result is not tested: a frame whose ratio cannot be computed shows ratioData as it
    // stands.
    ComputeRatio(f);
    TViewer *v = Viewer();
    if (!v)
        return;
    const TJovFile &doc = *v->mpFile;
    const int W = std::max(1, doc.FrameWidth()), H = std::max(1, doc.FrameHeight());
    // The image is allocated only when size or format differ from the frame.
    if (image.width() != W || image.height() != H || image.format() != QImage::Format_RGB888)
        image = QImage(W, H, QImage::Format_RGB888);
    const std::size_t n = std::size_t(W) * std::size_t(H);
    // A ratio buffer sized for another frame size is not drawn.
    if (ratioData.size() != n)
        return;
    const int g = TeComboBox3->currentData().toInt();
    // The background appears only when checked, with a channel chosen, and with an average of the
    // right size.
    const bool showBackground =
        TeCheckBox2->isChecked() && TeComboBox3->currentIndex() >= 0 && backgroundData.size() == n;
    // Rows without padding take the pixels directly.
    const bool direct = image.bytesPerLine() == qsizetype(W) * 3;
    if (!direct)
        m_rgb.resize(n * 3);
    FRETRatio::RenderRGB(ratioData, fminFRETValue, fmaxFRETValue, lookupTable,
                         showBackground ? backgroundData.data() : nullptr,
                         showBackground ? v->LUTs[std::size_t(g)].get() : nullptr,
                         direct ? image.bits() : m_rgb.data());
    // Each tightly packed W*3-byte row is copied into its padded scan line.
    if (!direct)
        for (int y = 0; y < H; ++y)
            std::copy_n(m_rgb.data() + std::size_t(y) * W * 3, std::size_t(W) * 3,
                        image.scanLine(y));
}

void TFRETWindow::Redraw()
{
    if (!Viewer())
        return;
    // Renders at frame size. Zoom is applied only when paintEvent draws into displayArea, and only
    // that area is repainted.
    RenderRatio(fCurrentFrameIndex, offscreenBitmap);
    update(displayArea);
}

void TFRETWindow::AverageBackground()
{
    TJovFile *doc = Document();
    if (!doc || TeComboBox3->currentIndex() < 0)
        return;
    // The background channel number from the item data.
    const int g = TeComboBox3->currentData().toInt();
    const std::size_t n = std::size_t(std::max(0, doc->FrameWidth())) *
                          std::size_t(std::max(0, doc->FrameHeight()));
    std::vector<std::int16_t> scratch;
    // The From and To spin values are passed as they stand, with each frame's samples fetched
    // through Samples.
    FRETRatio::AverageBackground(
        TeSpinEdit1->value(), TeSpinEdit2->value(), n,
        [&](int f) { return Samples(f, g, scratch); }, backgroundData);
}

void TFRETWindow::BackgroundChanged()
{
    // Nothing is averaged while background display is off.
    if (!TeCheckBox2->isChecked())
        return;
    AverageBackground();
    Redraw();
}

// ---------------------------------------------------------------- layout and painting

void TFRETWindow::LayoutDisplay()
{
    const TJovFile *doc = Document();
    const int fw = doc ? doc->FrameWidth() : 0, fh = doc ? doc->FrameHeight() : 0;
    const int top = PagesTop();
    // A 300 x 200 frame at zoom 2 gives a 600 x 400 area at (260, top).
    const int dw = int(std::lround(fZoom * fw)), dh = int(std::lround(fZoom * fh));
    displayArea = QRect(PageWidth, top, dw, dh);
    // For that area the wanted width is 260 + max(600, 256) + 50 = 910, and the wanted height is
    // top + max(400, 420) + the panel's height.
    QSize wanted(PageWidth + std::max(dw, MinDisplayWidth) + ColorBarWidth,
                 top + std::max(dh, MinDisplayHeight) + BottomPanel->sizeHint().height());
    // Opening, it keeps its design size for a small frame.
    if (!isVisible())
        wanted = wanted.expandedTo(DesignSize);
    // Never larger than the free area below the main window.
    FitInPlacementArea(this, wanted);
    // The zoom status is kept in step with each layout.
    StatusLabel1->setText(QStringLiteral("Zoom: ") + formatGeneral(fZoom) + QStringLiteral("x"));
    update();
}

void TFRETWindow::SetLeastSize()
{
    // Every control whole: the pages beside the colour bar with room for the
    // picture between them, the bottom panel's labels, the tool bars' buttons
    // in one row each.
    const int w =
        std::max({PageWidth + ColorBarWidth + MinDisplayWidth / 4,
                  BottomPanel->minimumSizeHint().width(), TeToolBar1->sizeHint().width()});
    // The pages scroll on a low screen; they keep a few rows in view.
    const int h = MenuBar->sizeHint().height() + TeToolBar1->heightForWidth(w) +
                  TeToolBar2->heightForWidth(w) +
                  std::max(PageControl->minimumSizeHint().height(), 160) +
                  BottomPanel->sizeHint().height();
    // Also re-run from showEvent and for each layout request of the bottom panel.
    setMinimumSize(w, h);
}

int TFRETWindow::PagesTop() const
{
    // The tool strips' heights depend on the window width, since their buttons may wrap into more
    // rows.
    return MenuBar->sizeHint().height() + TeToolBar1->heightForWidth(width()) +
           TeToolBar2->heightForWidth(width());
}

void TFRETWindow::PlaceControls()
{
    // Places controls by hand from top to bottom: the menu, both tool strips, then the pages on
    // the left and the colour bar on the right between them and the bottom panel.
    const int w = width(), h = height();
    int y = 0;
    MenuBar->setGeometry(0, y, w, MenuBar->sizeHint().height());
    y += MenuBar->height();
    for (ToolStrip *bar : {TeToolBar1, TeToolBar2}) {
        bar->setGeometry(0, y, w, bar->heightForWidth(w));
        y += bar->height();
    }
    const int bottom = BottomPanel->sizeHint().height();
    BottomPanel->setGeometry(0, h - bottom, w, bottom);
    // Heights are clamped at 0 for a window shorter than its bars.
    PageControl->setGeometry(0, y, PageWidth, std::max(0, h - bottom - y));
    PaintBox1->setGeometry(w - ColorBarWidth, y, ColorBarWidth, std::max(0, h - bottom - y));
    // Only the position moves. The size follows zoom and comes from LayoutDisplay.
    displayArea.moveTo(PageWidth, y);
    TeTrackBar1->setFixedWidth(std::max(10, TeToolBar2->width() - 10));
}

void TFRETWindow::resizeEvent(QResizeEvent *)
{
    PlaceControls();
    update();
}

void TFRETWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // drawImage with a target rectangle scales the frame-size picture to the zoomed area. An empty
    // area, as without a document, draws nothing.
    painter.fillRect(rect(), palette().color(QPalette::Button));
    if (Viewer() && !offscreenBitmap.isNull() && displayArea.isValid())
        painter.drawImage(displayArea, offscreenBitmap);
}

bool TFRETWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Consumes PaintBox1's paint events, so the widget paints nothing of its own.
    if (watched == PaintBox1 && event->type() == QEvent::Paint) {
        PaintColorBar();
        return true;
    }
    // A status text grown longer (more frames, a value of more digits, the
    // font as shown) widens the least size, so the fields stay whole.
    if (watched == BottomPanel && event->type() == QEvent::LayoutRequest)
        SetLeastSize();
    return QWidget::eventFilter(watched, event);
}

void TFRETWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    SetLeastSize();
    // Shown where the window manager put it, it is moved back inside the
    // free area once its frame is known.
    FitInPlacementArea(this, size());
}

void TFRETWindow::closeEvent(QCloseEvent *event)
{
    // The playback loops end at their next test.
    OpenDataFileButton->setChecked(false);
    TeSpeedButton3->setChecked(false);
    event->accept();
}

// ---------------------------------------------------------------- frames and playback

void TFRETWindow::NextFrameClick()
{
    SetCurrentFrameIndex(fCurrentFrameIndex + 1);
}

void TFRETWindow::PrevFrameClick()
{
    SetCurrentFrameIndex(fCurrentFrameIndex - 1);
}

void TFRETWindow::FirstFrameClick()
{
    SetCurrentFrameIndex(0);
}

void TFRETWindow::LastFrameClick()
{
    // Without frames this asks for -1, which is ignored.
    SetCurrentFrameIndex(FrameCount() - 1);
}

void TFRETWindow::GoToFrameClick()
{
    if (!Viewer())
        return;
    // The prompt starts at the current frame, one-based.
    QString text = QString::number(fCurrentFrameIndex + 1);
    if (!PromptService::inputQuery(QStringLiteral("Go to Frame"), QStringLiteral("Enter frame number"),
                                   text, this))
        return;
    // Entered numbers are one-based: "7" goes to index 6. Text that is not a number, or a frame
    // out of range, changes nothing.
    if (const std::optional<int> n = parseInt(text))
        SetCurrentFrameIndex(*n - 1);
}

void TFRETWindow::DelayClick()
{
    // frameDelay is the pause RunLoop hands to each playback step.
    AskFrameDelay(frameDelay, this);
}

void TFRETWindow::RunLoop(QToolButton *button, int step)
{
    TViewer *v = Viewer();
    // Without a viewer the pressed button pops back up at once.
    if (!v) {
        button->setChecked(false);
        return;
    }
    // The viewer and its document stay alive until the loop returns; the loop
    // ends when the button is released, the viewer goes or the window closes.
    QPointer<TFRETWindow> self(this);
    v->WithLoopScope([&] {
        PlayWhileDown(
            button, frameDelay, [&] { return self && CanRun(); },
            [&] {
                // The next index, or -1 once a step would pass the first or last frame.
                const int next = fCurrentFrameIndex + step;
                return next >= 0 && next < FrameCount() ? next : -1;
            },
            [&](int frame) {
                SetCurrentFrameIndex(frame);
                return true;
            });
    });
    // Released only if the window still exists.
    if (self)
        button->setChecked(false);
}

void TFRETWindow::FastForwardClick()
{
    // Releases the other loop button first, so at most one loop button is down.
    OpenDataFileButton->setChecked(false);
    RunLoop(TeSpeedButton3, 1);
}

void TFRETWindow::FastReverseClick()
{
    TeSpeedButton3->setChecked(false);
    RunLoop(OpenDataFileButton, -1);
}

void TFRETWindow::StopClick()
{
    OpenDataFileButton->setChecked(false);
    TeSpeedButton3->setChecked(false);
}

void TFRETWindow::IncreaseZoom()
{
    if (fZoom >= ZoomMax)
        return;
    // Doubling from 2 reaches the bound 4, after which the test above refuses.
    fZoom *= 2;
    LayoutDisplay();
}

void TFRETWindow::DecreaseZoom()
{
    if (fZoom <= ZoomMin)
        return;
    fZoom /= 2;
    LayoutDisplay();
}

// ---------------------------------------------------------------- FRET commands

void TFRETWindow::FRETStatsClick()
{
    if (!Viewer())
        return;
    // Reports statistics of ratioData as last computed, which is the current frame after each
    // redraw.
    PromptService::messageDlg(FRETRatio::StatsText(FRETRatio::Stats(ratioData)), mtInformation,
                              {mbOK}, this);
}

void TFRETWindow::SaveScreenAsBitmapClick()
{
    TJovFile *doc = Document();
    if (!doc)
        return;
    // Proposes the document's name with a .BMP extension. WithDefaultExtension adds BMP to a name
    // chosen without one.
    QString fileName = WithExtension(doc->Filename(), QStringLiteral(".BMP"));
    if (!PromptService::saveFileDialog(QStringLiteral("Save Screen as Bitmap"), fileName,
                                       QStringLiteral("Bitmap Files (*.BMP);;All Files (*.*)"),
                                       fileName, this))
        return;
    QString error;
    // Saves the frame-size picture, not the zoomed one.
    if (!SaveBitmapFile(offscreenBitmap, WithDefaultExtension(fileName, QStringLiteral("BMP")), &error))
        PromptService::showException(error, this);
}

void TFRETWindow::PasteToNotebookClick()
{
    if (!Viewer())
        return;
    // With no notebook available, nothing is sent.
    if (ILabNotebook *notebook = LabNotebook())
        notebook->SendBitmapToBlog(offscreenBitmap);
}

void TFRETWindow::MakeAVIMovieClick()
{
    TJovFile *doc = Document();
    if (!doc)
        return;
    // The dialog is prepared from the document's frames. Its frame numbers are one-based, and the
    // call below takes one from each.
    TAVIOptDlg *dlg = AVIOptDlg();
    dlg->InitFRET(*doc);
    // The window may show another document or none once a dialog returns.
    if (execGuarded(this, *dlg) != QDialog::Accepted || !(doc = Document()))
        return;
    const std::optional<QString> fileName =
        AskMovieFileName(doc->Filename(), QStringLiteral("Save as AVI"),
                         QStringLiteral("AVI Files (*.AVI);;All Files (*.*)"), this);
    // Checked again, because the window may be rebound while the file dialog is open.
    if (!fileName || !Document())
        return;
    WriteAVI(*fileName, dlg->SpinEdit1->value() - 1, dlg->SpinEdit2->value() - 1,
             dlg->SpinEdit3->value());
}

void TFRETWindow::WriteAVI(const QString &fileName, int from, int to, int rate)
{
    TViewer *v = Viewer();
    TJovFile *doc = Document();
    // A progress run that cannot start ends the command without a message.
    TProgressRun run(doc, this);
    if (!run)
        return;
    int written = 0;
    const QString error = WriteMovieUnderProgress(
        run, from, to,
        [&] {
            AVIMovieFormat format;
            format.width = doc->FrameWidth();
            format.height = doc->FrameHeight();
            format.rate = std::uint32_t(std::max(rate, 0));
            format.streamName = u"QEL FRET video stream";
            format.openError = QStringLiteral("Error in creating AVI file");
            // Bottom-up rows, matching the order in which FrameSource copies them.
            format.bottomUp = true;
            FrameSource source(*this);
            WriteAVIMovie(fileName, format, from, to, source);
            // The count tells how far the writer got before a stop.
            written = source.Count();
        },
        [v](const std::function<void()> &write) {
            const WaitCursor wait;
            // Writing runs under a wait cursor inside the viewer's loop scope, which holds the
            // viewer while it runs.
            v->WithLoopScope(write);
        });
    // From 0 to 9 this gives 10. An inverted range still counts as 1.
    const int frames = std::max(1, to - from + 1);
    if (!error.isEmpty())
        PromptService::showException(error, this);
    else if (written < frames)
        // The movie keeps the frames written so far, and is not called saved.
        PromptService::messageDlg(
            CutShortText(tr("FRET movie")) + QStringLiteral("\r\n") +
                tr("The movie holds %1 of %2 frames.").arg(written).arg(frames),
            mtInformation, {mbOK}, this);
    else
        PromptService::messageDlg(QStringLiteral("FRET movie saved."), mtInformation, {mbOK}, this);
    // The movie's frames overwrote ratioData, so the current frame is drawn again.
    Redraw();
}

QString TFRETWindow::CutShortText(const QString &what) const
{
    // With the viewer still bound, the user stopped the work. Otherwise the viewer's closing did.
    return Viewer() ? tr("%1 was cancelled.").arg(what)
                    : tr("%1 was stopped: its viewer closed.").arg(what);
}

void TFRETWindow::MakeQYFDataFileClick()
{
    TJovFile *doc = Document();
    if (!doc)
        return;
    const QFileInfo source(doc->Filename());
    // "cells.jov" proposes "cells_FRET.jov". A name without a suffix gets none.
    const QString suffix = source.suffix().isEmpty() ? QString() : QLatin1Char('.') + source.suffix();
    QString fileName = source.completeBaseName() + QStringLiteral("_FRET") + suffix;
    if (!PromptService::saveFileDialog(QStringLiteral("Save as QYF File"), fileName,
                                       QStringLiteral("QYF Files (*.QYF);;All Files (*.*)"),
                                       fileName, this))
        return;
    if (!Document())
        return;
    fileName = WithDefaultExtension(fileName, QStringLiteral("QYF"));
    // The file has the frames of the document the window shows now.
    const int frames = Document()->FrameCount();
    int written = 0;
    if (!WriteRatioFile(fileName, written))
        return;
    // A file cut short keeps the frames written so far, and is not called saved.
    const QString question =
        written < frames ? CutShortText(tr("FRET file")) + QStringLiteral("\r\n") +
                               tr("The file holds %1 of %2 frames.\r\nDo you want to open it?")
                                   .arg(written)
                                   .arg(frames)
                         : QStringLiteral("FRET file was saved.\r\nDo you want to open it?");
    // Opening is offered only if an openDataFile callback is set.
    if (PromptService::messageDlg(question, mtInformation, {mbYes, mbNo}, this) == mrYes &&
        openDataFile)
        openDataFile(fileName);
}

bool TFRETWindow::WriteRatioFile(const QString &fileName, int &written)
{
    // Returns false when no progress run starts, a frame has no ratio, or the file fails. A
    // cancelled file still returns true, with written below the frame count.
    written = 0;
    TViewer *v = Viewer();
    TJovFile *doc = Document();
    TProgressRun run(doc, this);
    if (!run)
        return false;
    const int frames = doc->FrameCount();
    IProgress &progress = run.Start(std::max(1, frames));
    HRESULT hr = S_OK;
    int noRatio = -1; // the frame whose ratio could not be computed
    v->WithLoopScope([&] {
        // A scale that computes no ratio cannot scale the file either: none is begun.
        if (frames > 0 && !ratioScaleValid(fminFRETValue, fmaxFRETValue)) {
            noRatio = 0;
            return;
        }
        TFPJovFile file;
        // The new file copies the document, and its channel 0 is set up as FRET with the scale
        // bounds and the lookup table.
        hr = file.Clone(*doc, fileName);
        if (FAILED(hr))
            return;
        hr = file.SetChannel(0, QStringLiteral("FRET"), fmaxFRETValue, fminFRETValue, lookupTable);
        if (FAILED(hr))
            return;
        file.fComments = QStringLiteral("Source: ") + QFileInfo(doc->Filename()).fileName() +
                         QStringLiteral(" Donor: ") + TeComboBox1->currentText() +
                         QStringLiteral(" , Acceptor: ") + TeComboBox2->currentText();
        // Taken once, so every frame of the file is coded with the same bounds.
        const double minV = fminFRETValue, maxV = fmaxFRETValue;
        std::vector<std::int16_t> codes;
        // A viewer closed meanwhile ends the file as Cancel does.
        for (int f = 0; f < frames && !progress.Cancelled() && Viewer() == v; ++f) {
            // Without its ratio a frame would repeat the last one: the file is dropped.
            if (!ComputeRatio(f)) {
                noRatio = f;
                return;
            }
            // Turns the ratio into stored codes scaled by the two bounds.
            FRETRatio::ResultCodes(ratioData, minV, maxV, codes);
            hr = file.WriteFrame(0, codes.data(), codes.size());
            if (FAILED(hr))
                return;
            // written counts the frames stored, so a stop after frame index 4 leaves 5.
            written = f + 1;
            progress.SetCurrentCount(written);
        }
        // Completed after a cancel as well, so the frames written so far stay in the file.
        hr = file.Complete();
    });
    progress.HideProgress();
    // The file view is refreshed whatever the outcome.
    if (updateFileView)
        updateFileView();
    if (noRatio >= 0) {
        // Export left the last exported frame in ratioData. The shown frame's ratio is computed
        // again if a viewer is still bound.
        if (Viewer())
            ComputeRatio(fCurrentFrameIndex);
        ShowDialogError(QStringLiteral("The FRET ratio of frame ") + QString::number(noRatio + 1) +
                            QStringLiteral(" cannot be computed: no file was saved."),
                        this);
        return false;
    }
    if (FAILED(hr)) {
        // Failures from storage are reported as file errors.
        PromptService::messageDlg(FileErrToStr(StgErrToFileErr(hr)), mtError, {mbOK}, this);
        return false;
    }
    if (Viewer())
        ComputeRatio(fCurrentFrameIndex);
    return true;
}
