#include "shell/samplefile.h"

#include "datafile/qyfcontainer.h"
#include "datafile/qyfstreams.h"
#include "datafile/tqyfproperties.h"
#include "platform/storage/propertysetstorage.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace SampleFile {

namespace {

TQYFProperties SampleProperties(const Spec &spec)
{
    TQYFProperties p;
    p.fScanMode = SM_XY_MOVIE;
    p.fFrameWidth = spec.width;
    p.fFrameHeight = spec.height;
    p.fFrameResolution = RESOLUTION_12_BITS;
    p.fFrameDuration = 0.1;
    p.fFrameCount = spec.frames;
    p.fScanningChsEnabled = {true, true, false, false};
    p.fScanningChsName = {"Gradient", "Rings", "Ch 3", "Ch 4"};
    const TColor tops[4] = {0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF}; // BGR: red, green, ...
    for (int c = 0; c < 4; ++c) {
        p.fScanningChsInputRange[c] = 10;
        p.fLUTColorSchemes[c] = CS_CUSTOMLUT;
        p.fLUTBaseColors[c] = tops[c];
        p.fLUTMinPixelValues[c] = 0;
        p.fLUTMaxPixelValues[c] = MaxSample;
        p.fLUTMinPixelColors[c] = 0;
        p.fLUTMaxPixelColors[c] = tops[c];
        p.fLUTCursorColors[c] = 0x00FFFF;
        p.fLUTGammas[c] = 1;
    }
    p.fAnalogChsEnabled[0] = p.fAnalogChsEnabled[1] = true;
    p.fAnalogChsName[0] = QStringLiteral("Sine");
    p.fAnalogChsName[1] = QStringLiteral("Ramp");
    for (int a = 0; a < 2; ++a) {
        p.fAnalogChsInputRange[a] = 10;
        p.fAnalogChsUnit[a] = QStringLiteral("V");
        p.fAnalogChsPrefix[a] = tpUNITY; // plain volts, not the first prefix
        p.fAnalogChsConvFactor[a] = 1;
        p.fAnalogChsColor[a] = a == 0 ? 0x0000FF : 0x00FF00;
    }
    p.fAnalogResolution = QStringLiteral("16 bits");
    p.fAnalogChFrequency = spec.analogSamplesPerFrame / p.fFrameDuration;
    p.fAnalogTimeBase = 1.0;
    p.fStreamingVideoEnabled = true;
    p.fStreamingVideoWidth = spec.videoWidth;
    p.fStreamingVideoHeight = spec.videoHeight;
    p.fStreamingVideoFrameCount = spec.frames;
    p.fStreamingVideoRate = 1.0 / p.fFrameDuration;
    p.fComments = QStringLiteral("Sample data file");
    return p;
}

QYFBytes AnalogStream(const Spec &spec)
{
    // Calibration: volts = a * 10 / 32768 on both channels.
    TAnalogCalibration cal;
    for (int a = 0; a < 2; ++a)
        cal.c[a] = {0.0, 10.0 / 32768, 0.0, 0.0};
    QYFBytes bytes = cal.Encode();
    const int n = spec.frames * spec.analogSamplesPerFrame;
    std::vector<std::int16_t> samples;
    samples.reserve(std::size_t(2 * n));
    for (int s = 0; s < n; ++s) {
        samples.push_back(std::int16_t(16000 * std::sin(2 * M_PI * s / 50.0)));
        samples.push_back(std::int16_t(-16000 + 32000 * (s % 200) / 200));
    }
    const QYFBytes body = QYFEncodeSamples(samples);
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

QYFBytes VideoStream(const Spec &spec)
{
    // A bright square that walks across a dark background.
    QYFBytes bytes;
    bytes.reserve(std::size_t(QYFVideoFrameSize(spec.videoWidth, spec.videoHeight) * spec.frames));
    for (int f = 0; f < spec.frames; ++f)
        for (int y = 0; y < spec.videoHeight; ++y)
            for (int x = 0; x < spec.videoWidth; ++x) {
                const int left = (f * 2) % std::max(1, spec.videoWidth - 8);
                const bool inSquare = x >= left && x < left + 8 && y >= 20 && y < 28;
                bytes.push_back(inSquare ? 240 : std::uint8_t(20 + y));
            }
    return bytes;
}

} // namespace

std::int16_t Sample(const Spec &spec, int channel, int frame, int x, int y)
{
    if (channel == 0)
        return std::int16_t(((x + 4 * frame) % spec.width) * MaxSample / (spec.width - 1));
    const double r = std::hypot(x - spec.width / 2.0, y - spec.height / 2.0);
    const int ring = int(r + frame) / 8;
    return ring % 2 == 0 ? MaxSample : 0;
}

bool Write(const QString &path, const Spec &spec, QString &error)
{
    const auto fail = [&error](const QString &step) {
        error = step;
        return false;
    };
    std::shared_ptr<IStorage> root;
    if (QYFCreateFile(path, root) != S_OK)
        return fail(QStringLiteral("cannot create %1").arg(path));
    std::unique_ptr<orlix::PropertyStorage> set;
    if (QYFCreatePropertySet(root, set) != S_OK ||
        SampleProperties(spec).WriteProperties(*set, QStringLiteral("sample")) != S_OK)
        return fail(QStringLiteral("cannot write the properties"));
    for (int c = 0; c < 2; ++c) {
        std::vector<std::int16_t> s;
        s.reserve(std::size_t(spec.frames) * spec.width * spec.height);
        for (int f = 0; f < spec.frames; ++f)
            for (int y = 0; y < spec.height; ++y)
                for (int x = 0; x < spec.width; ++x)
                    s.push_back(Sample(spec, c, f, x, y));
        if (QYFWriteStream(*root, QYFImagingStreamName(c), QYFEncodeSamples(s)) != S_OK)
            return fail(QStringLiteral("cannot write channel %1").arg(c + 1));
    }
    if (QYFWriteStream(*root, QYFAnalogStreamName, AnalogStream(spec)) != S_OK)
        return fail(QStringLiteral("cannot write the analog channels"));
    if (QYFWriteStream(*root, QYFVideoStreamName, VideoStream(spec)) != S_OK)
        return fail(QStringLiteral("cannot write the video"));
    if (root->Commit(STGC_DEFAULT) != S_OK)
        return fail(QStringLiteral("cannot commit %1").arg(path));
    return true;
}

} // namespace SampleFile
