#pragma once
// TProgressForm: the program's one progress window ("Processing frame:", the
// count, a bar and Cancel), made at its first use and kept until exit; it holds no
// reference to the loop that drives it, the loop polls Cancelled.
//
// TProgressRun: one long operation under that window. Take it before
// InitProgress, with the document the loop works on:
//
//     TProgressRun run(mpFile, this);
//     if (!run)
//         return;                       // another operation runs: refused, box shown
//     IProgress &progress = run.Start(frameCount);   // InitProgress + show
//     for (int i = 0; i < frameCount && !progress.Cancelled(); ++i) {
//         ...one step...
//         progress.SetCurrentCount(i + 1);           // shows and pumps, by time
//         if (Closing())                             // this window closed meanwhile
//             break;
//     }
//     // the run's end hides the window and lets the document go
//
// While a run is held a second is refused with the error box "Operation not
// possible.\r\nAnother operation is in progress." (it would reset the shared
// count and Cancel flag and hide the window under the first). The run holds a
// ModalScope on the window that asked for it and on its document, so both
// outlive the loop even when they are closed from inside a pump; the progress
// window pumps through it.
//
// The window stays in sight: each run shows it normal and on top, and a
// minimise while it is shown is undone at once (it has no frame to come back by).
//
// Escape and a close of the progress window act as Cancel; so does a close of
// the run's window or of its document during a pump: the loop stops as it
// stops at Cancel, and never goes on for a window or document that went.
//
// A step may take far less time than a repaint and a pass of the message
// queue: the count is shown a few times a second (its first and last values
// always), and the queue is pumped often enough that Cancel and closes are
// answered at once, both by the time passed, not at every step.

#include "common/iprogress.h"
#include "common/widgets/elidedlabel.h"
#include "common/widgets/modalscope.h"

#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class TJovFile;

class TProgressForm : public QWidget, public IProgress
{
    Q_OBJECT

public:
    explicit TProgressForm(QWidget *parent = nullptr);

    void InitProgress(int maxval) override;
    void SetFilename(const QString &fileName) override;
    void SetMaxCount(int maxCount) override;
    void SetCurrentCount(int count) override;
    bool Cancelled() const override { return fbCancelled; }
    void ShowProgress() override;
    void HideProgress() override;

    void Button1Click();

    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    // The time source of the pacing below; a test sets its own, null restores
    // the steady clock.
    static void SetClock(Clock clock);
    // The count is shown at most this often, besides its first and last value
    // and the first after a new total or file name.
    static constexpr std::chrono::milliseconds ShowEvery{100};
    // The message queue is pumped at most this often, besides every showing.
    static constexpr std::chrono::milliseconds PumpEvery{20};

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void showCount(int count);
    void pump();

    QString ffilename;
    bool fbCancelled = false;
    // Whether the next count is shown whatever the time: the first of a run,
    // or the first after the total or the file name changed.
    bool m_showNext = true;
    std::chrono::steady_clock::time_point m_shownAt, m_pumpedAt;
    QLabel *Label1 = nullptr;
    ElidedLabel *Label2 = nullptr;
    QProgressBar *ProgressBar1 = nullptr;
    QPushButton *Button1 = nullptr;
};

class TProgressRun
{
public:
    // Takes the registered progress window for one operation over document's
    // frames (document may be null); refused, after the error box, while
    // another run is held or when no window is registered.
    explicit TProgressRun(TJovFile *document, QWidget *parent = nullptr);
    // Hides the window when it was started; lets the document go.
    ~TProgressRun();
    TProgressRun(const TProgressRun &) = delete;
    TProgressRun &operator=(const TProgressRun &) = delete;

    explicit operator bool() const { return m_form != nullptr; }
    // InitProgress(maxval), then shows the window; only on a run that was granted.
    IProgress &Start(int maxval);
    IProgress &Progress() const { return *m_form; }

    // Whether a run is held anywhere in the program.
    static bool Running();
    // One pass of the message queue under the run's guard.
    void Pump() const;
    // The window or the document of the held run has closed.
    static bool Orphaned();

private:
    IProgress *m_form = nullptr;
    std::optional<ModalScope> m_scope;
    bool m_shown = false;
};
