#pragma once
// The program's one progress window as the long loops over frames see it
// (filters, exports, motion correction, ratio movies). The shell registers
// how the window is made, and the first ProgressForm() makes it; every tier
// reaches it through ProgressForm() without knowing the window's class.
//
// The loop's protocol: InitProgress(steps), show; for each step while not
// Cancelled(): do the step, then SetCurrentCount(steps done); hide at the end,
// whatever happened. Windows do this through TProgressRun (viewer/tprogressform.h),
// which also keeps one such loop at a time.

#include <QString>

#include <functional>

class IProgress
{
public:
    virtual ~IProgress() = default;

    // Clears Cancel and the file name, sets the total and the count text "0";
    // the bar stays where it was until the first SetCurrentCount.
    virtual void InitProgress(int maxval) = 0;
    // The name shown behind the count; the folder part of a path is dropped.
    virtual void SetFilename(const QString &fileName) = 0;
    // The total only; the text follows at the next SetCurrentCount.
    virtual void SetMaxCount(int maxCount) = 0;
    // Moves the bar, shows "count/total" [" in " name], repaints and lets the
    // program handle its pending input once (Cancel among it). The window may
    // do so only every so often, by the time passed, for loops of short steps.
    virtual void SetCurrentCount(int count) = 0;
    virtual bool Cancelled() const = 0;

    virtual void ShowProgress() = 0;
    virtual void HideProgress() = 0;
};

// The registered window, made at the first call when a maker is registered;
// null without one. Called on the GUI thread only.
IProgress *ProgressForm();
// Registers the window (null: none). The caller keeps it alive until exit.
void SetProgressForm(IProgress *form);
// Registers how the window is made at the first ProgressForm() (empty: none);
// the caller keeps what it makes alive until it registers something else.
void SetProgressFormMaker(std::function<IProgress *()> maker);

// What a loop in a model class asks of the window a run made; without one
// nothing is cancelled and counts go nowhere. None of these makes the window:
// a loop runs under a TProgressRun, which made it, or without one.
IProgress *ProgressFormMade();
bool ProgressCancelled();
void ProgressCount(int count);
