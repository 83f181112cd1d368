#include "viewer/playback.h"

#include "common/widgets/modalscope.h"

#include <QToolButton>

#include <chrono>
#include <thread>

void PlayWhileDown(QToolButton *button, const int &frameDelay, const std::function<bool()> &alive,
                   const std::function<int()> &next, const std::function<bool(int)> &show)
{
    // The button's window, and what it shows, stand until the run is over.
    const ModalScope scope(button);
    button->setChecked(true);
    while (alive() && button->isChecked()) {
        const int frame = next();
        if (frame < 0 || !show(frame))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(frameDelay));
        scope.pump();
    }
}
