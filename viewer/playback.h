#pragma once
// The playback windows' run of frames behind a held speed button (fast
// forward, fast reverse, replay).

#include <functional>

class QToolButton;

// Presses button and plays frames while it stays down. Each turn first asks
// alive (false: the window or what it shows went, and nothing of it is
// touched again), then takes the frame to show from next (below 0: the run
// has reached its end), shows it (false: it could not be shown), waits
// frameDelay milliseconds (read each turn, so a new delay counts at once) and
// lets the events in, under a ModalScope on the button's window: the window
// and its document stand until the run returns. Releasing the button is the
// caller's, once it returns.
void PlayWhileDown(QToolButton *button, const int &frameDelay, const std::function<bool()> &alive,
                   const std::function<int()> &next, const std::function<bool(int)> &show);
