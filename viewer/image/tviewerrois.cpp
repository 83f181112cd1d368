// The viewer's commands on the ROIs it holds: selection by double click and
// its popup, moving the selected ROI with keys, hiding and numbering, plots
// over a frame range, the ROI file, the mask export and the detection.

#include "viewer/image/tviewer.h"

#include "common/floatformat.h"
#include "common/widgets/promptservice.h"
#include "common/widgets/waitcursor.h"
#include "datafile/tjovfile.h"
#include "viewer/dialogs/tdetectroidlg.h"
#include "viewer/dialogs/texportroidlg.h"
#include "viewer/dialogs/tplotroidlg.h"
#include "viewer/iviewerhost.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QSpinBox>

#include <limits>
#include <memory>

namespace {

// The digit 1..4 of the key row above the letters, 0 for any other key. With
// Shift held the key reports its shifted symbol ("!" on a US layout, other
// symbols elsewhere), so the key is known by its XKB key code where the
// window system gives one (the digits 1..4 are codes 10..13).
int TopRowDigit(const QKeyEvent &event)
{
    // Native codes 10..13 give the digits 1..4 by subtracting 9, so code 12 gives 3. When the
    // native code is outside that range, the Qt key value is used instead: an unshifted '2' gives
    // 2.
    const quint32 code = event.nativeScanCode();
    if (code >= 10 && code <= 13)
        return int(code) - 9;
    if (event.key() >= Qt::Key_1 && event.key() <= Qt::Key_4)
        return event.key() - Qt::Key_0;
    return 0;
}

} // namespace

// Builds every ROI command and binds it to its member handler. A null handler means the item is
// built but never connected.
void TViewer::CreateROICommands()
{
    PopupMenu2 = findChild<QMenu *>(QStringLiteral("PopupMenu2"));
    const std::pair<QAction *, void (TViewer::*)()> commands[] = {
        {MenuItem(PopupMenu2, "Set/Reset ROI as background"), &TViewer::SetROIasbackground1Click},
        {MenuItem(PopupMenu2, "Plot ROI"), &TViewer::PlotROI1Click},
        {MenuItem(PopupMenu2, "Move ROI (Shift + 1,2,3, or 4 keys)"), nullptr},
        {MenuItem(PopupMenu2, "Change Color..."), &TViewer::ChangeColor1Click},
        {MenuItem(PopupMenu2, "Delete ROI"), &TViewer::DeleteROI1Click},
        {HideROIs, &TViewer::HideROIs1Click},
        {ShowROINumbers, &TViewer::ShowROINumberMenuItemClick},
        {MenuItem(ROIsMenu, "&Plot ROI..."), &TViewer::PlotROIofObjects1Click},
        {MenuItem(ROIsMenu, "E&xport ROI Masks to Matlab..."), &TViewer::ExportROIsMenuItemClick},
        {MenuItem(ROIsMenu, "&Delete all ROIs"), &TViewer::DeleteallObjects1Click},
        {MenuItem(ROIsMenu, "Save ROIs..."), &TViewer::SaveROIsMenuItemClick},
        {MenuItem(ROIsMenu, "Load ROIs..."), &TViewer::CustomItem9Click},
        {MenuItem(ROIsMenu, "Detect ROIs..."), &TViewer::FindObjects1Click},
    };
    // Every item goes through m_commands.build, including the move item, which has no handler and
    // is only built.
    for (const auto &[item, handler] : commands) {
        m_commands.build(item);
        if (!handler)
            continue;
        // The toggles set their own check marks: Qt's toggle is undone first.
        connect(item, &QAction::triggered, this, [this, item, h = handler] {
            // Without this flip back, the handler's own setChecked would undo Qt's toggle, so the
            // check mark would never change.
            if (item->isCheckable())
                item->setChecked(!item->isChecked());
            (this->*h)();
        });
    }
    // The move item only tells of the keys that move a ROI.
    for (QAction *a : PopupMenu2->actions())
        a->setEnabled(a != MenuItem(PopupMenu2, "Move ROI (Shift + 1,2,3, or 4 keys)"));
    // Load and Detect are enabled here even with no ROIs; UpdateROIMenu then sets the state of the
    // commands that depend on the list.
    for (const char *c : {"Load ROIs...", "Detect ROIs..."})
        enableCommand(MenuItem(ROIsMenu, c), true);
    UpdateROIMenu();
}

// ---------------------------------------------------------------- selection

void TViewer::FormDblClick(const QPoint &p)
{
    // A double click counts only in the normal mouse mode, with a channel shown and a document
    // open.
    if (mouseAction != maNormal || currentChannel < 0 || !mpFile)
        return;
    // roiPt holds the click in the current channel's frame coordinates; mouseroiPt keeps the raw
    // widget position.
    roiPt = TPoint{ScreenToFrameX(currentChannel, p.x()), ScreenToFrameY(p.y())};
    mouseroiPt = TPoint{p.x(), p.y()};
    // The index is stored as the selection even when it is negative, which happens when no ROI
    // lies under the point; the popup then stays closed.
    const int i = ROIList.ROIOfPt(currentChannel, roiPt);
    ROIList.SetSelectedROIIndex(i);
    ShowFrame();
    if (i >= 0)
        PopupMenu2->popup(FrameView->mapToGlobal(p));
}

// Notes the top-row digit of a press made with Shift so that the release can act on it;
// auto-repeated presses leave the note alone.
void TViewer::keyPressEvent(QKeyEvent *event)
{
    // Shift let go before the digit still counts: the digit's press notes it.
    if (!event->isAutoRepeat())
        shiftedDigit = event->modifiers() & Qt::ShiftModifier ? TopRowDigit(*event) : 0;
    QWidget::keyPressEvent(event);
}

void TViewer::keyReleaseEvent(QKeyEvent *event)
{
    // Windows sent one key-up for a held key; the repeated releases are not keys.
    if (event->isAutoRepeat()) {
        QWidget::keyReleaseEvent(event);
        return;
    }
    const int digit = TopRowDigit(*event);
    // Shift counts if it is held at release, or if this same digit was pressed with Shift. So
    // Shift+2 pressed, Shift released, then 2 released still moves the ROI.
    const bool shift = (event->modifiers() & Qt::ShiftModifier) || (digit && digit == shiftedDigit);
    // The note is cleared on any digit release, so a later plain digit does not inherit it.
    if (digit)
        shiftedDigit = 0;
    TSimpleROI *roi = ROIList.SelectedROI();
    if (!roi || digit == 0 || !shift) {
        QWidget::keyReleaseEvent(event);
        return;
    }
    // Digits 1..4 shift the ROI by (-1,0), (1,0), (0,-1) and (0,1) frame pixels: Shift+3 moves it
    // by (0,-1).
    static constexpr TPoint steps[] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    roi->Shift(steps[digit - 1]);
    bDontMovePageControl = true;
    ShowFrame();
}

void TViewer::SetROIasbackground1Click()
{
    ROIList.ToggleBackground(ROIList.SelectedROIIndex());
}

void TViewer::PlotROI1Click()
{
    PlotROIDialog(false, ROIList.SelectedROIIndex());
}

void TViewer::ChangeColor1Click()
{
    TSimpleROI *roi = ROIList.SelectedROI();
    // With no selection, the colour dialog starts from colour 0.
    TColor color = roi ? roi->Color() : 0;
    bool chosen = false;
    WithLoopScope([&] { chosen = PromptService::colorDialog(color, this); });
    if (bClosing || !chosen)
        return;
    // The selected ROI is fetched again rather than reusing roi, so the colour goes to whatever is
    // selected once the dialog has closed.
    if ((roi = ROIList.SelectedROI()))
        roi->SetColor(color);
    ShowFrame();
}

void TViewer::DeleteROI1Click()
{
    const int i = ROIList.SelectedROIIndex();
    // The selection may be negative or out of range, so the list is checked first. The menu is
    // refreshed afterwards because the count may have changed.
    if (i >= 0 && i < ROIList.Count())
        ROIList.DeleteROI(i);
    ShowFrame();
    UpdateROIMenu();
}

// ---------------------------------------------------------------- the ROIs menu

void TViewer::HideROIs1Click()
{
    // The check mark is flipped only when a document with at least one ROI is open.
    if (!mpFile || ROIList.Count() < 1)
        return;
    HideROIs->setChecked(!HideROIs->isChecked());
    ShowFrame();
}

void TViewer::ShowROINumberMenuItemClick()
{
    ShowROINumbers->setChecked(!ShowROINumbers->isChecked());
    ShowFrame();
}

void TViewer::PlotROIofObjects1Click()
{
    // From the ROIs menu, the dialog starts at ROI 1 and lets the user choose another.
    PlotROIDialog(true, 0);
}

void TViewer::ExportROIsMenuItemClick()
{
    TExportROIDlg dlg(this);
    dlg.InitGUI(this);
    execGuarded(this, dlg);
}

void TViewer::DeleteallObjects1Click()
{
    if (!mpFile || ROIList.Count() < 1)
        return;
    ROIList.Clear();
    ShowFrame();
    UpdateROIMenu();
}

// Shows the mean value of ROI index over the 0-based frame in a message box; an unknown index
// shows nothing.
void TViewer::ReportROIAverage(int index, int frame)
{
    const TSimpleROI *roi = ROIList.GetROIs(index);
    if (!roi)
        return;
    const double a = mpFile->GetROIAverageValue(ROIList, index, frame);
    // A floating-point value is scaled with the ROI's own channel.
    const QString value = mpFile->IsFPFile()
                              ? QString::asprintf("%.3f", mpFile->ScaleFP(roi->Channel(), a))
                              : formatGeneral(a);
    PromptService::messageDlg(QStringLiteral("Average ROI value = ") + value, mtInformation, {mbOK},
                              this);
}

// Fills and runs the plot dialog, returning true only for an accepted, valid range. With fromMenu
// false the ROI choice is fixed at roiIndex, clamped to the list: index 7 with 3 ROIs shows "3".
bool TViewer::PlotROIDialog(bool fromMenu, int roiIndex)
{
    if (!mpFile || ROIList.Count() < 1)
        return false;
    // Save ROIs is enabled whenever the plot dialog opens with ROIs present.
    enableCommand(MenuItem(ROIsMenu, "Save ROIs..."), true);
    TPlotROIDlg *dlg = PlotDialog();
    const int frames = mpFile->FrameCount();
    dlg->ComboBox1->clear();
    for (int i = 1; i <= ROIList.Count(); ++i)
        dlg->ComboBox1->addItem(QString::number(i));
    dlg->ComboBox1->setCurrentIndex(fromMenu ? 0 : std::clamp(roiIndex, 0, ROIList.Count() - 1));
    dlg->ComboBox1->setEnabled(fromMenu);
    dlg->CheckBox1->setChecked(false);
    // The dialog's own checkbox handler runs for the unchecked state just set.
    dlg->CheckBox1Click();
    // The max with 1 keeps a valid range for a file with no frames.
    dlg->SpinEdit1->setRange(1, std::max(frames, 1));
    dlg->SpinEdit1->setValue(1);
    // Any number may be typed; the check below refuses what lies outside.
    dlg->SpinEdit2->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    dlg->SpinEdit2->setValue(frames);
    if (execGuarded(this, *dlg) != QDialog::Accepted)
        return false;
    const int a = dlg->SpinEdit1->value(), b = dlg->SpinEdit2->value();
    const int i = dlg->ComboBox1->currentIndex();
    // Frames are entered 1-based. Equal ends report one frame's average at b-1; otherwise 1..10
    // plots the time course over frames 0..9.
    if (a < 1 || a > frames || b < 1 || b > frames || b < a) {
        PromptService::messageDlg(QStringLiteral("Invalid parameters"), mtError, {mbOK}, this);
        return false;
    }
    if (a == b)
        ReportROIAverage(i, b - 1);
    else
        PlotROITimeCourse(i, a - 1, b - 1);
    return true;
}

// ---------------------------------------------------------------- the ROI file

QString TViewer::ROIFileFolder() const
{
    // The document's folder when it has one; a workspace has none.
    const QString folder = QFileInfo(mpFile ? mpFile->Filename() : QString()).path();
    // The document's folder is used only for a non-workspace with an absolute name whose folder
    // exists; a bare name would give ".". Otherwise the file manager's folder is used, or an empty
    // string with no host.
    if (mpFile && !mpFile->IsWorkspace() && !folder.isEmpty() && QDir(folder).exists() &&
        QFileInfo(mpFile->Filename()).isAbsolute())
        return folder;
    const IViewerHost *host = ViewerHost::host();
    return host ? host->FileManagerFolder() : QString();
}

void TViewer::SaveROIsMenuItemClick()
{
    if (!mpFile)
        return;
    // Proposes the document's complete base name with .ROI in that folder, so cell1.tif becomes
    // cell1.ROI.
    const QString proposed =
        QDir(ROIFileFolder())
            .filePath(QFileInfo(mpFile->Filename()).completeBaseName() + QStringLiteral(".ROI"));
    QString fileName;
    bool chosen = false;
    WithLoopScope([&] {
        chosen = PromptService::saveFileDialog(QStringLiteral("Save ROIs to file"), proposed,
                                               QStringLiteral("ROI Files (*.ROI);;All Files (*.*)"),
                                               fileName, this);
    });
    if (bClosing || !chosen)
        return;
    // .ROI is added only when the chosen name has no suffix: "rois" becomes "rois.ROI", while
    // "rois.txt" is kept.
    if (QFileInfo(fileName).suffix().isEmpty())
        fileName += QStringLiteral(".ROI");
    if (!ROIList.SaveROIs(fileName))
        PromptService::messageDlg(QStringLiteral("Unable to save ROI list file."), mtError, {mbOK},
                                  this);
}

void TViewer::CustomItem9Click()
{
    QString fileName;
    bool chosen = false;
    WithLoopScope([&] {
        chosen = PromptService::openFileDialog(QStringLiteral("Load ROIs..."), ROIFileFolder(),
                                               QStringLiteral("ROI files (*.ROI);;All files (*.*)"),
                                               fileName, this);
    });
    if (bClosing)
        return;
    if (chosen) {
        // The load runs in its own block so the wait cursor ends before any error box appears.
        bool loaded;
        {
            const WaitCursor hourglass;
            loaded = ROIList.LoadROIs(fileName);
        }
        if (!loaded) {
            WithLoopScope([&] {
                PromptService::messageDlg(QStringLiteral("Unable to open ROI list file."), mtError,
                                          {mbOK}, this);
            });
            if (bClosing)
                return;
        }
        // The frame is redrawn after a failed load too, and the menu is refreshed even when the
        // dialog was cancelled.
        DrawFrame();
    }
    UpdateROIMenu();
}

// ---------------------------------------------------------------- detection

void TViewer::FindObjects1Click()
{
    // A true result from CheckHasFrames ends the command.
    if (CheckHasFrames())
        return;
    // Uses the viewer's dialog held in DetectROIDlg when there is one; otherwise a temporary
    // dialog is made, owned by own and destroyed on return.
    std::unique_ptr<TDetectROIDlg> own;
    TDetectROIDlg *dlg = DetectROIDlg.Get();
    if (!dlg) {
        own = std::make_unique<TDetectROIDlg>(this);
        dlg = own.get();
    }
    const int frames = mpFile->FrameCount();
    // N, the channels' largest pixel value, caps the threshold.
    const int N = mpFile->ChMaxPixelValues();
    dlg->CheckBox1->setChecked(false);
    dlg->CheckBox1->setEnabled(mpFile->ScanningChsCount() > 1);
    dlg->SetGUI(mpFile);
    dlg->ThresholdLabel->setText(QStringLiteral("Threshold (1..") + QString::number(N) +
                                 QLatin1Char(')'));
    dlg->SpinEdit3->setMaximum(N);
    for (QSpinBox *s : {dlg->SpinEdit1, dlg->SpinEdit2, dlg->SpinEdit5, dlg->SpinEdit6}) {
        s->setMinimum(1);
        s->setMaximum(frames);
    }
    // The proposed template end may lie past a short file's end: it shows,
    // and the check below refuses it until it is changed.
    dlg->SpinEdit6->setMaximum(std::max(frames, 10));
    dlg->SpinEdit1->setValue(1);
    dlg->SpinEdit2->setValue(frames);
    dlg->SpinEdit5->setValue(1);
    dlg->SpinEdit6->setValue(10);
    if (execGuarded(this, *dlg) != QDialog::Accepted)
        return;
    const int ch = dlg->SelectedCh();
    // The dialog's 1-based frame numbers become 0-based here.
    const int from = dlg->SpinEdit1->value() - 1, to = dlg->SpinEdit2->value() - 1;
    const int t = dlg->SpinEdit3->value(), A = dlg->SpinEdit4->value();
    const int tf = dlg->SpinEdit5->value() - 1, tt = dlg->SpinEdit6->value() - 1;
    const bool clone = dlg->CheckBox1->isChecked();
    const int area = mpFile->FrameWidth() * mpFile->FrameHeight();
    // The area must be smaller than the frame's pixel count, and the channel must be 0..3 before
    // it indexes LUTs.
    if (!(0 <= from && from < frames && 0 <= to && to < frames && 1 <= t && t <= N && 1 <= A &&
          A < area && 0 <= tf && tf < frames && 0 <= tt && tt < frames && tf <= tt) ||
        ch < 0 || ch >= 4) {
        PromptService::messageDlg(QStringLiteral("Invalid parameter(s) to detect ROIs."), mtError,
                                  {mbOK}, this);
        return;
    }
    try {
        // c0 is the count before detection, so the message reports only new ROIs and cloning
        // starts at the first new one: 4 before and 7 after gives "3 ROIs found", cloned from
        // index 4.
        const int c0 = ROIList.Count();
        {
            const WaitCursor hourglass;
            mpFile->DetectROIs(ROIList, ch, from, to, t, A, tf, tt,
                               LUTs[std::size_t(ch)]->CursorColor());
        }
        WithLoopScope([&] {
            PromptService::messageDlg(QString::number(ROIList.Count() - c0) +
                                          QStringLiteral(" ROIs found."),
                                      mtInformation, {mbOK}, this);
        });
        if (bClosing)
            return;
        // Cloning needs new ROIs and the checkbox, which was enabled only for files with more than
        // one scanning channel.
        if (ROIList.Count() > c0 && clone)
            mpFile->CloneROIs(ROIList, c0);
        ShowFrame();
        UpdateROIMenu();
    } catch (const std::exception &) {
        // The detection ends without a word, as it always has.
    }
}
