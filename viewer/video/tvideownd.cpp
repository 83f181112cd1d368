/*
 * Shows a document's streamed behaviour video one frame at a time in grey, with single steps,
 * looped playback while a tool button stays down, a track bar, an episode selector, picture saving
 * and exports to an AVI movie or to MATLAB. InitVideoWnd binds the document, sizes the window to
 * the frame and enables controls only when there are frames. A frame change goes through
 * SetFrameIndex and LoadFrame, which read the frame's bytes into pFrameArray; UpdateBitmap maps
 * each byte through pixelValues into frameBitmap, and the PaintBox1 paint filter draws it.
 * bLockTrackBar and bChangingEpisode keep the slider's and the selector's own change signals from
 * loading again while code moves them. On close the window sets bClosing, posts its id once and
 * drops its document pointer.
 */
#include "viewer/video/tvideownd.h"

#include "common/widgets/toolstrip.h"
#include "common/widgets/windowplacement.h"

#include "common/convert.h"
#include "common/errors.h"
#include "common/labnotebook.h"
#include "common/matlabconnection.h"
#include "common/widgets/captionfit.h"
#include "common/widgets/promptservice.h"
#include "common/widgets/torlixapplication.h"
#include "common/widgets/waitcursor.h"
#include "datafile/framematrix.h"
#include "datafile/ijovfilewindowfactory.h"
#include "datafile/tjovfile.h"
#include "platform/com/comerror.h"
#include "platform/com/comptr.h"
#include "viewer/dialogs/dialogsupport.h"
#include "viewer/dialogs/taviooptdlg.h"
#include "viewer/dialogs/tmtransferdlg.h"
#include "viewer/documentmodalhold.h"
#include "viewer/frametrackbar.h"
#include "viewer/movieexport.h"
#include "viewer/playback.h"
#include "viewer/tprogressform.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The client size the window is kept to inside the placement area before a document sets its real
// size.
constexpr int VideoClientWidth = 654, VideoClientHeight = 593;

} // namespace

// Menus must exist before controls: CreateControls hands m_menuBar to the top layout.
TVideoWnd::TVideoWnd(IJovFileWindowFactory *ui, QWidget *parent)
    : QWidget(parent, Qt::Window), m_ui(ui)
{
    setObjectName(QStringLiteral("VideoWnd"));
    setWindowTitle(QStringLiteral("Behavior Video"));
    // Tahoma, at the point size the window would otherwise have.
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSizeF(font().pointSizeF());
    setFont(f);
    // The window is registered under the address of its IJovFileWindow base; the returned id is
    // what closeEvent posts and what the destructor forgets.
    m_windowId = orlix::RegisterWindow(
        this, reinterpret_cast<std::uintptr_t>(static_cast<IJovFileWindow *>(this)));
    CreateMenus();
    CreateControls();
    // FormCreate: the grey palette and the playback delay.
    for (int i = 0; i < 256; ++i)
        pixelValues[std::size_t(i)] = {std::uint8_t(i), std::uint8_t(i), std::uint8_t(i)};
    frameDelay = 20;
    KeepInPlacementArea(this, QSize(VideoClientWidth, VideoClientHeight));
}

TVideoWnd::~TVideoWnd()
{
    // When closeEvent has posted WM_CLOSEORLIXWINDOW for this id, the registration is left to that
    // message; otherwise it is dropped here.
    if (!m_closePosted)
        orlix::ForgetWindow(m_windowId);
}

void TVideoWnd::CreateMenus()
{
    m_menuBar = new QMenuBar(this);
    // Every menu item goes through m_commands with a Latin-1 caption; built is passed on
    // unchanged, true unless a caller gives otherwise.
    const auto add = [this](QMenu *menu, const char *caption, void (TVideoWnd::*handler)(),
                            bool built = true) {
        return m_commands.add(menu, QString::fromLatin1(caption), this, handler, built);
    };
    QMenu *video = m_menuBar->addMenu(QStringLiteral("&Video"));
    // The Right and Left shortcuts of the two step items are set in InitVideoWnd, once a document
    // is bound.
    NextScreen1 = add(video, "Next Frame", &TVideoWnd::NextScreen1Click);
    PrevScreen1 = add(video, "Prev Frame", &TVideoWnd::PrevScreen1Click);
    GotoFrame1 = add(video, "Go to Frame...", &TVideoWnd::GotoFrame1Click);
    GotoFrame1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
    video->addSeparator();
    CustomItem5 = add(video, "Fast Forward", &TVideoWnd::CustomItem5Click);
    CustomItem6 = add(video, "Stop", &TVideoWnd::CustomItem6Click);
    CustomItem7 = add(video, "Fast Reverse", &TVideoWnd::CustomItem7Click);
    CustomItem8 = add(video, "FF/BB Delay...", &TVideoWnd::CustomItem8Click);
    video->addSeparator();
    SendScreenshot = add(video, "Send Screenshot to Lab Notebook",
                         &TVideoWnd::SendScreenshottoLabNotebook1Click);
    SaveScreenAsBitmap1 =
        add(video, "Save Frame As Bitmap...", &TVideoWnd::SaveScreenAsBitmap1Click);
    QMenu *exportMenu = m_menuBar->addMenu(QStringLiteral("&Export"));
    CustomItem2 = add(exportMenu, "Export as AVI file...", &TVideoWnd::CustomItem2Click);
    // Without the program's transfer dialog (a window outside the program)
    // the MATLAB export has nothing to ask with.
    CustomItem3 = add(exportMenu, "Export to Matlab...", &TVideoWnd::CustomItem3Click,
                      MTransferDlg.Available());
}

// Makes one fixed 80 x 29 auto-raised button on TeToolBar1; toggles makes it checkable, which only
// the three loop buttons are.
QToolButton *TVideoWnd::speedButton(const QString &caption, const char *name, bool toggles)
{
    auto *b = new QToolButton(TeToolBar1);
    b->setText(caption);
    b->setObjectName(QLatin1String(name));
    b->setFixedSize(80, 29);
    b->setAutoRaise(true);
    b->setCheckable(toggles);
    TeToolBar1->addWidget(b);
    return b;
}

void TVideoWnd::CreateControls()
{
    auto *top = new QVBoxLayout(this);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    top->setMenuBar(m_menuBar);

    TeToolBar1 = new ToolStrip(this);
    TeToolBar1->setObjectName(QStringLiteral("TeToolBar1"));
    // The buttons captioned "BB", "Replay" and "FF" are the checkable loop buttons (reverse,
    // wrap-around, forward); "B" and "F" step once and "Stop" releases the loops.
    OpenDataFileButton = speedButton(QStringLiteral("BB"), "OpenDataFileButton", true);
    TeSpeedButton2 = speedButton(QStringLiteral("B"), "TeSpeedButton2", false);
    TeSpeedButton4 = speedButton(QStringLiteral("Replay"), "TeSpeedButton4", true);
    newWorkspaceButton = speedButton(QStringLiteral("Stop"), "newWorkspaceButton", false);
    TeSpeedButton1 = speedButton(QStringLiteral("F"), "TeSpeedButton1", false);
    TeSpeedButton3 = speedButton(QStringLiteral("FF"), "TeSpeedButton3", true);
    // A pressed loop button runs its loop; a click that releases it ends it at its next test.
    connect(OpenDataFileButton, &QToolButton::clicked, this, [this](bool down) {
        if (down)
            RunLoop(OpenDataFileButton, &TVideoWnd::NextReverse);
    });
    connect(TeSpeedButton3, &QToolButton::clicked, this, [this](bool down) {
        if (down)
            RunLoop(TeSpeedButton3, &TVideoWnd::NextForward);
    });
    connect(TeSpeedButton4, &QToolButton::clicked, this, [this](bool down) {
        if (down)
            RunLoop(TeSpeedButton4, &TVideoWnd::NextReplay);
    });
    connect(TeSpeedButton2, &QToolButton::clicked, this, &TVideoWnd::PrevScreen1Click);
    connect(TeSpeedButton1, &QToolButton::clicked, this, &TVideoWnd::NextScreen1Click);
    // Stop only unchecks; setChecked does not emit clicked, so no loop is started by it.
    connect(newWorkspaceButton, &QToolButton::clicked, this, &TVideoWnd::CustomItem6Click);
    top->addWidget(TeToolBar1);

    TeToolBar2 = new ToolStrip(this);
    TeToolBar2->setObjectName(QStringLiteral("TeToolBar2"));
    TeTrackBar1 = new QSlider(Qt::Horizontal, TeToolBar2);
    TeTrackBar1->setObjectName(QStringLiteral("TeTrackBar1"));
    // A placeholder range until InitVideoWnd sets the maximum to the frame count less one.
    TeTrackBar1->setRange(0, 1);
    TeTrackBar1->setPageStep(1);
    TeTrackBar1->setTickPosition(QSlider::TicksBelow);
    TeTrackBar1->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    TeTrackBar1->setMinimumWidth(10);
    // The filter lets a click jump the bar to the mouse and loads the frame once on release.
    TeTrackBar1->installEventFilter(this);
    connect(TeTrackBar1, &QSlider::valueChanged, this, &TVideoWnd::TeTrackBar1Change);
    TeToolBar2->addWidget(TeTrackBar1);
    top->addWidget(TeToolBar2);

    TePanel2 = new QFrame(this);
    TePanel2->setObjectName(QStringLiteral("TePanel2"));
    auto *episodes = new QHBoxLayout(TePanel2);
    episodes->setContentsMargins(2, 2, 2, 2);
    ComboBox1 = new QComboBox(TePanel2);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    // Hidden and disabled until InitVideoWnd finds an episodic document.
    ComboBox1->setEnabled(false);
    ComboBox1->setVisible(false);
    ComboBox1->setMinimumContentsLength(12);
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, &TVideoWnd::ComboBox1Change);
    episodes->addWidget(ComboBox1);
    episodes->addStretch(1);
    // The panel keeps its height with the selector hidden.
    TePanel2->setFixedHeight(ComboBox1->sizeHint().height() + 4);
    top->addWidget(TePanel2);

    PaintBox1 = new QWidget(this);
    PaintBox1->setObjectName(QStringLiteral("PaintBox1"));
    // The filter's paint fills the whole box black before drawing the frame, so no background fill
    // is needed.
    PaintBox1->setAttribute(Qt::WA_OpaquePaintEvent);
    PaintBox1->installEventFilter(this);
    top->addWidget(PaintBox1, 1);

    TePanel1 = new QFrame(this);
    TePanel1->setObjectName(QStringLiteral("TePanel1"));
    TePanel1->setFrameShape(QFrame::Panel);
    TePanel1->setFrameShadow(QFrame::Sunken);
    TePanel1->setAutoFillBackground(true);
    QPalette pal = TePanel1->palette();
    pal.setColor(QPalette::Window, QColor(0x40, 0x40, 0x40));
    pal.setColor(QPalette::WindowText, Qt::white);
    TePanel1->setPalette(pal);
    auto *status = new QHBoxLayout(TePanel1);
    status->setContentsMargins(4, 2, 4, 2);
    QFont statusFont(QStringLiteral("Segoe UI"));
    statusFont.setPointSizeF(font().pointSizeF());
    // Placeholder texts; InitVideoWnd replaces both.
    Label1 = new QLabel(QStringLiteral("Frame 1/10000"), TePanel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2 = new QLabel(QStringLiteral("30 fps"), TePanel1);
    Label2->setObjectName(QStringLiteral("Label2"));
    for (QLabel *l : {Label1, Label2}) {
        l->setFont(statusFont);
        l->setFrameShape(QFrame::Panel);
        l->setFrameShadow(QFrame::Sunken);
        l->setMinimumWidth(120);
    }
    status->addWidget(Label1);
    status->addWidget(Label2);
    status->addStretch(1);
    top->addWidget(TePanel1);
}

std::int32_t TVideoWnd::VideoFrameCount() const
{
    // A file whose video stream did not open shows nothing and reads nothing:
    // the document then has the video switched off or no frame size.
    if (!jovFile || !jovFile->StreamingVideoEnabled() || jovFile->StreamingVideoFrameSize() <= 0)
        return 0;
    // A negative count reads as zero; every bound in this window is taken from here, so zero
    // disables stepping, loops and exports.
    return std::max(0, jovFile->StreamingVideoFrameCount());
}

int TVideoWnd::CurrentEpisodeIndex() const
{
    return ComboBox1->currentIndex();
}

void TVideoWnd::InitVideoWnd(TJovFile *aJovFile, int wndIndex)
{
    jovFile = aJovFile;
    if (!jovFile)
        return;
    const TQYFProperties &p = jovFile->Properties();
    const std::int32_t N = VideoFrameCount();
    // With no frames the box asks for no room, so the window takes its width from the bars alone.
    const int W = N > 0 ? std::max(0, p.fStreamingVideoWidth) : 0;
    const int H = N > 0 ? std::max(0, p.fStreamingVideoHeight) : 0;
    setWindowTitle(QFileInfo(jovFile->Filename()).fileName() +
                   QStringLiteral(" - Behavior Video ") + QString::number(wndIndex));

    // The client area fits the frame exactly between the bars and the panels;
    // a small frame leaves room for every speed button and the whole caption.
    PaintBox1->setMinimumSize(W, H);
    // Activated first so the hints below include the new minimum size of the paint box.
    layout()->activate();
    // Width is the largest of the frame, the window's minimum hint and the first tool bar's hint;
    // height is the window's size hint.
    ResizeForCaption(this,
                     std::max({W, minimumSizeHint().width(), TeToolBar1->sizeHint().width()}),
                     sizeHint().height());

    // One byte per pixel, as many as the document's frame size; negative sizes give an empty
    // buffer.
    pFrameArray.assign(std::size_t(std::max(0, jovFile->StreamingVideoFrameSize())), 0);
    // Never smaller than 1 x 1, so the image stays valid for saving and painting when there are no
    // frames.
    frameBitmap = QImage(std::max(W, 1), std::max(H, 1), QImage::Format_RGB888);
    frameBitmap.fill(Qt::black);

    NextScreen1->setShortcut(QKeySequence(Qt::Key_Right));
    PrevScreen1->setShortcut(QKeySequence(Qt::Key_Left));

    // With frames, LoadFrame(0) sets the label to "Frame 1/N" and moves the bar; without, only
    // "0/0" is shown.
    if (N <= 0)
        Label1->setText(QStringLiteral("0/0"));
    else
        LoadFrame(0);
    Label2->setText(QString::asprintf("%.2f fps", p.fStreamingVideoRate));

    {
        // Blocked so the new maximum does not call TeTrackBar1Change; one frame gives a maximum of
        // 0.
        const QSignalBlocker quiet(TeTrackBar1);
        TeTrackBar1->setMaximum(std::max(0, N - 1));
    }
    layout()->activate();
    SetFrameTrackBarSteps(TeTrackBar1, N);

    const bool frames = N > 0;
    for (QAction *a : {NextScreen1, PrevScreen1, GotoFrame1, CustomItem5, CustomItem6, CustomItem7,
                       SendScreenshot, SaveScreenAsBitmap1, CustomItem2})
        a->setEnabled(frames);
    // The screenshot item also needs a lab notebook to be reachable.
    SendScreenshot->setEnabled(frames && LabNotebookAvailable());
    TeTrackBar1->setEnabled(frames);
    for (QToolButton *b : {OpenDataFileButton, TeSpeedButton2, TeSpeedButton4, newWorkspaceButton,
                           TeSpeedButton1, TeSpeedButton3})
        b->setEnabled(frames);

    if (jovFile->IsEpisodic()) {
        // Blocked so filling the list and selecting the document's episode do not call
        // ComboBox1Change, which would switch the document again.
        const QSignalBlocker quiet(ComboBox1);
        ComboBox1->setEnabled(true);
        ComboBox1->setVisible(true);
        ComboBox1->clear();
        for (int e = 1; e <= jovFile->EpisodeCount(); ++e)
            ComboBox1->addItem(QStringLiteral("Episode %1").arg(e));
        ComboBox1->setCurrentIndex(jovFile->CurrentEpisodeIndex());
    }
    // Set last: ComboBox1Change does nothing before this.
    bLoaded = true;
}

void TVideoWnd::LoadFrame(std::int32_t i)
{
    if (!jovFile || bClosing)
        return;
    const std::int32_t N = VideoFrameCount();
    // Out-of-range indices return silently; this is what stops a step past the ends, e.g. N = 10
    // and i = 10 or -1.
    if (i < 0 || i >= N)
        return;
    try {
        jovFile->ReadVideoFrame(i, pFrameArray);
    } catch (const std::exception &e) {
        // The picture and the index stay; the window remains usable.
        PromptService::showException(QString::fromUtf8(e.what()), this);
        return;
    }
    // fFrameIndex moves only after a successful read; RunLoop's step test depends on it staying
    // put when a read throws.
    fFrameIndex = i;
    // One-based for the user: i = 0 with N = 10 shows "Frame 1/10".
    Label1->setText(QString::asprintf("Frame %d/%d", i + 1, N));
    UpdateBitmap();
    SetTrackBarPosition(i);
}

void TVideoWnd::SetTrackBarPosition(int position)
{
    // The change handler finds the same index and does nothing.
    TeTrackBar1->setValue(position);
}

void TVideoWnd::UpdateBitmap()
{
    // pFrameArray is row-major with width W; a 640 x 480 frame needs 307200 bytes, and a shorter
    // buffer leaves the picture black.
    const int W = frameBitmap.width(), H = frameBitmap.height();
    if (VideoFrameCount() <= 0 || pFrameArray.size() < std::size_t(W) * std::size_t(H)) {
        frameBitmap.fill(Qt::black);
        return;
    }
    for (int r = 0; r < H; ++r) {
        // Written line by line through scanLine, so any padding at the end of each image line is
        // left alone; 3 bytes per pixel in RGB888.
        std::uint8_t *line = frameBitmap.scanLine(r);
        const std::uint8_t *src = pFrameArray.data() + std::size_t(r) * std::size_t(W);
        for (int c = 0; c < W; ++c) {
            const auto &px = pixelValues[src[c]];
            std::copy(px.begin(), px.end(), line + 3 * c);
        }
    }
}

void TVideoWnd::PaintFrame()
{
    // Only schedules a repaint; the paint filter draws frameBitmap as it then is.
    PaintBox1->update();
}

void TVideoWnd::SetFrameIndex(std::int32_t v)
{
    // A repeated index returns at once, which also ends the echo from the bar's valueChanged after
    // LoadFrame moves it.
    if (v == fFrameIndex)
        return;
    LoadFrame(v);
    PaintFrame();
}

void TVideoWnd::SetLockTrackBar(bool value)
{
    // Sets fLockTrackBar, a field apart from bLockTrackBar, which the track bar handlers here use;
    // it stays false for fewer than 1024 frames whatever value is.
    fLockTrackBar = value && VideoFrameCount() >= 1024;
}

// ---------------------------------------------------------------- track bar

void TVideoWnd::TeTrackBar1Change()
{
    // While the left button holds the bar, value changes from dragging load nothing; the release
    // loads the final frame once.
    if (bLockTrackBar)
        return;
    SetFrameIndex(TeTrackBar1->value());
}

void TVideoWnd::TeTrackBar1MouseDown()
{
    bLockTrackBar = true;
}

void TVideoWnd::TeTrackBar1MouseUp()
{
    // Cleared before the change handler is called by hand, else it would return without loading.
    bLockTrackBar = false;
    TeTrackBar1->update();
    TeTrackBar1Change();
}

bool TVideoWnd::eventFilter(QObject *watched, QEvent *event)
{
    // Black fill, then the picture at the top left; returning true keeps the box's own paint from
    // running.
    if (watched == PaintBox1 && event->type() == QEvent::Paint) {
        QPainter painter(PaintBox1);
        painter.fillRect(PaintBox1->rect(), Qt::black);
        if (VideoFrameCount() > 0)
            painter.drawImage(0, 0, frameBitmap);
        return true;
    }
    // The static_cast is only read after the event type has been checked to be a mouse press or
    // release.
    if (watched == TeTrackBar1 && TeTrackBar1->isEnabled()) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
            TeTrackBar1MouseDown();
            // The bar jumps to the click; the handle then follows the mouse.
            QStyleOptionSlider opt;
            opt.initFrom(TeTrackBar1);
            opt.orientation = Qt::Horizontal;
            opt.minimum = TeTrackBar1->minimum();
            opt.maximum = TeTrackBar1->maximum();
            opt.sliderPosition = TeTrackBar1->sliderPosition();
            const QRect groove = TeTrackBar1->style()->subControlRect(
                QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, TeTrackBar1);
            const QRect handle = TeTrackBar1->style()->subControlRect(
                QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, TeTrackBar1);
            // A click on the handle leaves the value alone and starts a normal drag.
            if (!handle.contains(mouse->position().toPoint())) {
                // The value comes from the click's distance along the groove less half the handle:
                // with a groove 210 wide at x 0, a handle 10 wide and a range 0..999, a click at x
                // 105 gives x = 100 of span 200, about 500.
                const int span = std::max(1, groove.width() - handle.width());
                const int x = int(mouse->position().x()) - groove.x() - handle.width() / 2;
                // bLockTrackBar is already set, so this jump moves the bar without loading a
                // frame.
                TeTrackBar1->setValue(QStyle::sliderValueFromPosition(
                    TeTrackBar1->minimum(), TeTrackBar1->maximum(), x, span));
            }
            // Not consumed: the slider still gets the press and can drag from the new position.
            return false;
        }
        if (event->type() == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton) {
            // The bar ends its drag first; then the frame under the mouse loads once.
            static_cast<QObject *>(TeTrackBar1)->event(event);
            TeTrackBar1MouseUp();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------- stepping and playback

void TVideoWnd::NextScreen1Click()
{
    SetFrameIndex(fFrameIndex + 1);
}

void TVideoWnd::PrevScreen1Click()
{
    SetFrameIndex(fFrameIndex - 1);
}

std::int32_t TVideoWnd::NextForward() const
{
    // -1 marks that there is no next frame: at the last frame forward playback has nowhere to go.
    return fFrameIndex < VideoFrameCount() - 1 ? fFrameIndex + 1 : -1;
}

std::int32_t TVideoWnd::NextReverse() const
{
    return fFrameIndex > 0 ? fFrameIndex - 1 : -1;
}

std::int32_t TVideoWnd::NextReplay() const
{
    // Wraps: with N = 5, index 4 is followed by 0.
    return fFrameIndex >= VideoFrameCount() - 1 ? 0 : fFrameIndex + 1;
}

void TVideoWnd::RunLoop(QToolButton *button, std::int32_t (TVideoWnd::*next)() const)
{
    // Nothing to play while closing, without a document or without frames.
    if (bClosing || !jovFile || VideoFrameCount() <= 0)
        return;
    // self turns null if the window is deleted while the loop pumps events.
    const QPointer<TVideoWnd> self(this);
    // The run holds this window and its document (HoldForModal) until it returns.
    PlayWhileDown(
        button, frameDelay, [&] { return self && !bClosing; }, [&] { return (this->*next)(); },
        [&](int frame) {
            SetFrameIndex(frame);
            // Else the frame could not be read (its box has been shown) or the
            // window went while the box was up.
            return self && fFrameIndex == frame;
        });
    // The button is released only when the window is still there and not closing.
    if (self && !bClosing)
        button->setChecked(false);
}

void TVideoWnd::CustomItem5Click()
{
    // The menu starts the same loop as the button, unless that button is already down and its loop
    // running.
    if (!TeSpeedButton3->isChecked())
        RunLoop(TeSpeedButton3, &TVideoWnd::NextForward);
}

void TVideoWnd::CustomItem7Click()
{
    if (!OpenDataFileButton->isChecked())
        RunLoop(OpenDataFileButton, &TVideoWnd::NextReverse);
}

void TVideoWnd::TeSpeedButton4Click()
{
    if (!TeSpeedButton4->isChecked())
        RunLoop(TeSpeedButton4, &TVideoWnd::NextReplay);
}

void TVideoWnd::CustomItem6Click()
{
    // Each loop sees its button released at its next test.
    for (QToolButton *b : {OpenDataFileButton, TeSpeedButton3, TeSpeedButton4})
        b->setChecked(false);
}

void TVideoWnd::CustomItem8Click()
{
    AskFrameDelay(frameDelay, this);
}

void TVideoWnd::GotoFrame1Click()
{
    if (!jovFile || bClosing)
        return;
    // One-based, starting at "1".
    QString text = QStringLiteral("1");
    if (!PromptService::inputQuery(QStringLiteral("Go to Frame"),
                                   QStringLiteral("Enter Frame Index"), text, this))
        return;
    try {
        const int k = StrToInt(text);
        // Accepted range is 1..N: with N = 100, "100" goes to index 99 and "0" or "101" gets the
        // error box.
        if (k <= 0 || k > VideoFrameCount())
            PromptService::messageDlg(QStringLiteral("Invalid Frame Index."), mtError, {mbOK},
                                      this);
        else
            SetFrameIndex(k - 1);
    } catch (const EOrlixError &) {
        // The conversion error goes to the exception net's box.
        TOrlixApplication::showCurrentException();
    }
}

// ---------------------------------------------------------------- episodes

void TVideoWnd::ResetTrackBar()
{
    bLockTrackBar = true;
    // Locked so the new maximum and value do not load a frame; the caller loads frame 0 itself.
    TeTrackBar1->setMaximum(std::max(0, VideoFrameCount() - 1));
    fFrameIndex = 0;
    TeTrackBar1->setValue(0);
    bLockTrackBar = false;
}

void TVideoWnd::ComboBox1Change()
{
    // bChangingEpisode is set by SetEpisodeAndFrameIndice, which moves the selector after the
    // document has already switched.
    if (bChangingEpisode || !bLoaded || !jovFile || bClosing)
        return;
    // The bar's maximum is then taken again from VideoFrameCount, after the document has switched.
    jovFile->SetEpisode(ComboBox1->currentIndex());
    jovFile->ForceLoadFrame(0);
    ResetTrackBar();
    LoadFrame(0);
    PaintFrame();
}

void TVideoWnd::SetEpisodeAndFrameIndice(std::int32_t newepisodeIndex, std::int32_t newframeIndex)
{
    if (!jovFile || bClosing)
        return;
    const std::int32_t N = VideoFrameCount();
    if (jovFile->IsEpisodic() && newepisodeIndex != ComboBox1->currentIndex()) {
        // The document has already switched; the selector only follows.
        bLockTrackBar = bChangingEpisode = true;
        TeTrackBar1->setMaximum(std::max(0, N - 1));
        ComboBox1->setCurrentIndex(newepisodeIndex);
        bLockTrackBar = bChangingEpisode = false;
    }
    bLockTrackBar = true;
    // Set before LoadFrame, so the bar's echo matches it and SetFrameIndex returns.
    fFrameIndex = newframeIndex;
    TeTrackBar1->setValue(newframeIndex);
    bLockTrackBar = false;
    LoadFrame(newframeIndex);
    PaintFrame();
}

// ---------------------------------------------------------------- pictures

void TVideoWnd::SaveScreenAsBitmap1Click()
{
    if (!jovFile || bClosing)
        return;
    // The proposed name is the document's with the .BMP extension.
    SaveBitmapAs(frameBitmap, QStringLiteral("Save Frame as Bitmap"),
                 QStringLiteral("Bitmaps (*.BMP);;All Files (*.*)"),
                 WithExtension(jovFile->Filename(), QStringLiteral(".BMP")), this);
}

void TVideoWnd::SendScreenshottoLabNotebook1Click()
{
    // LabNotebook can be null; then nothing is sent.
    if (ILabNotebook *notebook = LabNotebook())
        notebook->SendBitmapToBlog(frameBitmap);
}

// ---------------------------------------------------------------- exports

void TVideoWnd::CustomItem2Click()
{
    // Without a document VideoFrameCount is already 0, so this returns either way.
    const std::int32_t N = VideoFrameCount();
    if (!jovFile || bClosing || N <= 0)
        return;
    TAVIOptDlg *dlg = AVIOptDlg();
    dlg->InitVideo(*jovFile);
    SetWholeMovieRange(*dlg, N);
    // The movie plays at the camera's own rate; the imaging rate only stands
    // in when the file gives the video none.
    const double duration = jovFile->FrameDuration();
    // Example: with no video rate and a frame duration of 0.05 s, 20 fps is proposed.
    if (!ProposeMovieRate(*dlg, jovFile->Properties().fStreamingVideoRate))
        ProposeMovieRate(*dlg, duration > 0 ? 1.0 / duration : 0.0);

    const std::optional<QString> fileName =
        AskMovieFileName(jovFile->Filename(), QStringLiteral("Create AVI File"),
                         QStringLiteral("Video Files (*.AVI);;All Files (*.*)"), this);
    // The file name is asked before the options dialog; cancelling either one ends the export.
    if (!fileName || execGuarded(this, *dlg) != QDialog::Accepted)
        return;
    // ChosenMovieFrames can refuse the range chosen in the dialog.
    const auto range = ChosenMovieFrames(*dlg, N, this);
    if (!range)
        return;
    const auto [first, last] = *range;
    const QPointer<TVideoWnd> self(this);
    QString error;
    {
        // In its own block so the progress window is hidden and the document let go before any
        // error box.
        TProgressRun run(jovFile, this);
        if (!run)
            return;
        error = WriteMovieUnderProgress(run, first, last, [&] {
            jovFile->MakeStreamingAVIMovie(*fileName, first, last, dlg->SpinEdit3->value());
        });
    }
    // The window may have been deleted while the run pumped events; the error is then dropped.
    if (self && !error.isEmpty())
        PromptService::showException(error, self);
}

void TVideoWnd::CustomItem3Click()
{
    if (!jovFile || bClosing)
        return;
    TMTransferDlg *dlg = MTransferDlg.Get();
    if (!dlg)
        return;
    dlg->InitGUIForVideo(jovFile);
    // Row 0 is the default; it exports into the "base" workspace.
    dlg->ListBox1->setCurrentRow(0);
    if (execGuarded(this, *dlg) != QDialog::Accepted)
        return;
    const std::int32_t N = VideoFrameCount();
    // The spin boxes are one-based: with N = 100, a choice of 1..100 becomes 0..99 and passes the
    // test below.
    const int first = dlg->SpinEdit1->value() - 1;
    const int last = dlg->SpinEdit2->value() - 1;
    const QString workspace =
        dlg->ListBox1->currentRow() == 0 ? QStringLiteral("base") : QStringLiteral("workspace");
    const int start = dlg->SpinEdit3->value();
    if (0 <= first && first < N && 0 <= last && last < N && start > 0 && last >= first)
        ExportFramesToMatlab(first, last, dlg->Edit1->text(), start, workspace);
    else
        PromptService::messageDlg(QStringLiteral("Invalid parameters."), mtError, {mbOK}, this);
}

void TVideoWnd::ExportFramesToMatlab(int first, int last, const QString &baseName, int firstNumber,
                                     const QString &workspace)
{
    if (!jovFile || bClosing)
        return;
    const WaitCursor hourglass;
    // Starting the connection and each frame's transfer wait: the window and
    // its document stand meanwhile, and a close stops the export.
    const ModalScope scope(this);
    const orlix::EventPumpScope serving = scope.serveWaits();
    // The connection may pump events while it starts; a close meanwhile ends the export before any
    // frame.
    orlix::com::ComPtr<IDispatch> matlab(MatlabConnection::ensureMatlab());
    if (!matlab || scope.closed() || !jovFile)
        return;
    // H x W doubles, stored column-major: element (r, c) at r + c x H is byte
    // r x W + c of the frame, so row r of the matrix is row r of the picture.
    const TQYFProperties &p = jovFile->Properties();
    const std::size_t W = std::size_t(std::max(0, p.fStreamingVideoWidth));
    const std::size_t H = std::size_t(std::max(0, p.fStreamingVideoHeight));
    // One H x W array of doubles is reused for every frame.
    orlix::com::SafeArray real(VT_R8, {SAFEARRAYBOUND{ULONG(H), 0}, SAFEARRAYBOUND{ULONG(W), 0}});
    if (!real) {
        PromptService::showException(QStringLiteral("Not enough memory for the data."), this);
        return;
    }
    std::vector<std::uint8_t> buffer;
    for (int i = first; i <= last; ++i) {
        // A single frame keeps the plain name; several get a number from firstNumber on, e.g.
        // first 4, last 6 and firstNumber 1 give base_1, base_2 and base_3.
        const QString name =
            first == last ? baseName
                          : baseName + QLatin1Char('_') + QString::number(firstNumber + i - first);
        // Cleared to W x H zeros before each read.
        buffer.assign(W * H, 0);
        jovFile->ReadVideoFrame(i, buffer);
        {
            // The access ends with this block, before the array goes to PutFullMatrix.
            orlix::com::SafeArray::Access<double> access(real);
            double *out = access.data();
            if (!out) {
                PromptService::showException(QStringLiteral("Not enough memory for the data."),
                                             this);
                return;
            }
            for (std::size_t r = 0; r < H; ++r)
                for (std::size_t c = 0; c < W; ++c) {
                    const std::size_t k = r * W + c;
                    // Pixels beyond the buffer read become 0.
                    out[r + c * H] = k < buffer.size() ? double(buffer[k]) : 0.0;
                }
        }
        const HRESULT hr = FrameMatrix::PutFullMatrix(matlab.get(), name, workspace, real);
        // Tested before the result: after a close during the transfer, a failure is not raised.
        if (scope.closed())
            return;
        orlix::com::throwIfFailed(hr);
    }
}

// ---------------------------------------------------------------- life

void TVideoWnd::closeEvent(QCloseEvent *event)
{
    // Set first: loops, handlers and LoadFrame all test it and stop.
    bClosing = true;
    // While the document closes all its windows, or the program ends, the
    // lists are left alone and nothing is reported.
    const bool quiet = (jovFile && jovFile->Closing()) || (m_ui && m_ui->AppTerminates());
    // m_closePosted keeps the message to one post, and tells the destructor the id is already on
    // its way.
    if (!quiet && !m_closePosted)
        m_closePosted = orlix::PostOrlixMessage(orlix::WM_CLOSEORLIXWINDOW, 0, m_windowId);
    // From here on the document may go at any time.
    jovFile = nullptr;
    // Only hidden: the window stays until the main window goes.
    event->accept();
}

std::unique_ptr<ModalHold> TVideoWnd::HoldForModal()
{
    // Gets jovFile as it is now; closeEvent later clears only the member. The hold's closing test
    // reads bClosing at each call.
    return std::make_unique<TDocumentModalHold>(jovFile, [this] { return bClosing; });
}
