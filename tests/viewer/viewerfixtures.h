#pragma once
// Data files for the viewer tests, written by the data file model's writer,
// and a stand-in for the file manager's handling of closed windows.

#include "datafile/tdocumentbusy.h"
#include "datafile/tqyfproperties.h"

#include <QObject>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TJovFile;

namespace orlix::test {

// W x H XY movie; sample(c, f, x, y) gives the samples of enabled channel c
// in frame f. Every channel has a custom table: channel 0 red, 1 green, 2
// blue, 3 white, minimum 0, maximum 100, gamma 1, below the range black.
struct ViewerFile
{
    int width = 8;
    int height = 4;
    int frames = 2;
    std::array<bool, 4> enabled{true, true, false, false};
    std::function<std::int16_t(int c, int f, int x, int y)> sample =
        [](int c, int f, int x, int y) { return std::int16_t(10 * x + 7 * y + 13 * c + 50 * f); };
    // Applied to the properties before they are written.
    std::function<void(TQYFProperties &)> adjust = {};
    // One analog channel and a 2 x 2 behaviour video, so the document gets an
    // oscilloscope and a video window.
    bool analogAndVideo = false;
    // A behaviour video of its own when videoFrames > 0: frames of
    // videoWidth x videoHeight bytes, videoByte(episode, frame, x, y) each.
    int videoWidth = 0;
    int videoHeight = 0;
    int videoFrames = 0;
    double videoRate = 30;
    std::function<std::uint8_t(int e, int f, int x, int y)> videoByte =
        [](int e, int f, int x, int y) { return std::uint8_t(40 * e + 3 * f + x + 2 * y); };
    // Episodes (0: none): every episode storage holds the imaging streams
    // and the video; episode e has videoFrames + e video frames.
    int episodes = 0;
    // Photostimulation points (the feature is on when there are any).
    TPtsArray photostim = {};
};

TQYFProperties viewerProperties(const ViewerFile &spec);
// Writes the file; false when any step failed.
bool writeViewerFile(const QString &path, const ViewerFile &spec);

// Receives WM_CLOSEORLIXWINDOW as the file manager does: the document that
// listed the window drops it and is destroyed when it has no window left.
class CloseReceiver : public QObject
{
public:
    CloseReceiver();
    ~CloseReceiver() override;
    bool event(QEvent *e) override;
    std::vector<TJovFilePtr> documents;
    int received = 0;
};

} // namespace orlix::test
