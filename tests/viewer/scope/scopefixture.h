#pragma once
// Data files with analog channels for the oscilloscope tests, and a factory
// that makes real oscilloscopes beside real viewers.

#include "datafile/tjovfile.h"
#include "tests/viewer/viewerfixtures.h"
#include "viewer/scope/tscope.h"
#include "viewer/torlixwindowfactory.h"

#include <functional>
#include <vector>

namespace orlix::test {

struct ScopeFile
{
    std::vector<int> channels{1, 4, 6};
    int samples = 3000;
    double frequency = 1000;
    double frameDuration = 0.5;
    double timeBase = 1;
    // Raw sample s of file channel ch (the calibration is the identity).
    std::function<std::int16_t(int ch, int s)> sample = [](int ch, int s) {
        return std::int16_t(ch * 1000 + s % 100);
    };
    // 0: not episodic; else each episode storage holds the channels, episode
    // k's samples raised by 5000 x k.
    int episodes = 0;
    // The name of file channel ch.
    std::function<QString(int ch)> name = [](int ch) { return QStringLiteral("AI %1").arg(ch); };
};

bool writeScopeFile(const QString &path, const ScopeFile &spec);

} // namespace orlix::test
