// The oscilloscope's commands: stepping by screens and frames, fast forward and
// reverse, the picture as a bitmap file and in the lab notebook, the cursor
// values in the notebook, and the exports of the analog data to the
// clipboard, to text and binary files and to MATLAB.

#include "viewer/scope/tscope.h"

#include "common/convert.h"
#include "common/errors.h"
#include "common/jov21util.h"
#include "common/labnotebook.h"
#include "common/matlabconnection.h"
#include "common/orlixu.h"
#include "common/widgets/promptservice.h"
#include "common/widgets/toolstrip.h"
#include "common/widgets/torlixapplication.h"
#include "common/widgets/waitcursor.h"
#include "datafile/framematrix.h"
#include "datafile/tanalogframegroup.h"
#include "datafile/tfilelist.h"
#include "datafile/tjovfile.h"
#include "platform/com/comerror.h"
#include "platform/com/comptr.h"
#include "viewer/dialogs/dialogsupport.h"
#include "viewer/iviewerhost.h"
#include "viewer/scope/scopedialogs.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QScrollBar>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

using namespace scopemath;

namespace {

// The clipboard's text, as Unicode text.
void PutTextOnClipboard(const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
}

// Whether an open document reads the file: an export must not replace it.
bool IsOpenDocumentFile(const QString &fileName)
{
    // Returns false when there is no viewer host or the host has no open-document list; otherwise
    // the export is refused whenever IndexOf finds the name among the open documents.
    const IViewerHost *host = ViewerHost::host();
    const TFileList *documents = host ? host->OpenDocuments() : nullptr;
    return documents && documents->IndexOf(fileName) >= 0;
}

} // namespace

// ---------------------------------------------------------------- tool bar

void TScope::CreateToolButtons()
{
    // Builds one toolbar button at a fixed 80 by 29 size; NoFocus keeps a click from taking
    // keyboard focus away from the scope, and the handler is a member pointer called on the
    // captured window.
    const auto button = [this](const char *caption, void (TScope::*handler)(), bool checkable) {
        auto *b = new QToolButton(m_toolBar);
        b->setText(QString::fromLatin1(caption));
        b->setAutoRaise(true);
        b->setFixedSize(80, 29);
        b->setFocusPolicy(Qt::NoFocus);
        // "BB" and "FF" stay down while their loop runs.
        b->setCheckable(checkable);
        // The connection uses this window as context, so it ends when the window is destroyed; the
        // clicked flag is ignored because the handler reads state itself.
        connect(b, &QToolButton::clicked, this, [this, handler] { (this->*handler)(); });
        m_toolBar->addWidget(b);
        return b;
    };
    // Buttons appear left to right in this order; the member names do not follow the captions, so
    // OpenDataFileButton carries "BB" and runs the reverse loop, and newWorkspaceButton carries
    // "Stop".
    OpenDataFileButton = button("BB", &TScope::OpenDataFileButtonClick, true);
    TeSpeedButton2 = button("B", &TScope::TeSpeedButton2Click, false);
    newWorkspaceButton = button("Stop", &TScope::newWorkspaceButtonClick, false);
    TeSpeedButton1 = button("F", &TScope::TeSpeedButton1Click, false);
    TeSpeedButton3 = button("FF", &TScope::TeSpeedButton3Click, true);
}

// Linear search of the five buttons by exact caption, null when none matches; each button is
// dereferenced, so CreateToolButtons must have run first.
QToolButton *TScope::ToolButton(const QString &caption) const
{
    for (QToolButton *b :
         {OpenDataFileButton, TeSpeedButton2, newWorkspaceButton, TeSpeedButton1, TeSpeedButton3})
        if (b->text() == caption)
            return b;
    return nullptr;
}

// ---------------------------------------------------------------- navigation

void TScope::MoveToOffset(std::int32_t offset)
{
    // Offsets outside the data are ignored.
    bXChanging = true;
    // The scroll bar is set from fXOffset as SetXOffset left it, not from offset, so an ignored
    // offset leaves the bar where it was; bXChanging is raised around both steps.
    SetXOffset(offset);
    m_xScrollBar->setValue(fXOffset);
    bXChanging = false;
}

void TScope::NextScreen1Click()
{
    // The sum is formed in 64 bits and capped at the int32 maximum so a view near the end cannot
    // wrap to a negative offset; for example 2147483000 plus 1000 becomes 2147483647.
    if (jovFile && !bClosing)
        MoveToOffset(std::int32_t(std::min<std::int64_t>(
            std::int64_t(fXOffset) + samplesInView, std::numeric_limits<std::int32_t>::max())));
}

void TScope::PrevScreen1Click()
{
    // Going back past the start gives -1 rather than 0: with fXOffset 300 and samplesInView 1000
    // the offset is -1, which lies outside the data, so the move is ignored instead of clamped.
    if (jovFile && !bClosing)
        MoveToOffset(std::int32_t(std::int64_t(fXOffset) - samplesInView < 0
                                      ? -1
                                      : std::int64_t(fXOffset) - samplesInView));
}

void TScope::TeSpeedButton1Click()
{
    if (jovFile && !bClosing)
        SetFrameIndex(FrameIndex() + 1);
}

void TScope::TeSpeedButton2Click()
{
    if (jovFile && !bClosing)
        SetFrameIndex(FrameIndex() - 1);
}

void TScope::GotoFrame1Click()
{
    if (!jovFile || bClosing)
        return;
    const ModalScope scope(this);
    QString text;
    // bClosing is checked again after the prompt, since the window can start closing while the
    // query waits.
    if (!PromptService::inputQuery(QStringLiteral("Go to frame"),
                                   QStringLiteral("Enter frame index"), text, this) ||
        bClosing)
        return;
    try {
        // A frame outside the data leaves the view where it is.
        SetFrameIndex(StrToInt(text) - 1);
    } catch (const EOrlixError &) {
        // The conversion error goes to the exception net's box.
        TOrlixApplication::showCurrentException();
    }
}

// ---------------------------------------------------------------- playback

void TScope::FastReview(QToolButton *button, int step)
{
    // A checkable button toggles itself on click, so during a running loop this undoes that
    // toggle: the running loop's button stays down and any other one goes back up.
    if (m_fastReview) {
        // A click during a loop starts none inside it; the buttons keep showing
        // which loop runs.
        button->setChecked(button == m_fastReview);
        return;
    }
    // The click has already checked the button, so it is unchecked when there is nothing to play.
    if (!jovFile || bClosing) {
        button->setChecked(false);
        return;
    }
    const ModalScope scope(this); // a close meanwhile deletes the window after the loop
    // QPointer becomes null if pumping events deletes the window, letting the loop and the code
    // after it avoid touching a destroyed object.
    const QPointer<TScope> self(this);
    // Setting m_fastReview before the loop makes any nested click reach the early return above.
    m_fastReview = button;
    button->setChecked(true);
    bFastReview = true;
    for (;;) {
        const std::int32_t before = FrameIndex();
        // Each pass steps one frame, pauses frameDelay milliseconds, then pumps events so Stop,
        // other clicks and a close can be handled between frames.
        SetFrameIndex(before + step);
        Sleep(std::uint32_t(frameDelay));
        scope.pump();
        // The loop ends when the window is gone or closing, the file is gone, or Stop cleared
        // bFastReview.
        if (!self || bClosing || !jovFile || !bFastReview)
            break;
        const std::int32_t now = FrameIndex();
        // It also ends when the frame did not move or an end is reached: with FrameCount 10 and
        // step +1, reaching index 9 stops; backwards, index 0 stops.
        if (now == before || (step > 0 ? now >= FrameCount() - 1 : now <= 0))
            break;
    }
    // After deletion no member may be touched, so the cleanup below is skipped.
    if (!self)
        return;
    m_fastReview = nullptr;
    bFastReview = false;
    button->setChecked(false);
}

void TScope::TeSpeedButton3Click()
{
    FastReview(TeSpeedButton3, +1);
}

void TScope::OpenDataFileButtonClick()
{
    FastReview(OpenDataFileButton, -1);
}

void TScope::newWorkspaceButtonClick()
{
    // Stop only clears the flag; the running loop notices it after its next pump and resets the
    // buttons itself.
    bFastReview = false;
}

void TScope::CustomItem8Click()
{
    const ModalScope scope(this);
    // frameDelay is the pause FastReview sleeps between frames.
    AskFrameDelay(frameDelay, this);
}

// ---------------------------------------------------------------- pictures and notebook

void TScope::SaveScreenAsBitmap1Click()
{
    if (!jovFile || bClosing)
        return;
    const ModalScope scope(this);
    // The default name is the data file's own name with the .BMP extension, placed in the data
    // directory; QFileInfo::fileName drops the data file's folder. The last argument reports false
    // once the window is closing.
    SaveBitmapAs(
        offscreenBitmap, QStringLiteral("Save Scope Screen"),
        QStringLiteral("Bitmap Files (*.BMP *.bmp);;All Files (*.*)"),
        QDir(Orlixu::DataDirectory())
            .filePath(
                QFileInfo(WithExtension(jovFile->Filename(), QStringLiteral(".BMP"))).fileName()),
        this, [this] { return !bClosing; });
}

void TScope::SendScreenshottoLabNotebook1Click()
{
    // Without a lab notebook nothing happens.
    if (ILabNotebook *notebook = LabNotebook())
        notebook->SendBitmapToBlog(offscreenBitmap);
}

void TScope::CopyCursorValuestoLabNotebook1Click()
{
    ILabNotebook *notebook = LabNotebook();
    const TDataPanel *p = ActivePanel();
    if (!notebook || !p || !jovFile)
        return;
    // Timing().f converts cursor sample positions to times; rX is taken in 64 bits, so with X at
    // 1500 and the reference at 500 it formats 1000 samples. The empty strings give a blank entry
    // before and after the block.
    const double f = Timing().f;
    for (const QString &entry :
         {QString(), QStringLiteral("X = ") + FormatTime(xCursorPos, f),
          QStringLiteral("rX = ") + FormatTime(std::int64_t(xCursorPos) - rXCursorPos, f),
          QStringLiteral("AI") + QString::number(p->channelIndex) + QStringLiteral(": ") +
              p->channelName,
          QStringLiteral("Y = ") + p->FormatValue(p->yCursorPos),
          QStringLiteral("rY = ") + p->FormatValue(p->yCursorPos - p->ryCursorPos), QString()})
        notebook->LogEntrySimple(entry);
}

// ---------------------------------------------------------------- analog exports

void TScope::CustomItem2Click()
{
    // The clipboard export asks for no file name, only the time range.
    ExportAnalogData(AnalogExport::Clipboard);
}

void TScope::CustomItem12Click()
{
    ExportAnalogData(AnalogExport::Text8);
}

void TScope::CustomItem10Click()
{
    ExportAnalogData(AnalogExport::Text16);
}

void TScope::CustomItem11Click()
{
    ExportAnalogData(AnalogExport::Binary);
}

void TScope::ExportAnalogData(AnalogExport kind)
{
    // Without an analog frame group there is nothing to export.
    if (!jovFile || bClosing || !jovFile->AnalogFrameGroup())
        return;
    const ModalScope scope(this);
    QString fileName;
    if (kind != AnalogExport::Clipboard) {
        const bool binary = kind == AnalogExport::Binary;
        const QString extension = binary ? QStringLiteral("bin") : QStringLiteral("txt");
        const QString title =
            binary ? QStringLiteral("Save Analog Data in Binary File")
            : kind == AnalogExport::Text16
                ? QStringLiteral("Save Analog Data As Text (UNICODE 16-bit encoding)")
                : QStringLiteral("Save Analog Data As Text (ANSI 8-bit encoding)");
        const QString filter = binary
                                   ? QStringLiteral("Binary Files (*.bin *.BIN);;All Files (*.*)")
                                   : QStringLiteral("Text Files (*.txt *.TXT);;All Files (*.*)");
        // The default name is the data file's name with .txt or .bin, placed in the data
        // directory.
        fileName = QDir(Orlixu::DataDirectory())
                       .filePath(QFileInfo(WithExtension(jovFile->Filename(),
                                                         QLatin1Char('.') + extension))
                                     .fileName());
        // fileName is both the dialog's starting name and its result; a cancel or a close during
        // the dialog ends the export.
        if (!PromptService::saveFileDialog(title, fileName, filter, fileName, this) || bClosing)
            return;
        // A name typed without an extension gets the export's own, so the open-document check
        // below sees the name that will actually be written.
        fileName = WithDefaultExtension(fileName, extension);
        if (IsOpenDocumentFile(fileName)) {
            PromptService::messageDlg(
                QStringLiteral("\"%1\" is an open data file; choose another name.").arg(fileName),
                mtError, {mbOK}, this);
            return;
        }
    }
    TCopyAnalogDlg dialog(this);
    dialog.InitGUI(jovFile);
    // The dialog runs its own event loop, so the file can be gone afterwards; the group is fetched
    // again below for the same reason.
    if (execGuarded(this, dialog) != QDialog::Accepted || !jovFile)
        return;
    TAnalogFrameGroup *group = jovFile->AnalogFrameGroup();
    if (!group)
        return;
    // Only the clipboard export fills this; an empty result from CopyChannelsToClipboard means the
    // text could not be built.
    std::optional<QString> text;
    try {
        // The hourglass is scoped to the try block, so it is restored on both success and
        // exception.
        const WaitCursor hourglass;
        switch (kind) {
        case AnalogExport::Clipboard:
            text = group->CopyChannelsToClipboard(dialog.startTime, dialog.endTime);
            break;
        case AnalogExport::Text8:
            group->SaveChannelsToTextFile8(fileName, dialog.startTime, dialog.endTime);
            break;
        case AnalogExport::Text16:
            group->SaveChannelsToTextFile16(fileName, dialog.startTime, dialog.endTime);
            break;
        case AnalogExport::Binary:
            group->SaveChannelsToBinaryFile(fileName, dialog.startTime, dialog.endTime);
            break;
        }
    } catch (...) {
        // Any failure is shown and the clipboard is left untouched.
        TOrlixApplication::showCurrentException();
        return;
    }
    if (kind != AnalogExport::Clipboard)
        return;
    if (text) {
        PutTextOnClipboard(*text);
    } else {
        // The clipboard is cleared so that older content cannot be pasted as if it were the
        // export.
        QGuiApplication::clipboard()->clear();
        PromptService::messageDlg(
            QStringLiteral("Insufficient memory to export data; try saving data to disk as a text "
                           "file.\r\n(Menu: Export\\To Data File...)"),
            mtError, {mbOK}, this);
    }
}

// ---------------------------------------------------------------- MATLAB

void TScope::CustomItem4Click()
{
    // At least one analog channel is needed to fill an array.
    if (!jovFile || bClosing || !jovFile->AnalogFrameGroup() || jovFile->AnalogChsCount() <= 0)
        return;
    const ModalScope scope(this);
    // "base" is offered as the default workspace; the user may change it.
    QString workspace = QStringLiteral("base");
    if (!PromptService::inputQuery(QStringLiteral("Matlab Workspace name"),
                                   QStringLiteral("Enter Workspace name"), workspace, this) ||
        bClosing)
        return;
    QString arrayName = QStringLiteral("analogData");
    if (!PromptService::inputQuery(QStringLiteral("Array name"), QStringLiteral("Enter array name"),
                                   arrayName, this) ||
        bClosing)
        return;
    // Starting the connection and the transfer wait through this window's scope.
    const orlix::EventPumpScope serving = scope.serveWaits();
    // Not connected and not started: "Start Matlab..." told the user, or was cancelled.
    const orlix::com::ComPtr<IDispatch> matlab(MatlabConnection::ensureMatlab());
    // Connecting may pump events, so the window and file are checked again afterwards.
    if (!matlab || scope.closed() || !jovFile)
        return;
    TAnalogFrameGroup *group = jovFile->AnalogFrameGroup();
    if (!group)
        return;
    // Sample i lies at i / f seconds: without a rate there are no times to read.
    const double f = jovFile->AnalogChFrequency();
    if (!(std::isfinite(f) && f > 0)) {
        PromptService::messageDlg(
            QStringLiteral("The file gives no valid analog sampling frequency."), mtError, {mbOK},
            this);
        return;
    }

    const WaitCursor hourglass;
    std::vector<std::int32_t> channels;
    // GetRealAnalogChIndex returns a negative value past the last enabled channel, which ends the
    // loop; each real index is collected.
    for (std::int32_t k = 0; group->GetRealAnalogChIndex(k) >= 0; ++k)
        channels.push_back(group->GetRealAnalogChIndex(k));
    // A negative sample count is treated as zero.
    const std::uint64_t S = std::uint64_t(std::max(group->SampleCount(), 0));
    const std::uint64_t K = channels.size();
    orlix::com::SafeArray data;
    // The size check is done in 64 bits before allocating; one channel gives a vector, more give
    // an S by K array. For example, 1000 samples and 3 channels make 3000 doubles.
    if (S * K <= MatlabElementLimit)
        data = K == 1 ? orlix::com::SafeArray::vector(VT_R8, 0, ULONG(S))
                      : orlix::com::SafeArray(
                            VT_R8, {SAFEARRAYBOUND{ULONG(S), 0}, SAFEARRAYBOUND{ULONG(K), 0}});
    // An over-limit size leaves data empty, and so does a failed allocation when the array reports
    // it, so both reach this message.
    if (!data) {
        PromptService::messageDlg(
            QStringLiteral("The analog data (%1 x %2 values, %3 bytes) are too large to send to "
                           "Matlab.")
                .arg(S)
                .arg(K)
                .arg(S * K * 8),
            mtError, {mbOK}, this);
        return;
    }
    try {
        {
            // Column k is the k-th enabled channel; the sample index runs fastest.
            const orlix::com::SafeArray::Access<double> out(data);
            // The index i + k*S stores the data column by column, as MATLAB expects: with S 1000,
            // sample 5 of column 2 lands at 2005. The inner block releases the access before the
            // array is sent.
            for (std::uint64_t k = 0; k < K; ++k)
                for (std::uint64_t i = 0; i < S; ++i) {
                    double value = 0;
                    // Sample i is read at time i/f, for example 0.25 s for i 250 at 1000 Hz; a
                    // failed read stores 0.
                    if (!group->GetValues(channels[k], double(i) / f, value))
                        value = 0;
                    out[i + k * S] = value;
                }
        }
        const HRESULT hr = FrameMatrix::PutFullMatrix(matlab.get(), arrayName, workspace, data);
        // If the window closed during the transfer, no result is reported.
        if (scope.closed())
            return;
        // A failed HRESULT is thrown here and shown by the handler below.
        orlix::com::throwIfFailed(hr, "PutFullMatrix");
    } catch (...) {
        TOrlixApplication::showCurrentException();
    }
}
