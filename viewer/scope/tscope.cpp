/*
 * Implements the oscilloscope window over one document's analog channels. Initialize makes one
 * TDataPanel per enabled channel and picks the time base; LoadSweep reads up to fSweepSize samples
 * from fXOffset into every panel, Redraw paints grid, traces and XOR cursors into offscreenBitmap,
 * and paintEvent copies that onto the scope area and adds the y-axis labels. A resize runs
 * LayoutStrips, LayoutPanels and ResizeControls in that order, rescaling the cursors to the new
 * size. The flags bXChanging, bYChanging and fbResizing keep the scroll and track bar handlers
 * quiet while the code moves those controls itself, and bClosing with jovFile reset to null marks
 * a window whose document may already be gone.
 */
#include "viewer/scope/tscope.h"

#include "common/widgets/toolstrip.h"
#include "common/widgets/windowplacement.h"

#include "common/colorconv.h"
#include "common/labnotebook.h"
#include "common/matlabconnection.h"
#include "common/numeric.h"
#include "common/orlixsettings.h"
#include "common/orlixu.h"
#include "common/widgets/promptservice.h"
#include "controls/cursortrackbars.h"
#include "controls/tphysedit.h"
#include "controls/tvertbtn.h"
#include "datafile/ijovfilewindowfactory.h"
#include "datafile/tanalogframegroup.h"
#include "datafile/tjovfile.h"
#include "platform/settings/tregistryinifile.h"
#include "viewer/documentmodalhold.h"
#include "viewer/scope/scopedialogs.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolButton>

#include <algorithm>
#include <cmath>

using namespace scopemath;

// ---------------------------------------------------------------- stored values

void TScopeDisplay::Read(const TRegistryIniFile &ini, const QString &s)
{
    // Defaults come from a freshly built TScopeDisplay; the five show switches for axis, buttons,
    // cursors and separator default to the values this object already holds.
    const TScopeDisplay d;
    bShowGrid = ini.ReadBool(s, QStringLiteral("Show Grid"), d.bShowGrid);
    xdivisionCount = ini.ReadInteger(s, QStringLiteral("xDivision Count"), d.xdivisionCount);
    yDivisionCount = ini.ReadInteger(s, QStringLiteral("yDivision Count"), d.yDivisionCount);
    backgroundColor =
        TColor(ini.ReadInteger(s, QStringLiteral("Background Color"), int(d.backgroundColor)));
    cursorColor = TColor(ini.ReadInteger(s, QStringLiteral("Cursor Color"), int(d.cursorColor)));
    gridColor = TColor(ini.ReadInteger(s, QStringLiteral("Grid Color"), int(d.gridColor)));
    panelSeparatorColor = TColor(
        ini.ReadInteger(s, QStringLiteral("PanelSeparatorColor"), int(d.panelSeparatorColor)));
    bShowYAxis = ini.ReadBool(s, QStringLiteral("ShowYAxis"), bShowYAxis);
    bShowChannelButtons =
        ini.ReadBool(s, QStringLiteral("ShowChannelButtons"), bShowChannelButtons);
    bShowVerticalCursor =
        ini.ReadBool(s, QStringLiteral("ShowVerticalCursor"), bShowVerticalCursor);
    bShowHorizontalCursor =
        ini.ReadBool(s, QStringLiteral("ShowHorizontalCursor"), bShowHorizontalCursor);
    bShowPanelSeparator =
        ini.ReadBool(s, QStringLiteral("ShowPanelSeparator"), bShowPanelSeparator);
    gridStyle = ini.ReadInteger(s, QStringLiteral("gridStyle"), d.gridStyle);
    // Stored values pass through Clamp, so a hand-edited entry cannot reach the drawing code out
    // of range.
    Clamp();
}

void TScopeDisplay::Clamp()
{
    // At least one division keeps the MulDiv divisors in DrawBackground and YAxisLabels nonzero.
    xdivisionCount = std::clamp(xdivisionCount, 1, 100);
    yDivisionCount = std::clamp(yDivisionCount, 1, 100);
    // Any style outside 0 .. 2 falls back to 2.
    if (gridStyle < 0 || gridStyle > 2)
        gridStyle = 2;
    // Keeps only the low 24 bits of each colour.
    for (TColor *c : {&backgroundColor, &cursorColor, &gridColor, &panelSeparatorColor})
        *c &= 0xFFFFFF;
}

void TScopeDisplay::Write(TRegistryIniFile &ini, const QString &s) const
{
    // Writes under the same keys Read uses, so a saved set reads back as it was, apart from Clamp.
    ini.WriteBool(s, QStringLiteral("Show Grid"), bShowGrid);
    ini.WriteInteger(s, QStringLiteral("xDivision Count"), xdivisionCount);
    ini.WriteInteger(s, QStringLiteral("yDivision Count"), yDivisionCount);
    ini.WriteInteger(s, QStringLiteral("Background Color"), int(backgroundColor));
    ini.WriteInteger(s, QStringLiteral("Cursor Color"), int(cursorColor));
    ini.WriteInteger(s, QStringLiteral("Grid Color"), int(gridColor));
    ini.WriteInteger(s, QStringLiteral("PanelSeparatorColor"), int(panelSeparatorColor));
    ini.WriteBool(s, QStringLiteral("ShowYAxis"), bShowYAxis);
    ini.WriteBool(s, QStringLiteral("ShowChannelButtons"), bShowChannelButtons);
    ini.WriteBool(s, QStringLiteral("ShowVerticalCursor"), bShowVerticalCursor);
    ini.WriteBool(s, QStringLiteral("ShowHorizontalCursor"), bShowHorizontalCursor);
    ini.WriteBool(s, QStringLiteral("ShowPanelSeparator"), bShowPanelSeparator);
    ini.WriteInteger(s, QStringLiteral("gridStyle"), gridStyle);
}

// ---------------------------------------------------------------- TDataPanel

TDataPanel::TDataPanel(TScope *myScope, int newChIndex, int newPanelIndex)
    : fmyScope(myScope), channelIndex(newChIndex), panelIndex(newPanelIndex)
{
    // The button is a child of the scope window and is deleted by this panel's destructor, so
    // clearing panels removes the buttons too.
    vertButton = new TVertBtn(myScope);
    vertButton->SetOrientation(coVertical);
    vertButton->resize(60, vertButton->height());
    vertButton->setCheckable(true);
    vertButton->setChecked(false);
    vertButton->setFocusPolicy(Qt::NoFocus);
    // The lambda holds the panel index, so a click makes this panel the active one.
    QObject::connect(vertButton, &QToolButton::clicked, myScope,
                     [myScope, newPanelIndex] { myScope->ChannelButtonClick(newPanelIndex); });
    // Without a document the channel fields keep their defaults.
    if (const TJovFile *doc = myScope->jovFile) {
        channelUnit = doc->GetAnalogChsUnit(newChIndex);
        channelName = doc->GetAnalogChsName(newChIndex);
        channelPrefix = doc->GetAnalogChsPrefix(newChIndex);
        channelConvFactor = doc->GetAnalogChsConvFactor(newChIndex);
        channelInputRange = doc->GetAnalogChsInputRange(newChIndex);
        channelOffset = doc->GetAnalogChsOffset(newChIndex);
    }
    vertButton->SetFirstLine(channelName);
    vertButton->SetSecondLine(PrefixToString(channelPrefix) + channelUnit);
}

TDataPanel::~TDataPanel()
{
    delete vertButton;
}

double TDataPanel::RawToPhysical(std::int32_t raw) const
{
    return scopemath::RawToPhysical(raw, channelInputRange, channelConvFactor, channelOffset);
}

QString TDataPanel::FormatValue(std::int32_t raw) const
{
    return scopemath::FormatValue(raw, channelInputRange, channelConvFactor, channelOffset,
                                  channelPrefix, channelUnit);
}

// The track bar is shared and carries the range set for the active panel; these conversions use
// its current maximum.
std::int32_t TDataPanel::RawToTrackPos(std::int32_t v) const
{
    return scopemath::RawToTrackPos(v, Scale(), fmyScope->yTrackBar->Max());
}

std::int32_t TDataPanel::TrackPosToRaw(int t) const
{
    return scopemath::TrackPosToRaw(t, Scale(), fmyScope->yTrackBar->Max());
}

// ---------------------------------------------------------------- TScope

TScope::TScope(IJovFileWindowFactory *ui, QWidget *parent) : QWidget(parent, Qt::Window), m_ui(ui)
{
    // Closing deletes the window, so nothing may keep a pointer to it past closeEvent.
    setAttribute(Qt::WA_DeleteOnClose);
    // paintEvent fills its whole clip rectangle, so Qt need not erase first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setObjectName(QStringLiteral("Scope"));
    setWindowTitle(QStringLiteral("Oscilloscope"));
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSizeF(font().pointSizeF());
    setFont(f);
    // The window is registered under the address of its IJovFileWindow base; the id it gets is the
    // one closeEvent posts and the destructor forgets.
    m_windowId = orlix::RegisterWindow(
        this, reinterpret_cast<std::uintptr_t>(static_cast<IJovFileWindow *>(this)));
    // Menus and controls must exist before SetLeastSize measures them and the loaded settings are
    // applied.
    CreateMenus();
    CreateControls();
    SetLeastSize();
    // A one-pixel image until the first layout gives it the scope area's size.
    offscreenBitmap = QImage(1, 1, QImage::Format_RGB32);
    LoadSettings();
    timeperDivLabel->setVisible(fDisplay.bShowGrid);
    KeepInPlacementArea(this, QSize(842, 563));
    // From here on resize events lay the window out; before, FormResize returns at once.
    bScopeLoaded = true;
}

TScope::~TScope()
{
    // A closed window kept its values at its close; one destroyed unclosed
    // (with the program) keeps them here, where no box can tell of a failure.
    if (!m_settingsSaved) {
        TRegistryIniFile ini(QStringLiteral("Orlix"));
        SaveSettings(ini);
    }
    panels.clear();
    // Only a window whose close message was never posted is forgotten here.
    if (!m_closePosted)
        orlix::ForgetWindow(m_windowId);
}

void TScope::LoadSettings()
{
    // Settings live in a section named after the current user.
    fDisplay.Read(TRegistryIniFile(QStringLiteral("Orlix")), Orlixu::UserName());
}

bool TScope::SaveSettings(TRegistryIniFile &ini)
{
    fDisplay.Write(ini, Orlixu::UserName());
    // False when the file could not be written; closeEvent then shows SettingsNotWrittenText.
    return ini.UpdateFile();
}

void TScope::CreateMenus()
{
    m_menuBar = new QMenuBar(this);
    QMenu *scope = m_menuBar->addMenu(QStringLiteral("&Oscilloscope"));
    // One key press moves once: the shortcuts act, no key-up handler repeats them.
    const auto command = [this](QMenu *menu, const char *caption, void (TScope::*handler)(),
                                bool available = true) {
        return m_commands.add(menu, QString::fromLatin1(caption), this, handler, available);
    };
    command(scope, "Next Screen", &TScope::NextScreen1Click)->setShortcut(Qt::Key_Right);
    command(scope, "Prev Screen", &TScope::PrevScreen1Click)->setShortcut(Qt::Key_Left);
    command(scope, "Go to Frame...", &TScope::GotoFrame1Click)->setShortcut(Qt::CTRL | Qt::Key_G);
    scope->addSeparator();
    // Captions and handler names differ here; the handler passed is the one that runs.
    command(scope, "Fast Forward", &TScope::TeSpeedButton3Click);
    command(scope, "Stop", &TScope::newWorkspaceButtonClick);
    command(scope, "Fast Reverse", &TScope::OpenDataFileButtonClick);
    command(scope, "FF/BB Delay...", &TScope::CustomItem8Click);
    scope->addSeparator();
    command(scope, "Save Screen As Bitmap...", &TScope::SaveScreenAsBitmap1Click);
    // Without the program's notebook or MATLAB link (a window outside the
    // program) their commands stay disabled.
    const bool notebook = LabNotebookAvailable();
    command(scope, "Send Screenshot to Lab Notebook", &TScope::SendScreenshottoLabNotebook1Click,
            notebook);
    scope->addSeparator();
    command(scope, "Oscilloscope Settings...", &TScope::ScopeSettings1Click);

    QMenu *panelsMenu = m_menuBar->addMenu(QStringLiteral("&Panels"));
    command(panelsMenu, "Increase Y-Magnification", &TScope::YSpinUpClick);
    command(panelsMenu, "Decrease Y-Magnification", &TScope::YSpinDownClick);
    panelsMenu->addSeparator();
    command(panelsMenu, "Y-Axis Autoscale", &TScope::YAxisAutoscale1Click);
    command(panelsMenu, "Panel Settings...", &TScope::PanelSettings1Click);

    QMenu *cursors = m_menuBar->addMenu(QStringLiteral("&Cursors"));
    command(cursors, "Reset Relative Values", &TScope::ResetRelativeValues1Click);
    command(cursors, "Copy Cursor Values to Lab Notebook",
            &TScope::CopyCursorValuestoLabNotebook1Click, notebook);

    QMenu *exportMenu = m_menuBar->addMenu(QStringLiteral("&Export"));
    command(exportMenu, "To Clipboard...", &TScope::CustomItem2Click);
    QMenu *toFile = exportMenu->addMenu(QStringLiteral("To Data File"));
    QMenu *asText = toFile->addMenu(QStringLiteral("As Text File"));
    command(asText, "ANSI encoding (8-bit)...", &TScope::CustomItem12Click);
    command(asText, "UNICODE encoding (16-bit)...", &TScope::CustomItem10Click);
    command(toFile, "As Binary File...", &TScope::CustomItem11Click);
    // The MATLAB export is enabled only when MatlabConnection reports a link.
    command(exportMenu, "To Matlab...", &TScope::CustomItem4Click, MatlabConnection::available());

    // Shown by mouseReleaseEvent on a right click.
    PopupMenu1 = new QMenu(this);
    command(PopupMenu1, "Reset Relative Cursor Values", &TScope::ResetRelativeValues1Click);
    command(PopupMenu1, "Copy Cursor Values to Lab Notebook",
            &TScope::CopyCursorValuestoLabNotebook1Click, notebook);

    m_toolBar = new ToolStrip(this);
    CreateToolButtons();
    auto *timeBase = new QFrame(m_toolBar);
    auto *caption = new QLabel(QStringLiteral("Time Base"), timeBase);
    TeSEdit1 = new QLineEdit(QStringLiteral("10"), timeBase);
    TeSEdit1->setAlignment(Qt::AlignRight);
    TeSEdit1->setFixedWidth(60);
    TimeBaseCombo = new QComboBox(timeBase);
    TimeBaseCombo->addItems(TimeBaseItems());
    TimeBaseCombo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // Lays the caption, the frames box and the list out left to right, each centred in the strip's
    // 29 rows, and sizes the frame to fit them.
    auto place = [&] {
        int x = 4;
        caption->adjustSize();
        caption->move(x, (29 - caption->height()) / 2);
        x += caption->width() + 6;
        TeSEdit1->move(x, (29 - TeSEdit1->sizeHint().height()) / 2);
        x += TeSEdit1->width() + 4;
        TimeBaseCombo->adjustSize();
        TimeBaseCombo->move(x, (29 - TimeBaseCombo->height()) / 2);
        timeBase->setFixedSize(x + TimeBaseCombo->width() + 4, 29);
    };
    place();
    m_toolBar->addWidget(timeBase);
    // activated comes only from the user, so setCurrentIndex in Initialize changes the item
    // without running TimeBaseComboClick.
    connect(TimeBaseCombo, &QComboBox::activated, this, [this] { TimeBaseComboClick(); });
    // Enter applies a typed frame count.
    connect(TeSEdit1, &QLineEdit::returnPressed, this, [this] { TeSEdit1KeyUp(); });
}

void TScope::CreateControls()
{
    auto panel = [this](const char *name) {
        auto *p = new QFrame(this);
        p->setObjectName(QLatin1String(name));
        p->setFrameShape(QFrame::StyledPanel);
        p->setAutoFillBackground(true);
        return p;
    };
    Panel1 = panel("Panel1");
    // Hidden and disabled until Initialize finds an episodic document.
    ComboBox1 = new QComboBox(Panel1);
    ComboBox1->setGeometry(2, 1, 140, 23);
    ComboBox1->hide();
    ComboBox1->setEnabled(false);
    connect(ComboBox1, &QComboBox::activated, this, [this] { ComboBox1Change(); });

    Panel2 = panel("Panel2");
    m_xScrollBar = new QScrollBar(Qt::Horizontal, Panel2);
    // valueChanged also fires on setValue and setRange, which is why the code sets this bar only
    // with bXChanging raised.
    connect(m_xScrollBar, &QScrollBar::valueChanged, this, &TScope::XScrollBarChange);
    timeperDivLabel = new QLabel(QStringLiteral("1 s per Division"), Panel2);
    timeperDivLabel->setAlignment(Qt::AlignCenter);
    XSpin = new TCustomSpin(Panel2);
    XSpin->setToolTip(QStringLiteral("X Zoom"));
    connect(XSpin, &TCustomSpin::UpClick, this, &TScope::XSpinUpClick);
    connect(XSpin, &TCustomSpin::DownClick, this, &TScope::XSpinDownClick);
    m_xMagLabel = new QLabel(QStringLiteral("1x"), Panel2);
    m_xMagLabel->setAlignment(Qt::AlignCenter);

    TePanel1 = panel("TePanel1");
    QPalette status = TePanel1->palette();
    status.setColor(QPalette::WindowText, Qt::white);
    status.setColor(QPalette::Window, QColor(0x40, 0x40, 0x40));
    TePanel1->setPalette(status);
    QFont segoe(QStringLiteral("Segoe UI"));
    segoe.setPointSizeF(font().pointSizeF());
    auto statusLabel = [&](const QString &text) {
        auto *l = new ElidedLabel(text, TePanel1);
        l->setFont(segoe);
        l->setFrameShape(QFrame::Panel);
        l->setFrameShadow(QFrame::Sunken);
        return l;
    };
    Label1 = statusLabel(QStringLiteral("Frame 1/10000"));
    StatusLabel2 = statusLabel(QStringLiteral("X"));
    StatusLabel3 = statusLabel(QStringLiteral("Y"));
    StatusLabel4 = statusLabel(QStringLiteral("rX"));
    StatusLabel5 = statusLabel(QStringLiteral("rY"));

    Panel3 = panel("Panel3");
    yTrackBar = new TVertTrackBar(Panel3);
    yTrackBar->setFocusPolicy(Qt::ClickFocus);
    connect(yTrackBar, &TVertTrackBar::OnChange, this, [this] { yTrackBarChange(); });
    yScrollBar = new QScrollBar(Qt::Vertical, Panel3);
    // The range covers every raw 16-bit value; the bar's value is the view's centre, yTop -
    // YExtent / 2 + 1.
    yScrollBar->setRange(-32768, 32767);
    yScrollBar->setSingleStep(512);
    yScrollBar->setPageStep(4096);
    // The filter turns a double click into yScrollBarDblClick.
    yScrollBar->installEventFilter(this);
    connect(yScrollBar, &QScrollBar::valueChanged, this, &TScope::yScrollBarChange);
    YSpin = new TCustomSpin(Panel3);
    YSpin->setToolTip(QStringLiteral("Y Zoom"));
    connect(YSpin, &TCustomSpin::UpClick, this, &TScope::YSpinUpClick);
    connect(YSpin, &TCustomSpin::DownClick, this, &TScope::YSpinDownClick);
    m_yMagLabel = new QLabel(QStringLiteral("1x"), Panel3);

    // Placed by ResizeControls directly above the scope area.
    m_xTrackBar = new THorzTrackBar(this);
    m_xTrackBar->setFocusPolicy(Qt::ClickFocus);
    connect(m_xTrackBar, &THorzTrackBar::OnChange, this, [this] { XTrackBarChange(); });
}

// ---------------------------------------------------------------- set-up

scopemath::Timing TScope::Timing() const
{
    // No document gives zero timing, which framed() and the frequency checks reject.
    if (!jovFile)
        return {};
    return {jovFile->AnalogChFrequency(), jovFile->FrameDuration()};
}

std::int32_t TScope::SampleCount() const
{
    const TAnalogFrameGroup *g = jovFile ? jovFile->AnalogFrameGroup() : nullptr;
    // Zero without a document or analog group.
    return g ? g->SampleCount() : 0;
}

void TScope::Initialize(TJovFile *fjovFile, int scopeIndex)
{
    jovFile = fjovFile;
    setWindowTitle(QFileInfo(jovFile->Filename()).fileName() + QStringLiteral(" - Oscilloscope ") +
                   QString::number(scopeIndex));
    // Panels are numbered by their order among the enabled channels, not by channel number.
    panels.clear();
    for (int ch = 0; ch < TAnalogFrameGroup::AnalogChCount; ++ch)
        if (jovFile->GetAnalogChsEnabled(ch))
            panels.push_back(std::make_unique<TDataPanel>(this, ch, int(panels.size())));
    // fPanelCount mirrors panels.size(); ActivePanel and SetActivePanelIndex check against it.
    fPanelCount = int(panels.size());
    SetLeastSize();
    // bXChanging keeps XScrollBarChange from moving the offset while setRange may shift the value.
    bXChanging = true;
    m_xScrollBar->setRange(0, std::max(SampleCount() - 1, 0));
    bXChanging = false;

    // The document's time base picks both the list item and the sweep size.
    const InitialTimeBase tb = InitialTimeBaseOf(jovFile->AnalogTimeBase(), Timing());
    SetSweepSize(tb.sweepSize);
    TimeBaseCombo->setCurrentIndex(tb.item);
    TeSEdit1->setVisible(tb.frames);
    if (tb.frames)
        TeSEdit1->setText(NumberLocale().toString(tb.frameCount, 'g', 15));
    // The view starts as the whole sweep.
    samplesInView = fSweepSize;
    LoadSweep();
    UpdateXScale();
    UpdateYLabels();
    // Frames show counting from 1.
    Label1->setText(QStringLiteral("Frame %1/%2").arg(FrameIndex() + 1).arg(FrameCount()));
    if (jovFile->IsEpisodic()) {
        ComboBox1->setEnabled(true);
        ComboBox1->show();
        // The blocker keeps filling and selecting the list from running ComboBox1Change.
        const QSignalBlocker quiet(ComboBox1);
        for (int e = 1; e <= jovFile->EpisodeCount(); ++e)
            ComboBox1->addItem(QStringLiteral("Episode ") + QString::number(e));
        ComboBox1->setCurrentIndex(jovFile->CurrentEpisodeIndex());
    }
    bScopeLoaded = true;
}

void TScope::SetSweepSize(std::int32_t n)
{
    // The old samples no longer match the size, so all are dropped and fSweepLength stays 0 until
    // LoadSweep runs.
    fSweepSize = std::max(n, MinSweepSize);
    fSweepLength = 0;
    for (auto &p : panels)
        p->sweepData.clear();
}

void TScope::LoadSweep()
{
    fSweepLength = 0;
    TAnalogFrameGroup *g = jovFile ? jovFile->AnalogFrameGroup() : nullptr;
    const double f = Timing().f;
    // Without a group, panels or a positive finite frequency every sweep is left empty.
    if (!g || panels.empty() || !(f > 0) || !std::isfinite(f)) {
        for (auto &p : panels)
            p->sweepData.clear();
        return;
    }
    // Only samples that exist are held: never more than the data past the offset.
    const std::int64_t available =
        std::max<std::int64_t>(std::int64_t(g->SampleCount()) - fXOffset, 0);
    const std::int32_t n = std::int32_t(std::min<std::int64_t>(fSweepSize, available));
    std::vector<std::int32_t> channels;
    for (auto &p : panels) {
        p->sweepData.resize(std::size_t(n));
        // Each panel's channel in the group is looked up by its panel index.
        channels.push_back(g->GetRealAnalogChIndex(p->panelIndex));
    }
    // Sample i is read at time (i + fXOffset) / f from every channel; the first instant any
    // channel cannot supply ends the sweep, so all panels hold the same fSweepLength samples.
    for (std::int32_t i = 0; i < n; ++i) {
        const double t = (double(i) + fXOffset) / f;
        bool all = true;
        for (std::size_t k = 0; k < panels.size() && all; ++k)
            all = g->GetSamples(channels[k], t, panels[k]->sweepData[std::size_t(i)]);
        if (!all)
            break;
        ++fSweepLength;
    }
    // Drops the slots beyond the samples read.
    for (auto &p : panels)
        p->sweepData.resize(std::size_t(fSweepLength));
}

// ---------------------------------------------------------------- properties

TDataPanel *TScope::ActivePanel() const
{
    // None while no panel is active or the index lies past the panels.
    if (fActivePanelIndex < 0 || fActivePanelIndex >= fPanelCount)
        return nullptr;
    return panels[std::size_t(fActivePanelIndex)].get();
}

int TScope::CurrentEpisodeIndex() const
{
    // The episode is the one the list shows.
    return ComboBox1->currentIndex();
}

std::int32_t TScope::FrameCount() const
{
    return FrameCountOf(SampleCount(), Timing());
}

std::int32_t TScope::FrameIndex() const
{
    // Example: offset 1500 at 1000 Hz and 0.5 s frames is frame 3, shown as 4 in the label.
    return FrameIndexOf(fXOffset, Timing());
}

void TScope::SetFrameIndex(std::int32_t value)
{
    const auto offset = OffsetOfFrame(value, Timing());
    // Nothing happens without frame timing or when the offset leaves 32 bits.
    if (!offset)
        return;
    // The scroll bar is set to fXOffset, which stays as it was when SetXOffset refuses the offset;
    // bXChanging keeps that setValue from calling back into SetXOffset.
    bXChanging = true;
    SetXOffset(*offset);
    m_xScrollBar->setValue(fXOffset);
    bXChanging = false;
}

void TScope::SetXOffset(std::int32_t v)
{
    // Negative offsets, offsets at or past the last sample and the current offset are ignored, the
    // last so that an unchanged sweep is not reloaded.
    if (v < 0 || v >= SampleCount() || v == fXOffset)
        return;
    fXOffset = v;
    LoadSweep();
    UpdateView();
}

bool TScope::SetTimeBase(double x)
{
    // A time that gives no valid sweep size leaves everything as it was and returns false.
    const auto n = SweepSizeOf(x, Timing().f);
    if (!n)
        return false;
    SetSweepSize(*n);
    fTimeBase = x;
    LoadSweep();
    // The x zoom survives a time-base change: 10 s at 1000 Hz under zoom x5 gives a sweep of 10000
    // and 2000 samples in view.
    samplesInView = std::max(fSweepSize / ZoomTable[std::size_t(XZoomIndex_)], MinSweepSize);
    UpdateXScale();
    Redraw();
    return true;
}

// ---------------------------------------------------------------- layout

void TScope::FormResize()
{
    // Resize events that come during construction are ignored.
    if (!bScopeLoaded)
        return;
    // The order matters: the panels are placed from the strips' geometry, the controls from the
    // panels' rectangles, and Redraw needs the resized image.
    LayoutStrips();
    LayoutPanels();
    ResizeControls();
    Redraw();
    update();
}

void TScope::resizeEvent(QResizeEvent *)
{
    FormResize();
}

void TScope::SetLeastSize()
{
    // Never below 300 x 200, and large enough that every control shows whole:
    // the five status fields side by side, each as wide as a frame counter of
    // five digits, the tool bar's controls in two rows at most, and each panel
    // high enough for its magnification over its zoom buttons.
    const int field = Label1->fontMetrics().horizontalAdvance(QStringLiteral("Frame 00000/00000")) +
                      2 * Label1->frameWidth() + 8;
    int widest = 0;
    for (QAction *a : m_toolBar->actions())
        if (QWidget *control = m_toolBar->widgetForAction(a))
            widest = std::max(widest, control->sizeHint().width());
    // Also wide enough for the y-axis area, the 75-column right-hand panel and 100 columns of
    // scope.
    const int w = std::max({300, 5 * field + 8, fyAxisAreaWidth + 75 + 100,
                            (m_toolBar->sizeHint().width() + 1) / 2 + widest});
    // Per panel: the magnification label, a 2-row gap, the 22-row zoom buttons and 4 rows more.
    const int panelHeight = m_yMagLabel->sizeHint().height() + 2 + 22 + 4;
    // 25, 57 and 26 are the heights LayoutStrips gives the episode bar, the bottom bar and the
    // status line.
    const int h = std::max(200, m_menuBar->sizeHint().height() + m_toolBar->heightForWidth(w) + 25 +
                                    57 + 26 + std::max(120, fPanelCount * panelHeight));
    setMinimumSize(w, h);
}

void TScope::LayoutStrips()
{
    // The fixed strips: menu and tool bar, episode bar, right-hand panel,
    // bottom bar and status line.
    const int w = width(), h = height();
    int y = 0;
    m_menuBar->setGeometry(0, y, w, m_menuBar->sizeHint().height());
    y += m_menuBar->height();
    m_toolBar->setGeometry(0, y, w, m_toolBar->heightForWidth(w));
    y += m_toolBar->height();
    Panel1->setGeometry(0, y, w, 25);
    TePanel1->setGeometry(0, h - 26, w, 26);
    Panel2->setGeometry(0, h - 26 - 57, w, 57);
    const int top = Panel1->geometry().bottom() + 1;
    // The right-hand panel fills the last 75 columns between the episode bar and the bottom bar,
    // never with negative height.
    Panel3->setGeometry(w - 75, top, 75, std::max(Panel2->y() - top, 0));
    // Status labels side by side.
    const int sw = std::max((w - 8) / 5, 10);
    ElidedLabel *labels[] = {Label1, StatusLabel2, StatusLabel3, StatusLabel4, StatusLabel5};
    for (int k = 0; k < 5; ++k)
        labels[k]->setGeometry(2 + k * sw, 2, sw - 2, 22);
}

void TScope::LayoutPanels()
{
    // B, R and E are the first row below the episode bar, the last column left of the right-hand
    // panel and the last row above the bottom bar.
    const int B = Panel1->geometry().bottom() + 1;
    const int R = Panel3->x() - 1;
    const int E = Panel2->y() - 1;
    drawingRect = QRect(QPoint(0, B), QPoint(R, E));
    xAxisAreaRect =
        QRect(QPoint(fyAxisAreaWidth, 0), QPoint(R, Panel3->height() - m_xScrollBar->height() - 1));
    yAxisAreaRect = QRect(QPoint(0, B), QPoint(fyAxisAreaWidth - 1, E));
    // The scope area is the drawing area without the y-axis columns.
    scopeRect = QRect(QPoint(fyAxisAreaWidth, B), QPoint(R, E));
    // One MinMax per scope column, refilled by each DrawTrace; it is resized only when the area
    // has at least two columns.
    if (scopeRect.left() < scopeRect.right())
        trace.assign(std::size_t(scopeRect.width()), {});
    const auto rows = SplitPanels(scopeRect.top(), scopeRect.bottom(), fPanelCount);
    for (std::size_t k = 0; k < panels.size(); ++k) {
        TDataPanel &p = *panels[k];
        p.panelScopeArea =
            QRect(QPoint(scopeRect.left(), rows[k].top), QPoint(scopeRect.right(), rows[k].bottom));
        p.drawingRect = QRect(QPoint(0, rows[k].top), QPoint(scopeRect.right(), rows[k].bottom));
        p.yAxisAreaRect =
            QRect(QPoint(0, rows[k].top), QPoint(fyAxisAreaWidth - 1, rows[k].bottom));
        // paneYOffset is the panel's first row inside the scope area and so inside
        // offscreenBitmap.
        p.paneYOffset = rows[k].top - rows[0].top;
    }
}

void TScope::ResizeControls()
{
    // fbResizing keeps the track and scroll bar handlers from acting on the positions set below.
    fbResizing = true;
    const QSize area(std::max(scopeRect.width(), 1), std::max(scopeRect.height(), 1));
    // A new image is made only when the size changes; its contents stay undefined until Redraw,
    // which FormResize runs next.
    if (offscreenBitmap.size() != area)
        offscreenBitmap = QImage(area, QImage::Format_RGB32);
    const int sbH = m_xScrollBar->sizeHint().height();
    m_xScrollBar->setGeometry(fyAxisAreaWidth, Panel2->height() - sbH, scopeRect.width(), sbH);
    timeperDivLabel->adjustSize();
    timeperDivLabel->setGeometry(fyAxisAreaWidth, 4, scopeRect.width(), timeperDivLabel->height());
    // The x track bar takes the 17 rows just above the scope area, over the episode bar, and is
    // raised so that bar does not hide it.
    m_xTrackBar->setGeometry(fyAxisAreaWidth, scopeRect.top() - 17 - 1, scopeRect.width(), 17);
    m_xTrackBar->raise();
    XSpin->setGeometry(scopeRect.right() + 1 + 3, Panel2->height() - 22, 17, 22);
    m_xMagLabel->adjustSize();
    m_xMagLabel->move(XSpin->x() + (XSpin->width() - m_xMagLabel->width()) / 2,
                      XSpin->y() - 5 - m_xMagLabel->height());
    for (auto &p : panels) {
        p->vertButton->setVisible(fDisplay.bShowChannelButtons);
        p->vertButton->setGeometry(p->yAxisAreaRect.left(), p->drawingRect.top(), fVerticalBtnWidth,
                                   p->drawingRect.height());
    }
    if (TDataPanel *p = ActivePanel()) {
        const int oldMax = yTrackBar->Max();
        PlaceYControls(*p);
        // The active panel's y cursor keeps its share of the track: at position 25 of 100, a panel
        // grown to a maximum of 200 puts it at 50.
        const int newMax = std::max(p->drawingRect.bottom() - p->drawingRect.top(), 1);
        const int oldPos = yTrackBar->Position();
        yTrackBar->setMin(0);
        yTrackBar->setMax(newMax);
        const int pos = oldMax > 0 ? MulDiv(oldPos, newMax, oldMax) : 0;
        yTrackBar->setPosition(std::clamp(pos, 0, newMax));
        // The row counts from the top while the track position counts from the bottom.
        p->physYCursorPosition = newMax - yTrackBar->Position();
        // The value is the one of the row the cursor stands on, also at the
        // first layout, where it starts on the panel's bottom row.
        p->yCursorPos = p->TrackPosToRaw(yTrackBar->Position());
        // The reference row scales the same way.
        p->physrYCursorPosition = oldMax > 0 ? MulDiv(p->physrYCursorPosition, newMax, oldMax) : 0;
        yScrollBar->setValue(p->yTop - p->YExtent / 2 + 1);
        // Inactive panels keep their rows, only cut to their new heights.
        for (auto &other : panels)
            if (other.get() != p) {
                other->physYCursorPosition =
                    std::clamp(other->physYCursorPosition, 0, std::max(other->H(), 0));
                other->physrYCursorPosition =
                    std::clamp(other->physrYCursorPosition, 0, std::max(other->H(), 0));
            }
    }
    // The x cursor and its reference scale with the scope width as the y cursor does with the
    // panel height.
    const int oldXMax = m_xTrackBar->Max();
    const int newXMax = std::max(scopeRect.right() - scopeRect.left(), 1);
    const int xPos = oldXMax > 0 ? MulDiv(physXCursorPosition, newXMax, oldXMax) : 0;
    const int rxPos = oldXMax > 0 ? MulDiv(physrXCursorPosition, newXMax, oldXMax) : 0;
    m_xTrackBar->SetParams(newXMax, 0, std::clamp(xPos, 0, newXMax));
    m_xTrackBar->update();
    physXCursorPosition = m_xTrackBar->Position();
    physrXCursorPosition = std::clamp(rxPos, 0, newXMax);
    bXChanging = true;
    m_xScrollBar->setValue(fXOffset);
    bXChanging = false;
    fbResizing = false;
    // The labels read the values set above.
    UpdateYLabels();
}

void TScope::PlaceYControls(const TDataPanel &p)
{
    // In the right-hand panel's coordinates, beside the active panel's rows.
    const int top = p.drawingRect.top() - Panel3->y();
    const int h = std::max(p.drawingRect.height(), 0);
    yTrackBar->setGeometry(0, top, 17, h);
    const int sbW = yScrollBar->sizeHint().width();
    yScrollBar->setGeometry(17, top, sbW, h);
    // The magnification stands over the zoom buttons, both inside the panel.
    m_yMagLabel->adjustSize();
    // Centred on the panel where there is room, but never over the magnification label.
    const int spinTop = std::max(top + (h - 22) / 2, top + m_yMagLabel->height() + 2);
    YSpin->setGeometry(17 + sbW + 2, spinTop, 17, 22);
    m_yMagLabel->move(YSpin->x(), std::max(top, YSpin->y() - 24));
}

// ---------------------------------------------------------------- drawing

QColor TScope::ButtonFace() const
{
    return palette().color(QPalette::Button);
}

void TScope::Redraw()
{
    // Nothing to draw before loading or in an empty scope area.
    if (!bScopeLoaded || scopeRect.width() < 1 || scopeRect.height() < 1)
        return;
    // The background overwrites the whole image, the traces come next and the XOR cursors last, so
    // drawing a cursor once more removes it without touching the traces below.
    DrawBackground(offscreenBitmap.rect());
    DrawTraces();
    DrawVertCursor();
    if (TDataPanel *p = ActivePanel())
        DrawHorzCursor(*p);
    // Only the scope area is repainted from the image.
    update(scopeRect);
}

void TScope::DrawBackground(const QRect &q)
{
    QPainter p(&offscreenBitmap);
    p.fillRect(q, toQColor(fDisplay.backgroundColor));
    p.setClipRect(q);
    const int w = offscreenBitmap.width();
    if (fDisplay.bShowGrid && !panels.empty()) {
        QPen grid(toQColor(fDisplay.gridColor), 1, toQtPenStyle(TPenStyle(fDisplay.gridStyle)));
        p.setPen(grid);
        p.setBackgroundMode(Qt::TransparentMode);
        const int lastRow = offscreenBitmap.height() - 1;
        // Example: 500 columns and 10 divisions put lines at 50, 100 .. 450.
        for (int n = 1; n < fDisplay.xdivisionCount; ++n) {
            const int x = MulDiv(n, w, fDisplay.xdivisionCount);
            p.drawLine(x, lastRow, x, 0);
        }
        // Each panel gets its own horizontal divisions over its rows.
        for (auto &panel : panels) {
            const int top = panel->paneYOffset, bottom = top + panel->H();
            for (int n = 1; n < fDisplay.yDivisionCount; ++n) {
                const int y = top + MulDiv(n, bottom - top + 1, fDisplay.yDivisionCount);
                p.drawLine(0, y, w - 1, y);
            }
        }
    }
    // Each panel's top, bottom and left edges.
    if (fDisplay.bShowPanelSeparator) {
        p.setPen(QPen(toQColor(fDisplay.panelSeparatorColor), 1, Qt::SolidLine));
        for (auto &panel : panels) {
            const int top = panel->paneYOffset, bottom = top + panel->H();
            p.drawLine(0, top, w - 1, top);
            p.drawLine(0, bottom, w - 1, bottom);
            p.drawLine(0, top, 0, bottom);
        }
    }
}

void TScope::DrawTraces()
{
    for (auto &p : panels)
        DrawTrace(*p);
}

void TScope::DrawTrace(TDataPanel &panel)
{
    if (fSweepLength <= 0 || trace.empty())
        return;
    const int W = int(trace.size());
    // trace is shared by all panels and overwritten on each call.
    const Filled filled =
        DecimateColumns(panel.sweepData.data(), fSweepLength, samplesInView, W, trace.data());
    if (!filled.any())
        return;
    // The scale comes from the columns just decimated and the flag is spent at once, so autoscale
    // acts for one draw only.
    if (panel.bAutoScale) {
        std::int32_t highest = -32768, lowest = 32767;
        for (int c = filled.first; c <= filled.last; ++c) {
            highest = std::max<std::int32_t>(highest, trace[std::size_t(c)].max);
            lowest = std::min<std::int32_t>(lowest, trace[std::size_t(c)].min);
        }
        panel.SetScale(Autoscale(highest, lowest));
        panel.bAutoScale = false;
    }
    const int H = panel.H();
    const int top = panel.paneYOffset, bottom = top + H;
    // A window squeezed below its strips has no rows to draw into.
    if (H < 0 || top < 0 || bottom >= offscreenBitmap.height())
        return;
    // Values outside the view are drawn on the panel's edge rows rather than in a neighbour.
    auto row = [&](std::int16_t v) { return std::clamp(panel.RawToPixel(v) + top, top, bottom); };
    // Each column adds its highest, then its lowest point; joined in one polyline these give a
    // vertical stroke per column connected to the next.
    m_polyline.resize(std::size_t(2 * (filled.last - filled.first + 1)));
    QPoint *pt = m_polyline.data();
    for (int c = filled.first; c <= filled.last; ++c) {
        const MinMax &m = trace[std::size_t(c)];
        *pt++ = QPoint(c, row(m.max));
        *pt++ = QPoint(c, row(m.min));
    }
    QPainter p(&offscreenBitmap);
    p.setPen(QPen(toQColor(panel.activeTraceColor), 1));
    p.drawPolyline(m_polyline.data(), int(m_polyline.size()));
}

// A dotted line XORed into the image: every other pixel from its start, so
// that drawing it twice restores every pixel. The pixels change as the
// painter's RasterOp_SourceXorDestination changes them (colour bits XORed,
// the image stays opaque), written straight into the image: the painter's
// raster operations take a slow path that costs a hundred times more.
void XorDots(QImage &image, TColor color, QPoint from, QPoint step, int count)
{
    const QRgb bits = toQRgb(color) & 0x00FFFFFF;
    const QRect bounds = image.rect();
    for (int k = 0; k < count; k += 2) {
        const QPoint at = from + step * k;
        // The cast needs 32-bit pixels, which offscreenBitmap has, being always made as
        // Format_RGB32.
        if (bounds.contains(at))
            reinterpret_cast<QRgb *>(image.scanLine(at.y()))[at.x()] ^= bits;
    }
}

void TScope::DrawVertCursor()
{
    if (!fDisplay.bShowVerticalCursor || offscreenBitmap.isNull())
        return;
    // The cursor runs down the whole image at its column, across all panels.
    XorDots(offscreenBitmap, fDisplay.cursorColor, QPoint(physXCursorPosition, 0), QPoint(0, 1),
            offscreenBitmap.height());
}

void TScope::DrawHorzCursor(TDataPanel &panel)
{
    if (!fDisplay.bShowHorizontalCursor || offscreenBitmap.isNull())
        return;
    // The active panel's cursor, at its row inside the image, across the panel's width.
    XorDots(offscreenBitmap, fDisplay.cursorColor,
            QPoint(0, panel.physYCursorPosition + panel.paneYOffset), QPoint(1, 0),
            panel.panelScopeArea.width());
}

void TScope::ShowVertCursor()
{
    // Schedules a repaint of three columns around the cursor, in window coordinates; the image
    // already holds the change.
    update(
        QRect(scopeRect.left() + physXCursorPosition - 1, scopeRect.top(), 3, scopeRect.height()));
}

void TScope::ShowHorzCursor(const TDataPanel &panel)
{
    update(QRect(scopeRect.left(),
                 scopeRect.top() + panel.physYCursorPosition + panel.paneYOffset - 1,
                 scopeRect.width(), 3));
}

std::vector<TScope::AxisLabel> TScope::YAxisLabels(const TDataPanel &panel) const
{
    std::vector<AxisLabel> labels;
    if (!fDisplay.bShowYAxis)
        return labels;
    const int H = panel.H();
    // One label per inner division line, with the value at that row; the row is in window
    // coordinates.
    for (int n = 1; n < fDisplay.yDivisionCount; ++n) {
        const int p = MulDiv(n, H, fDisplay.yDivisionCount);
        labels.push_back({panel.drawingRect.top() + p, panel.FormatValue(panel.PixelToRaw(p))});
    }
    return labels;
}

void TScope::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    const QRect clip = event->rect();
    // Whatever the strips and the scope area leave: button face.
    p.fillRect(clip, ButtonFace());
    if (!bScopeLoaded)
        return;
    // Only the part of the image inside the clip is copied.
    if (clip.intersects(scopeRect) && !offscreenBitmap.isNull()) {
        const QRect P = clip.intersected(scopeRect);
        p.drawImage(P.topLeft(), offscreenBitmap, P.translated(-scopeRect.topLeft()));
    }
    if (fDisplay.bShowYAxis && clip.intersects(yAxisAreaRect)) {
        p.setPen(palette().color(QPalette::WindowText));
        const QFontMetrics fm(font());
        const int right = yAxisAreaRect.right();
        for (auto &panel : panels)
            for (const AxisLabel &l : YAxisLabels(*panel)) {
                const int w = fm.horizontalAdvance(l.text);
                // The text ends 12 columns left of the axis edge, its rectangle widened by the
                // button width, and the tick fills the last 10 columns.
                p.drawText(QRect(right - 12 - w - fVerticalBtnWidth, l.row - fm.height() / 2,
                                 w + fVerticalBtnWidth, fm.height()),
                           Qt::AlignRight | Qt::AlignVCenter, l.text);
                p.drawLine(right - 10, l.row, right - 1, l.row);
            }
    }
}

// ---------------------------------------------------------------- cursors

void TScope::XTrackBarChange()
{
    if (fbResizing || bXChanging)
        return;
    // The old cursor is drawn again first to XOR it away; moving physXCursorPosition before this
    // would leave its dots behind.
    DrawVertCursor();
    ShowVertCursor();
    // Kept inside the image's columns.
    physXCursorPosition =
        std::clamp(m_xTrackBar->Position(), 0, std::max(offscreenBitmap.width() - 1, 0));
    xCursorPos =
        ScreenXToSample(physXCursorPosition, samplesInView, offscreenBitmap.width(), fXOffset);
    DrawVertCursor();
    ShowVertCursor();
    UpdateXLabels();
}

void TScope::yTrackBarChange()
{
    TDataPanel *p = ActivePanel();
    if (fbResizing || bYChanging || !p)
        return;
    DrawHorzCursor(*p);
    ShowHorzCursor(*p);
    // The track position counts from the bottom, the row from the top.
    p->yCursorPos = p->TrackPosToRaw(yTrackBar->Position());
    p->physYCursorPosition = yTrackBar->Max() - yTrackBar->Position();
    DrawHorzCursor(*p);
    ShowHorzCursor(*p);
    UpdateYLabels();
}

void TScope::UpdateXLabels()
{
    const double f = Timing().f;
    StatusLabel2->setText(QStringLiteral("X = ") + FormatTime(xCursorPos, f));
    // rX is the distance from the reference to the cursor, in 64 bits so the difference of two
    // 32-bit samples cannot overflow.
    StatusLabel4->setText(QStringLiteral("rX = ") +
                          FormatTime(std::int64_t(xCursorPos) - rXCursorPos, f));
}

void TScope::UpdateYLabels()
{
    const TDataPanel *p = ActivePanel();
    if (!p)
        return;
    StatusLabel3->setText(QStringLiteral("Y = ") + p->FormatValue(p->yCursorPos));
    StatusLabel5->setText(QStringLiteral("rY = ") + p->FormatValue(p->yCursorPos - p->ryCursorPos));
}

void TScope::UpdateCursorLabels()
{
    UpdateXLabels();
    UpdateYLabels();
}

void TScope::ResetRelativeValues1Click()
{
    if (TDataPanel *p = ActivePanel()) {
        // The reference takes the cursor's place, so rX and rY read zero.
        p->ryCursorPos = p->yCursorPos;
        p->physrYCursorPosition = p->physYCursorPosition;
    }
    rXCursorPos = xCursorPos;
    physrXCursorPosition = physXCursorPosition;
    UpdateCursorLabels();
}

void TScope::SetActivePanelIndex(int v)
{
    if (v < 0 || v >= fPanelCount)
        return;
    // bYChanging keeps yTrackBarChange and yScrollBarChange out while the controls take the new
    // panel's values.
    bYChanging = true;
    if (TDataPanel *old = ActivePanel()) {
        old->vertButton->setChecked(false);
        // Only the active panel's horizontal cursor is drawn, so the old one is XORed away.
        DrawHorzCursor(*old);
        ShowHorzCursor(*old);
    }
    TDataPanel &p = *panels[std::size_t(v)];
    p.vertButton->setChecked(true);
    fActivePanelIndex = v;
    PlaceYControls(p);
    const int M = std::max(p.H(), 1);
    yTrackBar->setMin(0);
    yTrackBar->setMax(M);
    // The panel's stored raw cursor value gives its track position.
    yTrackBar->setPosition(p.RawToTrackPos(p.yCursorPos));
    p.physYCursorPosition = yTrackBar->Max() - yTrackBar->Position();
    yScrollBar->setValue(p.yTop - p.YExtent / 2 + 1);
    // Example: extent 32768 shows x2.
    m_yMagLabel->setText(QStringLiteral("x%1").arg(65536 / p.YExtent));
    DrawHorzCursor(p);
    ShowHorzCursor(p);
    UpdateYLabels();
    bYChanging = false;
}

void TScope::ChannelButtonClick(int panelIndex)
{
    if (bClosing)
        return;
    SetActivePanelIndex(panelIndex);
    // The active panel's button stays down.
    if (TDataPanel *p = ActivePanel())
        p->vertButton->setChecked(true);
}

// ---------------------------------------------------------------- horizontal scale

void TScope::UpdateXScale()
{
    // The frames wording is used whenever the list shows "Frames".
    timeperDivLabel->setText(TimePerDivText(samplesInView, Timing(), fDisplay.xdivisionCount,
                                            TimeBaseCombo->currentIndex() == FramesItem));
    m_xMagLabel->setText(QStringLiteral("x%1").arg(ZoomTable[std::size_t(XZoomIndex_)]));
    m_xMagLabel->adjustSize();
    const int w = offscreenBitmap.width();
    // The cursors keep their columns; their samples are worked out again for the new view.
    rXCursorPos = ScreenXToSample(physrXCursorPosition, samplesInView, w, fXOffset);
    xCursorPos = ScreenXToSample(physXCursorPosition, samplesInView, w, fXOffset);
    UpdateXLabels();
}

void TScope::UpdateView()
{
    Redraw();
    const int w = offscreenBitmap.width();
    // After an offset change the cursors keep their columns and move to the new samples under
    // them.
    rXCursorPos = ScreenXToSample(physrXCursorPosition, samplesInView, w, fXOffset);
    xCursorPos = ScreenXToSample(physXCursorPosition, samplesInView, w, fXOffset);
    UpdateXLabels();
    Label1->setText(QStringLiteral("Frame %1/%2").arg(FrameIndex() + 1).arg(FrameCount()));
}

void TScope::XScrollBarChange(int position)
{
    if (bXChanging)
        return;
    // The scroll value is the sample offset.
    SetXOffset(position);
    UpdateXScale();
    Redraw();
}

void TScope::XSpinUpClick()
{
    // The index stops at 9, the table's last factor x1000; a sweep of 10000 then shows 10 samples.
    if (XZoomIndex_ <= 8)
        ++XZoomIndex_;
    samplesInView = std::max(fSweepSize / ZoomTable[std::size_t(XZoomIndex_)], MinSweepSize);
    UpdateXScale();
    Redraw();
}

void TScope::XSpinDownClick()
{
    // The index stops at 0, factor x1, the whole sweep.
    if (XZoomIndex_ >= 1)
        --XZoomIndex_;
    samplesInView = std::max(fSweepSize / ZoomTable[std::size_t(XZoomIndex_)], MinSweepSize);
    UpdateXScale();
    Redraw();
}

QString TScope::FramesText() const
{
    const double d = Timing().d;
    // The current time base in frames with three decimals; 0 without a frame duration.
    return NumberLocale().toString(d > 0 ? fTimeBase / d : 0.0, 'f', 3);
}

void TScope::ApplyFramesBox()
{
    const auto typed = ParseTypedNumber(TeSEdit1->text());
    const scopemath::Timing t = Timing();
    // Text that does not parse brings an error box.
    if (!typed) {
        PromptService::messageDlg(
            QStringLiteral("'%1' is not a valid floating point value.").arg(TeSEdit1->text()),
            mtError, {mbOK}, this);
    } else if (t.framed()) {
        const std::int64_t m = Round(*typed * t.d * t.f);
        // Only a count whose samples lie between 1 and the document's sample count is applied; any
        // other is refused without a box.
        if (m > 0 && m <= SampleCount()) {
            // A whole number of frames is taken as it is typed.
            bool isInt = false;
            const int k = TeSEdit1->text().trimmed().toInt(&isInt);
            SetTimeBase((isInt ? double(k) : *typed) * t.d);
        }
    }
    // The box always ends showing the time base in force, so a refused entry is replaced.
    TeSEdit1->setText(FramesText());
}

void TScope::TimeBaseComboClick()
{
    if (!bScopeLoaded)
        return;
    const int item = TimeBaseCombo->currentIndex();
    // The frames box shows only for the "Frames" item.
    TeSEdit1->setVisible(item == FramesItem);
    if (item == FramesItem)
        ApplyFramesBox();
    else if (item >= 0 && item < int(TimeBaseTable.size()))
        SetTimeBase(TimeBaseTable[std::size_t(item)]);
}

void TScope::TeSEdit1KeyUp()
{
    ApplyFramesBox();
}

// ---------------------------------------------------------------- vertical scale

void TScope::UpdateYScale()
{
    TDataPanel *p = ActivePanel();
    if (!p)
        return;
    // bYChanging so the setPosition and setValue below do not call back into the handlers.
    bYChanging = true;
    m_yMagLabel->setText(QStringLiteral("x%1").arg(65536 / std::max(p->YExtent, 1)));
    m_yMagLabel->adjustSize();
    // The cursors keep their rows; their raw values follow the new scale and the track bar moves
    // to the new value.
    p->yCursorPos = p->PixelToRaw(p->physYCursorPosition);
    p->ryCursorPos = p->PixelToRaw(p->physrYCursorPosition);
    yTrackBar->setPosition(p->RawToTrackPos(p->yCursorPos));
    p->physYCursorPosition = yTrackBar->Max() - yTrackBar->Position();
    yScrollBar->setValue(p->yTop - p->YExtent / 2 + 1);
    UpdateYLabels();
    bYChanging = false;
    Redraw();
    update();
}

void TScope::yScrollBarChange(int position)
{
    TDataPanel *p = ActivePanel();
    if (bYChanging || fbResizing || !p)
        return;
    // Inverts the value set elsewhere, yTop - YExtent / 2 + 1: extent 201 at position 0 gives yTop
    // 99.
    p->yTop = p->YExtent / 2 + position - 1;
    UpdateYScale();
}

void TScope::yScrollBarDblClick()
{
    // Zero puts the view's centre on raw 0 through yScrollBarChange; a bar already at 0 emits
    // nothing.
    yScrollBar->setValue(0);
}

void TScope::YSpinUpClick()
{
    TDataPanel *p = ActivePanel();
    if (!p)
        return;
    // At the table's end the scale stays as it is.
    if (const auto s = YZoomIn(p->Scale())) {
        p->SetScale(*s);
        UpdateYScale();
    }
}

void TScope::YSpinDownClick()
{
    TDataPanel *p = ActivePanel();
    if (!p)
        return;
    if (const auto s = YZoomOut(p->Scale())) {
        p->SetScale(*s);
        UpdateYScale();
    }
}

void TScope::YAxisAutoscale1Click()
{
    TDataPanel *p = ActivePanel();
    if (!p)
        return;
    // DrawTrace computes the scale from the visible columns and spends the flag; it is cleared
    // again for the case where DrawTrace returned before reaching it. Redraw then paints every
    // panel with the new scale.
    p->bAutoScale = true;
    DrawTrace(*p);
    p->bAutoScale = false;
    UpdateYScale();
    Redraw();
}

// ---------------------------------------------------------------- episodes

void TScope::SelectEpisode(std::int32_t episodeIndex)
{
    // The blocker keeps a document-driven change from running ComboBox1Change, which would load
    // the episode and jump to frame 0.
    const QSignalBlocker quiet(ComboBox1);
    ComboBox1->setCurrentIndex(episodeIndex);
}

void TScope::SetEpisodeAndFrameIndice(std::int32_t newepisodeIndex, std::int32_t newframeIndex)
{
    if (!jovFile || bClosing)
        return;
    bool changed = false;
    if (jovFile->IsEpisodic() && newepisodeIndex != ComboBox1->currentIndex()) {
        // The flags keep the handlers from treating the change as the user's.
        bXChanging = bChangingEpisode = true;
        SelectEpisode(newepisodeIndex);
        bXChanging = bChangingEpisode = false;
        changed = true;
    }
    // The sweep is read again at the current offset, for a new episode too.
    LoadSweep();
    if (changed) {
        bXChanging = true;
        // The scroll range follows the new episode's length.
        m_xScrollBar->setMaximum(std::max(SampleCount() - 1, 0));
        bXChanging = false;
    }
    SetFrameIndex(newframeIndex);
    UpdateView();
}

void TScope::ResetXScroll()
{
    bXChanging = true;
    m_xScrollBar->setMaximum(std::max(SampleCount() - 1, 0));
    m_xScrollBar->setValue(0);
    fXOffset = 0;
    LoadSweep();
    UpdateView();
    bXChanging = false;
}

void TScope::ComboBox1Change()
{
    if (bChangingEpisode || !bScopeLoaded || !jovFile || bClosing)
        return;
    // The user's episode is loaded into the document and the view restarts at its first sample.
    jovFile->SetEpisode(ComboBox1->currentIndex());
    jovFile->ForceLoadFrame(0);
    jovFile->ForceLoadAnalog(0);
    SetFrameIndex(0);
    ResetXScroll();
    LoadSweep();
    UpdateView();
}

// ---------------------------------------------------------------- dialogs

void TScope::ScopeSettings1Click()
{
    const ModalScope scope(this);
    TscopeSettings dialog(this);
    dialog.SetScope(this);
    // Turning channel buttons on or off changes the layout, so the old value decides between a
    // full resize and a redraw.
    const bool oldButtons = fDisplay.bShowChannelButtons;
    if (execGuarded(this, dialog) == QDialog::Accepted)
        ApplyScopeSettings(oldButtons);
}

void TScope::ApplyScopeSettings(bool oldShowChannelButtons)
{
    timeperDivLabel->setVisible(fDisplay.bShowGrid);
    UpdateXScale();
    if (oldShowChannelButtons == fDisplay.bShowChannelButtons) {
        Redraw();
        update();
    } else {
        FormResize();
    }
}

void TScope::PanelSettings1Click()
{
    if (!ActivePanel())
        return;
    const ModalScope scope(this);
    // bYChanging stays raised while the dialog is open and its values are applied.
    bYChanging = true;
    TpanelSettings dialog(this);
    dialog.SetScope(this);
    if (execGuarded(this, dialog) == QDialog::Accepted)
        ApplyPanelSettings();
    bYChanging = false;
}

void TScope::ApplyPanelSettings()
{
    UpdateYScale();
    update();
}

// ---------------------------------------------------------------- events

void TScope::mouseReleaseEvent(QMouseEvent *event)
{
    // The menu opens at the pointer's screen position.
    if (event->button() == Qt::RightButton)
        PopupMenu1->popup(event->globalPosition().toPoint());
    QWidget::mouseReleaseEvent(event);
}

bool TScope::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == yScrollBar && event->type() == QEvent::MouseButtonDblClick) {
        yScrollBarDblClick();
        // The double click is consumed.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

bool TScope::ClosesQuietly() const
{
    // No error box while the document is closing or the program terminates.
    return (jovFile && jovFile->Closing()) || (m_ui && m_ui->AppTerminates());
}

void TScope::closeEvent(QCloseEvent *event)
{
    // The values are kept before the window counts as closing, so that a box
    // on it can still tell of a failure.
    if (!m_settingsSaved) {
        m_settingsSaved = true;
        TRegistryIniFile ini(QStringLiteral("Orlix"));
        if (!SaveSettings(ini) && !ClosesQuietly())
            PromptService::messageDlg(SettingsNotWrittenText(ini), mtError, {mbOK}, this);
        // Its document closed it while the box was up: that close is done.
        if (bClosing) {
            event->accept();
            return;
        }
    }
    bClosing = true;
    const bool quiet = ClosesQuietly();
    // The close message is posted once, and only when neither the document nor the program is
    // closing.
    if (!quiet && !m_closePosted)
        m_closePosted = orlix::PostOrlixMessage(orlix::WM_CLOSEORLIXWINDOW, 0, m_windowId);
    // From here on the document may go at any time.
    jovFile = nullptr;
    // WA_DeleteOnClose: destroyed once the handler has returned; under a
    // running dialog only hidden, and deleted when the outermost one returns.
    event->accept();
}

std::unique_ptr<ModalHold> TScope::HoldForModal()
{
    // The hold gets the document and a way to ask whether this window is closing.
    return std::make_unique<TDocumentModalHold>(jovFile, [this] { return bClosing; });
}
