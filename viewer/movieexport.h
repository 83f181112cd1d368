#pragma once
// The steps the windows' "movie as an AVI file" commands share: the movie
// dialog's whole range and proposed rate, the file name, the range check and
// the write under the progress window. Each window keeps its own texts and the
// order of its questions.

#include <QString>

#include <functional>
#include <optional>
#include <utility>

class QWidget;
class TAVIOptDlg;
class TProgressRun;

// Sets the dialog's range to all of frames 1..frameCount, from the first to
// the last.
void SetWholeMovieRange(TAVIOptDlg &dlg, int frameCount);
// Proposes framesPerSecond, rounded into 1..500, as the movie's rate; false
// (the rate last used left in place) when it is not a positive finite number.
bool ProposeMovieRate(TAVIOptDlg &dlg, double framesPerSecond);

// Asks under title (filter: the dialog's file types) for the movie's file,
// starting from documentName with ".AVI"; "AVI" is added to a chosen name
// without extension. Nothing when the dialog is cancelled.
std::optional<QString> AskMovieFileName(const QString &documentName, const QString &title,
                                        const QString &filter, QWidget *parent);

// The dialog's range as 0-based frames (first, last) when both lie in
// 0..frameCount-1; otherwise the "Invalid frames" box and nothing.
std::optional<std::pair<int, int>> ChosenMovieFrames(const TAVIOptDlg &dlg, int frameCount,
                                                     QWidget *parent);

// Runs a movie's write: straight, or inside a window's loop scope.
using MovieWriteScope = std::function<void(const std::function<void()> &write)>;

// Starts run with a bar for frames first..last (a range given last before
// first still shows one), calls write inside scope (straight when scope is
// empty), and hides the bar. The run stays held for the caller's outcome box.
// Returns the error's text, empty when the movie was written.
QString WriteMovieUnderProgress(TProgressRun &run, int first, int last,
                                const std::function<void()> &write,
                                const MovieWriteScope &scope = {});
