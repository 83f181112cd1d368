// The viewer's exports: the composed picture as a bitmap file, frames to
// MATLAB, frames as multi-page TIFF files and the movie as an AVI file.

#include "viewer/image/tviewer.h"

#include "common/labnotebook.h"
#include "common/matlabconnection.h"
#include "common/orlixu.h"
#include "common/widgets/modalscope.h"
#include "common/widgets/promptservice.h"
#include "common/widgets/waitcursor.h"
#include "datafile/framematrix.h"
#include "datafile/tjovfile.h"
#include "platform/com/comerror.h"
#include "platform/com/comptr.h"
#include "platform/com/dispatchcall.h"
#include "platform/com/variant.h"
#include "viewer/dialogs/dialogsupport.h"
#include "viewer/dialogs/taviooptdlg.h"
#include "viewer/dialogs/tmtransferdlg.h"
#include "viewer/dialogs/ttiffoptdlg.h"
#include "viewer/movieexport.h"
#include "viewer/tprogressform.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QSpinBox>

namespace {

// The movie's frames as the viewer renders them; a closed viewer ends the movie.
class ViewerFrames final : public IAVIFrameSource
{
public:
    explicit ViewerFrames(TViewer &viewer) : m_viewer(viewer) {}
    // Called by the movie writer for each frame. Once the viewer is closing, the buffer is left as
    // it came and nothing is rendered, so no frame is drawn from a viewer that is going away.
    void GetAVIFrame(int frameIndex, int chIndex, std::span<TRGBTriple> frame) override
    {
        if (!m_viewer.Closing())
            m_viewer.GetAVIFrame(frameIndex, chIndex, frame);
    }
    // The writer learns of a close here, while GetAVIFrame only skips drawing, so this is the
    // check that can end the movie early.
    bool AVISourceClosed() const override { return m_viewer.Closing(); }

private:
    // A reference, not an owner: an instance must not outlive the viewer, which is why
    // MakeAVIMovie1Click builds one inside each write call.
    TViewer &m_viewer;
};

} // namespace

// Matching is by the action's exact displayed text. An action whose caption is renamed, or whose
// command is unavailable, is neither registered nor enabled nor connected, and it keeps whatever
// state the menu gave it.
void TViewer::InstallExportCommands(QMenu *menu)
{
    // The captions must equal the menu texts character for character, including the ampersand in
    // "Create &AVI Movie...".
    const std::pair<const char *, void (TViewer::*)()> commands[] = {
        {"Save Frame as Bitmap...", &TViewer::SaveFrameasBitmap1Click},
        {"Export Frames as a multi-page TIFF file...",
         &TViewer::ExportFramesasamultipageTIFFfile1Click},
        {"Create &AVI Movie...", &TViewer::MakeAVIMovie1Click},
        {"Export Frames to Matlab...", &TViewer::CopyFrames1Click},
        {"Paste Frame to Lab Notebook Entry...", &TViewer::ExportFrametoNotebook1Click}};
    // The MATLAB export needs the program's transfer dialog and the picture
    // its lab notebook: without them (a viewer outside the program) they stay
    // disabled.
    const auto available = [](const char *caption) {
        if (qstrcmp(caption, "Export Frames to Matlab...") == 0)
            return MTransferDlg.Available();
        if (qstrcmp(caption, "Paste Frame to Lab Notebook Entry...") == 0)
            return LabNotebookAvailable();
        return true;
    };
    // The captions are distinct, so each action is connected at most once even though every
    // caption is tried against it.
    for (QAction *a : menu->actions())
        for (const auto &[caption, handler] : commands)
            if (a->text() == QLatin1String(caption) && available(caption)) {
                m_commands.build(a);
                a->setEnabled(true);
                // The member pointer is copied into the lambda, so the connection does not depend
                // on the local table after this method returns.
                connect(a, &QAction::triggered, this, [this, h = handler] { (this->*h)(); });
            }
}

void TViewer::SaveFrameasBitmap1Click()
{
    // A true result from CheckHasFrames ends the command before any dialog opens.
    if (CheckHasFrames())
        return;
    // The proposed name is the document's name with its extension replaced by .BMP, e.g. run.QYF
    // becomes run.BMP.
    SaveBitmapAs(frameBitmap, QStringLiteral("Save Frame as Bitmap"),
                 QStringLiteral("Bitmaps (*.BMP);;All Files (*.*)"),
                 WithExtension(mpFile->Filename(), QStringLiteral(".BMP")), this);
}

void TViewer::ExportFrametoNotebook1Click()
{
    // With no notebook the command does nothing and shows no message.
    if (ILabNotebook *notebook = LabNotebook())
        notebook->SendBitmapToBlog(frameBitmap);
}

void TViewer::CopyFrames1Click()
{
    if (CheckHasFrames())
        return;
    // Get may still yield null even though the command was enabled, so the pointer is checked
    // before use.
    TMTransferDlg *dlg = MTransferDlg.Get();
    if (!dlg)
        return;
    dlg->InitGUI(mpFile);
    const int count = mpFile->FrameCount();
    // Both spin boxes are 1-based frame numbers bounded by the frame count, and both start at the
    // current frame, so accepting the dialog unchanged exports one frame.
    for (QSpinBox *edit : {dlg->SpinEdit1, dlg->SpinEdit2}) {
        edit->setRange(1, count);
        edit->setValue(CurrentFrameIndex() + 1);
    }
    dlg->ListBox1->setCurrentRow(0);
    if (execGuarded(this, *dlg) != QDialog::Accepted)
        return;
    // Row 0 targets MATLAB's "base" workspace; any other row passes the literal "workspace".
    const QString workspace =
        dlg->ListBox1->currentRow() == 0 ? QStringLiteral("base") : QStringLiteral("workspace");
    const int ch = dlg->SelectedCh();
    const int from = dlg->SpinEdit1->value(), to = dlg->SpinEdit2->value();
    const int start = dlg->SpinEdit3->value();
    // The ranges are checked again after the dialog because its values are read back as plain
    // numbers; start is the first number used in the variable names and must be positive.
    if (!(1 <= from && from <= count && 1 <= to && to <= count && start > 0 && to >= from)) {
        PromptService::messageDlg(QStringLiteral("Invalid parameters."), mtError, {mbOK}, this);
        return;
    }
    // Converts to 0-based indices: frames 3 to 5 in the dialog become indices 2 to 4.
    ExportFramesToMatlab(ch, from - 1, to - 1, dlg->Edit1->text(), start, workspace);
}

// A single frame is stored under baseName itself; a range gets baseName_N, with N counting up from
// start. For example, first=2, last=4, start=1 gives base_1, base_2 and base_3.
void TViewer::ExportFramesToMatlab(int ch, int first, int last, const QString &baseName, int start,
                                   const QString &workspace)
{
    if (!mpFile)
        return;
    const WaitCursor hourglass;
    // Starting the connection and each frame's transfer wait: the viewer and
    // its document stand meanwhile, and a close stops the export.
    const ModalScope scope(this);
    const orlix::EventPumpScope serving = scope.serveWaits();
    orlix::com::ComPtr<IDispatch> matlab(MatlabConnection::ensureMatlab());
    // A failed connection or a viewer closed while connecting ends the export without a message.
    if (!matlab || scope.closed())
        return;
    // One array sized for the document is allocated once and refilled for each frame rather than
    // being created per frame.
    orlix::com::SafeArray real = FrameMatrix::New(*mpFile);
    for (int i = first; i <= last; ++i) {
        const QString name = first == last
                                 ? baseName
                                 : baseName + QLatin1Char('_') + QString::number(start + i - first);
        FrameMatrix::Fill(*mpFile, ch, i, real);
        const HRESULT hr = FrameMatrix::PutFullMatrix(matlab.get(), name, workspace, real);
        // The close is checked before the result, so a viewer closed during a transfer ends the
        // export quietly instead of raising that transfer's error.
        if (scope.closed())
            return;
        // The first failed transfer throws, and no later frames are sent.
        orlix::com::throwIfFailed(hr);
    }
}

void TViewer::ExportFramesasamultipageTIFFfile1Click()
{
    if (CheckHasFrames())
        return;
    TTIFFOptDlg *dlg = TIFFOptDlg();
    dlg->InitGUI(*mpFile);
    if (execGuarded(this, *dlg) != QDialog::Accepted)
        return;
    // One flag per channel index, taken from the dialog's check box with the same index.
    TScanningChsEnabled chs{};
    for (std::size_t c = 0; c < chs.size(); ++c)
        chs[c] = dlg->ChannelBoxes[c]->isChecked();
    int from = dlg->SpinEdit1->value() - 1;
    int to = dlg->SpinEdit2->value() - 1;
    bool allEpisodes = false;
    // For an episodic file with CheckBox5 ticked, every episode is exported and the frame range is
    // not validated.
    if (mpFile->IsEpisodic() && dlg->CheckBox5->isChecked()) {
        allEpisodes = true;
    } else if (!(0 <= from && from <= to && to < mpFile->FrameCount())) {
        PromptService::messageDlg(QStringLiteral("Invalid frame selection"), mtError, {mbOK}, this);
        return;
    }

    const QFileInfo document(mpFile->Filename());
    // The document's folder (a workspace's: the data directory) until a TIFF is saved.
    const QFileInfo proposed(WithExtension(mpFile->Filename(), QStringLiteral(".TIF")));
    // tiffFolder persists across exports. The first export proposes the document's folder, and
    // later ones propose the folder of the last TIFF saved, while the file name always comes from
    // the document.
    if (tiffFolder.isEmpty())
        tiffFolder = proposed.absolutePath();
    QString fileName = QDir(tiffFolder).filePath(proposed.fileName());
    if (!PromptService::saveFileDialog(QStringLiteral("Export as TIFF file"), fileName,
                                       QStringLiteral("TIFF Files (*.TIF);;All Files (*.*)"),
                                       fileName, this))
        return;
    // Adds .TIF only when the chosen name has no extension.
    fileName = WithDefaultExtension(fileName, QStringLiteral("TIF"));
    tiffFolder = QFileInfo(fileName).absolutePath();

    std::int32_t framesPerFile = 0;
    const int n = mpFile->FindNumberOfTIFFfiles(allEpisodes, chs, from, to, framesPerFile);
    // The split notice comes before the zero check. With n of 0 or less, only the error is shown
    // and nothing is written.
    if (n > 1)
        PromptService::messageDlg(document.fileName() + QStringLiteral(" will be converted into ") +
                                      QString::number(n) + QStringLiteral(" TIFF files."),
                                  mtInformation, {mbOK}, this);
    if (n < 1) {
        PromptService::messageDlg(QStringLiteral("No TIFF file to save"), mtError, {mbOK}, this);
        return;
    }

    TProgressRun run(mpFile, this);
    if (!run)
        return;
    // The total is at least 1: from=to gives 1, and from=0, to=9 gives 10.
    IProgress &progress = run.Start(std::max(1, to - from + 1));
    bool ok = true;
    bool failed = false;
    // Exceptions are caught inside the loop scope and reported only afterwards, once the progress
    // form is hidden and the close has been checked.
    WithLoopScope([&] {
        try {
            ok = mpFile->MakeTIFF(fileName, allEpisodes, chs, from, to);
        } catch (const std::exception &) {
            failed = true;
        }
    });
    // The cancel state is read before the progress form is hidden.
    const bool cancelled = progress.Cancelled();
    progress.HideProgress();
    // A viewer closed during the run shows no messages at all.
    if (Closing())
        return;
    if (failed) {
        PromptService::messageDlg(QStringLiteral("Error in creating TIFF file."), mtError, {mbOK},
                                  this);
        return;
    }
    // Both notices appear only in verbose mode and only for a run that was not cancelled. A false
    // result from MakeTIFF means negative pixels were clamped, and that warning comes before the
    // success notice.
    if (Orlixu::VerboseTIFF() && !cancelled) {
        if (!ok)
            PromptService::messageDlg(QStringLiteral("Negative pixel values changed to 0."),
                                      mtWarning, {mbOK}, this);
        PromptService::messageDlg(QStringLiteral("Successfully exported frames to TIFF file."),
                                  mtInformation, {mbOK}, this);
    }
}

void TViewer::MakeAVIMovie1Click()
{
    if (CheckHasFrames())
        return;
    TAVIOptDlg *dlg = AVIOptDlg();
    dlg->InitGUI(*mpFile);
    const int frames = mpFile->FrameCount();
    // The dialog starts with the whole movie, frames 1 to frames, selected.
    SetWholeMovieRange(*dlg, frames);
    // A duration that gives no rate leaves the last one in place.
    const double duration = mpFile->FrameDuration();
    // The proposed rate is the inverse of the frame duration, e.g. 0.05 s per frame proposes 20.
    ProposeMovieRate(*dlg, duration > 0 ? 1.0 / duration : 0.0);
    dlg->setWindowTitle(QStringLiteral("Create AVI Movie"));
    // Counts the enabled scanning channels. The channel choice is shown only when more than one is
    // enabled.
    int enabled = 0;
    for (int c = 0; c < ScanningChCount; ++c)
        enabled += mpFile->GetScanningChsEnabled(c);
    dlg->CheckBox1->setVisible(enabled > 1);
    dlg->Label5->setVisible(enabled > 1);
    dlg->ComboBox1->setVisible(enabled > 1);

    const std::optional<QString> fileName =
        AskMovieFileName(mpFile->Filename(), QStringLiteral("Create AVI File"),
                         QStringLiteral("Video Files (*.AVI);;All Files (*.*)"), this);
    // The file name is asked for before the options dialog, and cancelling either one ends the
    // command.
    if (!fileName || execGuarded(this, *dlg) != QDialog::Accepted)
        return;
    const int ch = dlg->SelectedCh();
    // An empty result means the chosen range was refused, and the command ends there.
    const auto range = ChosenMovieFrames(*dlg, frames, this);
    if (!range)
        return;
    const auto [from, to] = *range;

    TProgressRun run(mpFile, this);
    if (!run)
        return;
    // The first lambda does the write, and the second runs it inside WithLoopScope. The result is
    // an error text, empty on success.
    const QString error = WriteMovieUnderProgress(
        run, from, to,
        [&] {
            ViewerFrames source(*this);
            mpFile->MakeAVIMovie(*fileName, ch, from, to, dlg->SpinEdit3->value(), source);
        },
        [this](const std::function<void()> &write) { WithLoopScope(write); });
    // Errors are not shown once the viewer is closing.
    if (!error.isEmpty() && !Closing())
        PromptService::showException(error, this);
}
