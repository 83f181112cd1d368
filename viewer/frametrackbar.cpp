#include "viewer/frametrackbar.h"

#include <QSlider>

#include <algorithm>

int FrameTrackBarStep(int frames, int width)
{
    if (frames < 40)
        return 1;
    // A bar narrower than 23 pixels would divide by zero.
    return std::max(1, frames / std::max(1, (width - 20) / 3));
}

void SetFrameTrackBarSteps(QSlider *bar, int frames)
{
    const int s = FrameTrackBarStep(frames, bar->width());
    if (frames >= 40)
        bar->setSingleStep(s);
    bar->setPageStep(s);
    bar->setTickInterval(s);
}
