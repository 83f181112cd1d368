/*
 * Carries out the steps a movie export shares: preparing the movie dialog's frame range and rate
 * spin edits, asking for the file name, turning the chosen 1-based range into 0-based frame
 * indices, and running the write under a progress bar. The pair ChosenMovieFrames returns is the
 * first and last that WriteMovieUnderProgress takes. Errors thrown by the write come back as text
 * instead of leaving the call.
 */
#include "viewer/movieexport.h"

#include "common/errors.h"
#include "common/numeric.h"
#include "common/widgets/promptservice.h"
#include "viewer/dialogs/dialogsupport.h"
#include "viewer/dialogs/taviooptdlg.h"
#include "viewer/tprogressform.h"

#include <QSpinBox>

#include <algorithm>
#include <cmath>
#include <cstdint>

void SetWholeMovieRange(TAVIOptDlg &dlg, int frameCount)
{
    dlg.SpinEdit1->setRange(1, frameCount);
    dlg.SpinEdit2->setRange(1, frameCount);
    dlg.SpinEdit1->setValue(1);
    dlg.SpinEdit2->setValue(frameCount);
}

bool ProposeMovieRate(TAVIOptDlg &dlg, double framesPerSecond)
{
    if (!(framesPerSecond > 0 && std::isfinite(framesPerSecond)))
        return false;
    // Round gives a 64-bit value, and clamping it before the int cast keeps a very large rate from
    // overflowing; 29.97 becomes 30, and 800 becomes 500.
    dlg.SpinEdit3->setValue(int(std::clamp<std::int64_t>(Round(framesPerSecond), 1, 500)));
    return true;
}

std::optional<QString> AskMovieFileName(const QString &documentName, const QString &title,
                                        const QString &filter, QWidget *parent)
{
    QString fileName = WithExtension(documentName, QStringLiteral(".AVI"));
    if (!PromptService::saveFileDialog(title, fileName, filter, fileName, parent))
        return std::nullopt;
    return WithDefaultExtension(fileName, QStringLiteral("AVI"));
}

std::optional<std::pair<int, int>> ChosenMovieFrames(const TAVIOptDlg &dlg, int frameCount,
                                                     QWidget *parent)
{
    const int first = dlg.SpinEdit1->value() - 1;
    const int last = dlg.SpinEdit2->value() - 1;
    // The spin edits count from 1, so after subtracting 1 an edit value of 0, or one above
    // frameCount, falls outside 0..frameCount-1. A first frame after the last one is not refused
    // here.
    if (first < 0 || first >= frameCount || last < 0 || last >= frameCount) {
        PromptService::messageDlg(QStringLiteral("Invalid frames"), mtError, {mbOK}, parent);
        return std::nullopt;
    }
    return std::pair{first, last};
}

QString WriteMovieUnderProgress(TProgressRun &run, int first, int last,
                                const std::function<void()> &write, const MovieWriteScope &scope)
{
    // The bar's step count is the number of frames: first 3 and last 7 give 5, and a reversed
    // range still gives 1.
    run.Start(std::max(1, last - first + 1));
    QString error;
    // The library's error type yields its message and any std::exception its what() text, caught
    // inside whichever scope runs the write, so the bar below is hidden after either.
    const auto guarded = [&] {
        try {
            write();
        } catch (const EOrlixError &e) {
            error = e.message();
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        }
    };
    if (scope)
        scope(guarded);
    else
        guarded();
    run.Progress().HideProgress();
    return error;
}
