/*
 * Writes a small test recording and returns false at the first step that fails. The recording
 * holds a property set for two tiny imaging frames and the spec's analog channels, two imaging
 * streams filled with the value 5, and an analog stream made of a calibration header followed by
 * interleaved samples. Nothing is committed until every stream has been written.
 */
#include "scopefixture.h"

#include "datafile/qyfcontainer.h"
#include "datafile/qyfstreams.h"
#include "platform/storage/propertysetstorage.h"

namespace orlix::test {

bool writeScopeFile(const QString &path, const ScopeFile &spec)
{
    ViewerFile v;
    v.frames = 2;
    // The lambda captures spec by reference, so spec must stay alive for as long as v.adjust can
    // be called.
    v.adjust = [&](TQYFProperties &p) {
        p.fFrameDuration = spec.frameDuration;
        for (int ch : spec.channels) {
            p.fAnalogChsEnabled[std::size_t(ch)] = true;
            p.fAnalogChsInputRange[std::size_t(ch)] = 10;
            p.fAnalogChsConvFactor[std::size_t(ch)] = 1;
            p.fAnalogChsUnit[std::size_t(ch)] = QStringLiteral("V");
            p.fAnalogChsPrefix[std::size_t(ch)] = tpUNITY;
            p.fAnalogChsName[std::size_t(ch)] = QStringLiteral("AI %1").arg(ch);
        }
        p.fAnalogResolution = QStringLiteral("16 bits");
        p.fAnalogChFrequency = spec.frequency;
        p.fAnalogTimeBase = spec.timeBase;
    };
    std::shared_ptr<IStorage> root;
    if (QYFCreateFile(path, root) != S_OK)
        return false;
    std::unique_ptr<orlix::PropertyStorage> set;
    if (QYFCreatePropertySet(root, set) != S_OK ||
        viewerProperties(v).WriteProperties(*set, "tester") != S_OK)
        return false;
    for (int c = 0; c < 2; ++c) {
        // Each imaging stream holds width x height x frames samples, every one of them 5.
        std::vector<std::int16_t> s(std::size_t(v.width * v.height * v.frames), 5);
        if (QYFWriteStream(*root, QYFImagingStreamName(c), QYFEncodeSamples(s)) != S_OK)
            return false;
    }
    // Calibrated value = raw: volts = raw x range / 32768.
    TAnalogCalibration cal;
    for (int ch : spec.channels)
        cal.c[std::size_t(ch)] = {0.0, 10.0 / 32768, 0.0, 0.0};
    QYFBytes analog = cal.Encode();
    std::vector<std::int16_t> samples;
    samples.reserve(std::size_t(spec.samples) * spec.channels.size());
    // Samples are interleaved sample by sample: for channels {a, b} the order is s0a, s0b, s1a,
    // s1b, and so on.
    for (int s = 0; s < spec.samples; ++s)
        for (int ch : spec.channels)
            samples.push_back(spec.sample(ch, s));
    const QYFBytes body = QYFEncodeSamples(samples);
    // The encoded samples follow the calibration bytes in the same analog stream.
    analog.insert(analog.end(), body.begin(), body.end());
    if (QYFWriteStream(*root, QYFAnalogStreamName, analog) != S_OK)
        return false;
    return root->Commit(STGC_DEFAULT) == S_OK;
}

} // namespace orlix::test
