// The viewer's commands that change frames or make new ones: the zero level,
// the frame arithmetic into workspaces, the binary operation window, the
// filters of a workspace, manual shifting with its shifted copy, and the
// motion-corrected copy.

#include "viewer/image/tviewer.h"

#include "common/widgets/promptservice.h"
#include "common/widgets/waitcursor.h"
#include "datafile/tfilelist.h"
#include "datafile/timagingframe.h"
#include "datafile/timagingframegroup.h"
#include "datafile/tjovfile.h"
#include "datafile/tmotioncorrection.h"
#include "viewer/dialogs/dialogsupport.h"
#include "viewer/dialogs/tbinopform.h"
#include "viewer/dialogs/tmotioncorrdlg.h"
#include "viewer/dialogs/topframedlg.h"
#include "viewer/iviewerhost.h"
#include "viewer/tprogressform.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTextEdit>

#include <cmath>

namespace {

// The filter shared by the save dialogs for shifted and motion-corrected copies.
const QString DataFileFilter = QStringLiteral("QEL Data Files (*.QYF);;All Files (*.*)");

TFileList *OpenDocuments()
{
    IViewerHost *host = ViewerHost::host();
    // Null when the viewer runs without a host; callers then see no documents.
    return host ? host->OpenDocuments() : nullptr;
}

// The destination list: the workspaces of the open documents, each entry
// carrying its document, the first one selected.
void FillComboBoxWithWorkspaces(QComboBox *box)
{
    box->clear();
    // Each entry stores its workspace's address as an integer and is labelled with the list's name
    // for that file.
    if (TFileList *list = OpenDocuments())
        for (TJovFile *w : list->Workspaces())
            box->addItem(list->Strings(list->IndexOfFile(w)),
                         QVariant::fromValue(reinterpret_cast<quintptr>(w)));
    // An empty list leaves no selection (-1), and SelectedWorkspace then returns null.
    box->setCurrentIndex(box->count() > 0 ? 0 : -1);
}

// The workspace of the selected entry; null when it was closed meanwhile.
TJovFile *SelectedWorkspace(const QComboBox *box)
{
    TFileList *list = OpenDocuments();
    if (!list || box->currentIndex() < 0)
        return nullptr;
    // The stored address is only compared with the workspaces open now, never dereferenced, so an
    // entry whose workspace has gone finds no match.
    const auto key = box->currentData().value<quintptr>();
    for (TJovFile *w : list->Workspaces())
        if (reinterpret_cast<quintptr>(w) == key)
            return w;
    return nullptr;
}

// The proposed name of a copy: the document's name with suffix before its extension.
QString CopyName(const QString &fileName, const QString &suffix)
{
    // "a/run.QYF" with "_MC" gives "a/run_MC.QYF". The complete base name keeps inner dots, so
    // "x.y.QYF" gives "x.y_MC.QYF", and a name without an extension gets no dot.
    const QFileInfo info(fileName);
    const QString ext = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    return info.dir().filePath(info.completeBaseName() + suffix + ext);
}

} // namespace

void TViewer::InstallFrameOpCommands()
{
    // Every frame-operation command goes through this helper: it is registered, enabled and
    // connected to its handler.
    const auto connectCommand = [this](QAction *a, std::function<void()> handler) {
        m_commands.build(a);
        a->setEnabled(true);
        connect(a, &QAction::triggered, this, std::move(handler));
    };
    // The frame arithmetic needs the program's frame-operation dialog: without
    // it (a viewer outside the program) the commands stay disabled.
    const std::pair<const char *, FrameOp> arithmetic[] = {
        {"Average Frames...", FrameOp::Average},
        {"Copy Frames...", FrameOp::Copy},
        {"Project Frames on Z axis...", FrameOp::ProjectZ},
        {"Project Frames on Y axis...", FrameOp::ProjectY},
        {"Project Frames on X axis...", FrameOp::ProjectX},
        {"Subtract Frames...", FrameOp::Subtract}};
    // The arithmetic entries are connected only while the dialog is available, but the zero level
    // and binary operation entries are always connected.
    for (QAction *a : OperationsMenu->actions()) {
        for (const auto &[caption, op] : arithmetic)
            if (a->text() == QLatin1String(caption) && OpFrameDlg.Available())
                connectCommand(a, [this, op = op] { FrameArithmetic(op); });
        if (a->text() == QLatin1String("Adjust Zero Level"))
            connectCommand(a, [this] { AdjustZeroLevel1Click(); });
        else if (a->text() == QLatin1String("&Binary Frame Operations..."))
            connectCommand(a, [this] { BinaryFrameOperations1Click(); });
    }

    // The checked state is what CustomItem22Click and ShiftingKey read, so the action must be
    // checkable.
    ManualFrameShifting->setCheckable(true);
    connectCommand(ManualFrameShifting, [this] { CustomItem22Click(); });
    connectCommand(ManualPixelXShifting, [this] { CustomItem25Click(); });
    connectCommand(SaveShiftedFile, [this] { CustomItem24Click(); });
    // Disabled until manual shifting is turned on or an X shift is entered; both go through
    // UpdateSaveShifted.
    SaveShiftedFile->setEnabled(false);

    if (MotionCorrDlg.Available()) {
        // The motion correction entries are matched by position, not text: the first four items
        // get low-pass 3, low-pass 5, median 3 and median 5, and any further items stay
        // unconnected.
        const std::pair<TMotionCorrectionFilter, int> corrections[] = {
            {MCF_LOWPASS, 3}, {MCF_LOWPASS, 5}, {MCF_MEDIAN, 3}, {MCF_MEDIAN, 5}};
        const QList<QAction *> items = MotionCorrectionMenu->actions();
        for (qsizetype i = 0; i < items.size() && i < qsizetype(std::size(corrections)); ++i)
            connectCommand(items[i], [this, c = corrections[i]] { MotionCorrection(c.first, c.second); });
    }

    using Filter = void (TImagingFrame::*)(std::int32_t);
    const std::pair<const char *, Filter> filterMenus[] = {
        {"Low-Pass", &TImagingFrame::LowPassFilter},
        {"Median", &TImagingFrame::MedianFilter},
        {"High-Pass", &TImagingFrame::HighPassFilter}};
    for (QAction *a : FilterMenu->actions()) {
        if (a->text() == QLatin1String("Sharpen")) {
            // Sharpen is a plain action, and the other filters are submenus whose first two items
            // pick kernel sizes 3 and 5.
            connectCommand(a, [this] { FilterFrames([](TImagingFrame &f) { f.Sharpen(); }); });
            continue;
        }
        for (const auto &[title, filter] : filterMenus) {
            // Only an action that has a submenu and carries the title exactly gets its sizes
            // connected.
            if (!a->menu() || a->text() != QLatin1String(title))
                continue;
            const QList<QAction *> sizes = a->menu()->actions();
            for (qsizetype i = 0; i < sizes.size() && i < 2; ++i) {
                const int size = i == 0 ? 3 : 5;
                connectCommand(sizes[i], [this, f = filter, size] {
                    FilterFrames([f, size](TImagingFrame &frame) { (frame.*f)(size); });
                });
            }
        }
    }
}

// Returns true at once when a workspace exists. Otherwise it asks, creates one through the host
// and returns whether one exists now.
bool TViewer::EnsureWorkspace()
{
    if (TFileList *list = OpenDocuments(); list && list->WorkspaceCount() > 0)
        return true;
    int answer = mrNo;
    WithLoopScope([&] {
        answer = PromptService::messageDlg(
            QStringLiteral(
                "No workspace for this operation.\r\nDo you want to create a workspace now?"),
            mtInformation, {mbYes, mbNo}, this);
    });
    // The question runs its own event loop, so the viewer may have closed during it.
    if (Closing() || answer != mrYes)
        return false;
    // The new workspace's viewer shows through the message queue.
    {
        const ModalScope scope(this);
        if (IViewerHost *host = ViewerHost::host())
            host->NewWorkspace();
        // Pumping lets the new workspace's viewer appear before the count is taken again.
        scope.pump();
    }
    if (Closing())
        return false;
    TFileList *list = OpenDocuments();
    // Success is judged by counting the workspaces again, not by assuming NewWorkspace made one.
    return list && list->WorkspaceCount() > 0;
}

void TViewer::AdjustZeroLevel1Click()
{
    if (CheckHasFrames())
        return;
    mpFile->AdjustZeroLevel();
    DrawFrame();
}

void TViewer::BinaryFrameOperations1Click()
{
    IViewerHost *host = ViewerHost::host();
    // Only one binary operation window is opened at a time, and it needs a workspace.
    if (!host || host->BinaryOpOpen() || !EnsureWorkspace())
        return;
    TBinOpForm::Open(*host);
}

void TViewer::FrameArithmetic(FrameOp op)
{
    if (CheckHasFrames() || !OpFrameDlg.Available() || !EnsureWorkspace())
        return;
    TOpFrameDlg *dlg = OpFrameDlg.Get();
    if (!dlg)
        return;
    const int n = mpFile->FrameCount();
    const int W = mpFile->FrameWidth(), H = mpFile->FrameHeight();
    struct Texts
    {
        const char *caption, *label1, *label3;
    };
    // Indexed by the operation's value, so the rows must follow FrameOp's order.
    static const Texts texts[] = {
        {"Average Frames", "From Frame", "To Frame"},
        {"Copy Frames", "From Frame", "To Frame"},
        {"Project Frames on Z axis", "From Frame", "To Frame"},
        {"Project Frames on Y axis", "From Frame", "To Frame"},
        {"Project Frames on X axis", "From Frame", "To Frame"},
        {"Subtract Frames", "+ Frame", "- Frame"}};
    const Texts &t = texts[int(op)];
    dlg->SetCaption(QString::fromLatin1(t.caption));
    dlg->InitGUI(mpFile);
    FillComboBoxWithWorkspaces(dlg->ComboBox1);
    dlg->Label1->setText(QString::fromLatin1(t.label1));
    dlg->Label3->setText(QString::fromLatin1(t.label3));
    // 1-based frame numbers bounded by the frame count, both starting at the current frame.
    for (QSpinBox *edit : {dlg->SpinEdit1, dlg->SpinEdit2}) {
        edit->setRange(1, n);
        edit->setValue(CurrentFrameIndex() + 1);
    }
    const auto extra = [dlg](bool shown) {
        for (QWidget *w : std::initializer_list<QWidget *>{dlg->Label4, dlg->SpinEdit3, dlg->Label5,
                                                           dlg->SpinEdit4})
            w->setVisible(shown);
    };
    // Sets a pixel range from 0 to last, covering it all by default; for W=512, X runs from 0 to
    // 511.
    const auto pair = [dlg](const char *from, const char *to, int last) {
        dlg->Label4->setText(QString::fromLatin1(from));
        dlg->Label5->setText(QString::fromLatin1(to));
        dlg->SpinEdit3->setRange(0, last);
        dlg->SpinEdit3->setValue(0);
        dlg->SpinEdit4->setRange(0, last);
        dlg->SpinEdit4->setValue(last);
    };
    switch (op) {
    // Average and Subtract reuse SpinEdit3 as a repeat count from 1 to n. Everything extra is
    // hidden first, then Label4 and SpinEdit3 are shown again.
    case FrameOp::Average:
    case FrameOp::Subtract:
        extra(false);
        dlg->Label4->setText(QStringLiteral("Repeat"));
        dlg->SpinEdit3->setRange(1, n);
        dlg->SpinEdit3->setValue(1);
        dlg->SpinEdit3->setEnabled(true);
        dlg->Label4->show();
        dlg->SpinEdit3->show();
        break;
    case FrameOp::Copy:
    case FrameOp::ProjectZ:
        extra(false);
        break;
    case FrameOp::ProjectY:
        pair("From X", "To X", W - 1);
        extra(true);
        break;
    case FrameOp::ProjectX:
        pair("From Y", "To Y", H - 1);
        extra(true);
        break;
    }

    if (execGuarded(this, *dlg) != QDialog::Accepted)
        return;
    // Null when the chosen workspace was closed while the dialog was open; the command then ends
    // silently.
    TJovFile *d = SelectedWorkspace(dlg->ComboBox1);
    if (!d)
        return;
    const int a = dlg->SpinEdit1->value(), b = dlg->SpinEdit2->value();
    const int f = a - 1, to = b - 1;
    const int ch = dlg->SelectedCh();
    const int e3 = dlg->SpinEdit3->value(), e4 = dlg->SpinEdit4->value();
    const bool range = 0 <= f && f <= to && to < n;

    const auto invalid = [this](const char *text) {
        ShowDialogError(QString::fromLatin1(text), this);
    };
    switch (op) {
    case FrameOp::Average: {
        if (!range)
            return invalid("Invalid Average Frames parameters");
        // Each repeat averages the next block of k frames. With a=1, b=4 and n=10, k=4; r=2 uses
        // frames 0 to 7 (1+8-2=7 < 10), while r=3 would need up to frame 11 (1+12-2=11 >= 10) and
        // is refused.
        const int k = b - a + 1, r = e3;
        if (a + k * r - 2 >= n)
            return invalid("Too many repeats.");
        if (!d->SizeOfFrameCompatible(W, H))
            return;
        const WaitCursor hourglass;
        for (int i = 0; i < r; ++i)
            mpFile->AverageFrames(ch, f + i * k, to + i * k, *d);
        d->OnNewFrames();
        break;
    }
    case FrameOp::Copy: {
        if (!range)
            return invalid("Invalid Copy Frames parameters");
        if (!d->SizeOfFrameCompatible(W, H))
            return;
        const WaitCursor hourglass;
        mpFile->CopyFrames(ch, f, to, *d);
        d->OnNewFrames();
        break;
    }
    case FrameOp::ProjectZ: {
        if (!range)
            return invalid("Invalid Projection Frames parameters");
        if (!d->SizeOfFrameCompatible(W, H))
            return;
        const WaitCursor hourglass;
        mpFile->StackZ(ch, f, to, *d);
        break;
    }
    case FrameOp::ProjectY: {
        if (!range || !(0 <= e3 && e3 <= e4 && e4 < W))
            return invalid("Invalid Projection Frames parameters");
        // A Y projection produces frames that are H by the number of frames in the range, so that
        // size, not the source's, must match the workspace.
        if (!d->SizeOfFrameCompatible(H, b - a + 1))
            return;
        const WaitCursor hourglass;
        mpFile->StackY(ch, f, to, e3, e4, *d);
        break;
    }
    case FrameOp::ProjectX: {
        if (!range || !(0 <= e3 && e3 <= e4 && e4 < H))
            return invalid("Invalid Projection Frames parameters");
        // Likewise, an X projection produces frames that are W by the number of frames in the
        // range.
        if (!d->SizeOfFrameCompatible(W, b - a + 1))
            return;
        const WaitCursor hourglass;
        mpFile->StackX(ch, f, to, e3, e4, *d);
        break;
    }
    case FrameOp::Subtract: {
        // Here a need not come before b: a is added and b subtracted.
        if (!(0 <= a - 1 && a - 1 < n && 0 <= b - 1 && b - 1 < n))
            return invalid("Invalid Subtract Frames parameters");
        const int r = e3;
        // Each repeat moves both frames on by one. With a=3, b=1, r=4 and n=10, the pairs are
        // (2,0), (3,1), (4,2) and (5,3), and 3+4-2=5 < 10.
        if (std::max(a, b) + r - 2 >= n)
            return invalid("Too many repeats.");
        if (!d->SizeOfFrameCompatible(W, H))
            return;
        const WaitCursor hourglass;
        for (int i = 0; i < r; ++i)
            mpFile->SubtractFrame(ch, a - 1 + i, b - 1 + i, *d);
        d->OnNewFrames();
        break;
    }
    }
}

// Filters only channel 0 of each frame, in place.
void TViewer::FilterFrames(const std::function<void(TImagingFrame &)> &filter)
{
    if (!mpFile)
        return;
    TProgressRun run(mpFile, this);
    if (!run)
        return;
    const int count = mpFile->FrameCount();
    IProgress &progress = run.Start(count);
    WithLoopScope([&] {
        // The frame count is read again on each pass. A cancel stops before the next frame, and a
        // close stops after the current one.
        for (int f = 0; f < mpFile->FrameCount() && !progress.Cancelled(); ++f) {
            // Frames or channels that are missing are skipped but still counted in the progress.
            if (TImagingFrameGroup *group = mpFile->GetFrames(f))
                if (TImagingFrame *frame = group->channels[0].get())
                    filter(*frame);
            progress.SetCurrentCount(f + 1);
            if (Closing())
                break;
        }
    });
    progress.HideProgress();
    if (!Closing())
        ShowFrame();
}

void TViewer::UpdateSaveShifted(bool enabled)
{
    enableCommand(SaveShiftedFile, enabled);
}

void TViewer::CustomItem22Click()
{
    if (!mpFile)
        return;
    // Saving a shifted copy is enabled exactly while manual shifting is on.
    const bool on = ManualFrameShifting->isChecked();
    mpFile->SetManualFrameShifting(on);
    UpdateSaveShifted(on);
}

namespace {

// A text box takes Ctrl + an arrow key for itself (a move by words).
bool TextBox(const QObject *receiver)
{
    // An editable combo box counts as a text box, while a plain one does not.
    if (qobject_cast<const QLineEdit *>(receiver) ||
        qobject_cast<const QAbstractSpinBox *>(receiver) ||
        qobject_cast<const QTextEdit *>(receiver) || qobject_cast<const QPlainTextEdit *>(receiver))
        return true;
    const auto *combo = qobject_cast<const QComboBox *>(receiver);
    return combo && combo->isEditable();
}

} // namespace

// Returns true when the key event is consumed. Ctrl+arrow presses pass through but may guard the
// tabs; Ctrl+1 to Ctrl+4 shift the current frame while manual shifting is on.
bool TViewer::ShiftingKey(const QObject *receiver, const QKeyEvent *event)
{
    if (!(event->modifiers() & Qt::ControlModifier))
        return false;
    const int key = event->key();
    if (event->type() == QEvent::KeyPress &&
        (key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down)) {
        // Only the frame shifting keys guard the tabs, and not a text box's own keys.
        if (ManualFrameShifting->isChecked() && !TextBox(receiver))
            bDontMovePageControl = true;
        return false;
    }
    if (key < Qt::Key_1 || key > Qt::Key_4 || !ManualFrameShifting->isChecked() || !HasFrames())
        return false;
    // The offset moves once per press: on the release, repeated releases ignored.
    if (event->type() != QEvent::KeyRelease)
        return true;
    if (event->isAutoRepeat())
        return true;
    // Ctrl+1 moves +1 in x, Ctrl+2 moves -1 in x, Ctrl+3 moves -1 in y and Ctrl+4 moves +1 in y.
    // The index relies on Qt's Key_1 to Key_4 being consecutive.
    static const int moves[4][2] = {{1, 0}, {-1, 0}, {0, -1}, {0, 1}};
    const int *move = moves[key - Qt::Key_1];
    const int frame = CurrentFrameIndex();
    mpFile->AddFrameOffset(move[0], move[1], frame);
    bDontMovePageControl = true;
    // The frame is reloaded so that the new offset shows at once.
    mpFile->ForceLoadFrame(frame);
    ShowFrame();
    return true;
}

void TViewer::CustomItem25Click()
{
    if (!mpFile)
        return;
    // The prompt starts with the current shift in its shortest form, e.g. 1.5 appears as "1.5".
    QString text = QString::number(mpFile->XPixelShift(), 'g', QLocale::FloatingPointShortest);
    bool entered = false;
    WithLoopScope([&] {
        entered = PromptService::inputQuery(QStringLiteral("Manual Pixel Shift in X Direction"),
                                            QStringLiteral("Enter shift (in pixel)"), text, this);
    });
    // The prompt runs its own event loop, so the close and the document are both checked again
    // afterwards.
    if (Closing() || !entered || !mpFile)
        return;
    bool ok = false;
    const double shift = text.trimmed().toDouble(&ok);
    // A shift of the frame's width or more, or one that is not a number, moves
    // every sample out of the frame: it is refused.
    if (!ok || !std::isfinite(shift) || std::abs(shift) >= mpFile->FrameWidth())
        return;
    mpFile->SetXPixelShift(shift);
    mpFile->ForceLoadFrame(CurrentFrameIndex());
    ShowFrame();
    // Enables saving the shifted copy even when manual frame shifting is off.
    UpdateSaveShifted(true);
}

void TViewer::CustomItem24Click()
{
    if (CheckHasFrames())
        return;
    QString fileName = CopyName(mpFile->Filename(), QStringLiteral("_Shifted"));
    bool chosen = false;
    WithLoopScope([&] {
        chosen = PromptService::saveFileDialog(QStringLiteral("Save Manually Shifted File"),
                                               fileName, DataFileFilter, fileName, this);
    });
    if (Closing())
        return;
    if (chosen) {
        fileName = WithDefaultExtension(fileName, QStringLiteral("QYF"));
        TProgressRun run(mpFile, this);
        if (run) {
            IProgress &progress = run.Start(mpFile->FrameCount());
            TFileErr fe = feOK;
            // The save reports a file error code, which is shown only when it is not feOK and the
            // viewer is still open.
            WithLoopScope([&] { fe = mpFile->SaveShiftedFile(fileName); });
            progress.HideProgress();
            if (fe != feOK && !Closing())
                ShowDialogError(FileErrToStr(fe), this);
        }
    }
    // The host's file view is refreshed even when the dialog was cancelled.
    if (IViewerHost *host = ViewerHost::host())
        host->UpdateFileView();
}

void TViewer::MotionCorrection(TMotionCorrectionFilter filterType, int filterSize)
{
    if (CheckHasFrames() || !MotionCorrDlg.Available())
        return;
    // The target file is chosen before the options dialog; cancelling either one ends the command.
    QString fileName = CopyName(mpFile->Filename(), QStringLiteral("_MC"));
    bool chosen = false;
    WithLoopScope([&] {
        chosen = PromptService::saveFileDialog(QStringLiteral("Perform motion correction"),
                                               fileName, DataFileFilter, fileName, this);
    });
    if (Closing() || !chosen)
        return;
    fileName = WithDefaultExtension(fileName, QStringLiteral("QYF"));
    TMotionCorrDlg *dlg = MotionCorrDlg.Get();
    if (!dlg)
        return;
    dlg->InitJovFile(mpFile);
    if (execGuarded(this, *dlg) != QDialog::Accepted)
        return;
    // A checked CheckBox1 passes -1 as the reference frame; otherwise the 1-based frame number
    // becomes 0-based.
    const int refFrame = dlg->CheckBox1->isChecked() ? -1 : dlg->SpinEdit1->value() - 1;
    const int refCh = dlg->SelectedCh();
    const int rolling = dlg->SpinEdit2->value();

    bool ok = false;
    TFileErr fe = feOK;
    const std::int32_t frames = mpFile->FrameCount();
    std::int32_t written = 0;
    {
        TProgressRun run(mpFile, this);
        if (!run)
            return;
        IProgress &progress = run.Start(frames);
        WithLoopScope([&] {
            ok = mpFile->MakeMotionCorrectionFile(fileName, fe, refFrame, refCh, filterType,
                                                  filterSize, rolling, &written);
        });
        progress.HideProgress();
    }
    if (Closing())
        return;
    if (!ok) {
        // The failure message carries the file error text on a second line.
        ShowDialogError(QStringLiteral("Motion correction failed.\r\n") + FileErrToStr(fe), this);
        return;
    }
    // A cancelled run keeps the frames written so far: the question says so.
    const QString question =
        written < frames
            ? tr("Motion correction was cancelled.\r\nThe file holds %1 of %2 frames.\r\n"
                 "Do you want to open the file?")
                  .arg(written)
                  .arg(frames)
            : QStringLiteral("Motion correction was successful.\r\nDo you want to open the file?");
    int open = mrNo;
    WithLoopScope([&] {
        open = PromptService::messageDlg(question, mtInformation, {mbYes, mbNo}, this);
    });
    // The new file is opened only on Yes, and only through a host.
    if (open == mrYes)
        if (IViewerHost *host = ViewerHost::host())
            host->OpenDataFile(fileName);
}
