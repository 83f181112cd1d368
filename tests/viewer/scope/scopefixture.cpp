/*
 * Writes a test data file whose layout is set by a ScopeFile: viewer properties with the listed
 * analog channels enabled, then raw streams. The adjust callback edits the properties before
 * viewerProperties(v) writes them into the property set. writeStreams fills one storage with two
 * constant imaging streams and an analog stream. That analog stream holds a calibration block
 * followed by interleaved samples. A non-episodic file holds the streams in the root storage; an
 * episodic one holds one sub-storage per episode, each committed before the root.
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
    // The lambda captures spec by reference and is only used by the viewerProperties(v) call
    // below, while spec is still alive.
    v.adjust = [&](TQYFProperties &p) {
        p.fFrameDuration = spec.frameDuration;
        for (int ch : spec.channels) {
            p.fAnalogChsEnabled[std::size_t(ch)] = true;
            // A range of 10 with conversion factor 1 pairs with the calibration gain 10 / 32768
            // written below.
            p.fAnalogChsInputRange[std::size_t(ch)] = 10;
            p.fAnalogChsConvFactor[std::size_t(ch)] = 1;
            p.fAnalogChsUnit[std::size_t(ch)] = QStringLiteral("V");
            p.fAnalogChsPrefix[std::size_t(ch)] = tpUNITY;
            p.fAnalogChsName[std::size_t(ch)] = spec.name(ch);
        }
        p.fAnalogResolution = QStringLiteral("16 bits");
        p.fAnalogChFrequency = spec.frequency;
        p.fAnalogTimeBase = spec.timeBase;
        // Only episodic files switch to retriggered TTL acquisition and carry an episode count.
        if (spec.episodes > 0) {
            p.fImagingTriggerMode = ITM_TTL_EDGE_RETRIG;
            p.fEpisodeCount = spec.episodes;
        }
    };
    std::shared_ptr<IStorage> root;
    if (QYFCreateFile(path, root) != S_OK)
        return false;
    std::unique_ptr<orlix::PropertyStorage> set;
    if (QYFCreatePropertySet(root, set) != S_OK ||
        viewerProperties(v).WriteProperties(*set, "tester") != S_OK)
        return false;
    if (spec.episodes > 0) {
        // The writer stores files without episodes; acquisitions write these.
        const orlix::PropSpec names[] = {orlix::PropSpec::byName(u"Episode Count")};
        const orlix::PropVariant values[] = {orlix::PropVariant::i4(spec.episodes)};
        if (set->WriteMultiple(names, values, 2) != S_OK || set->Commit(STGC_DEFAULT) != S_OK)
            return false;
    }
    // Each storage (the root, or every episode) gets two imaging channels
    // and the analog channels.
    const auto writeStreams = [&](IStorage &storage, int episode) {
        for (int c = 0; c < 2; ++c) {
            // Each imaging stream holds width × height × frames samples, all set to 5.
            std::vector<std::int16_t> s(std::size_t(v.width * v.height * v.frames), 5);
            if (QYFWriteStream(storage, QYFImagingStreamName(c), QYFEncodeSamples(s)) != S_OK)
                return false;
        }
        // Calibrated value = raw: volts = raw x range / 32768.
        TAnalogCalibration cal;
        for (int ch : spec.channels)
            cal.c[std::size_t(ch)] = {0.0, 10.0 / 32768, 0.0, 0.0};
        // The analog stream is the encoded calibration with the encoded samples appended after it.
        QYFBytes analog = cal.Encode();
        std::vector<std::int16_t> samples;
        samples.reserve(std::size_t(spec.samples) * spec.channels.size());
        // Samples are interleaved sample by sample in spec.channels order. For channels {1, 4, 6}
        // and the default sample function, s = 0 gives 1000, 4000, 6000.
        for (int s = 0; s < spec.samples; ++s)
            for (int ch : spec.channels)
                samples.push_back(std::int16_t(spec.sample(ch, s) + 5000 * episode));
        const QYFBytes body = QYFEncodeSamples(samples);
        analog.insert(analog.end(), body.begin(), body.end());
        return QYFWriteStream(storage, QYFAnalogStreamName, analog) == S_OK;
    };
    // With episodes the root gets no streams of its own.
    if (spec.episodes == 0 && !writeStreams(*root, 0))
        return false;
    for (int k = 0; k < spec.episodes; ++k) {
        std::shared_ptr<IStorage> episode;
        // Episode storages are numbered from 1, while writeStreams gets k from 0, so the first
        // episode's samples are not shifted.
        if (root->CreateStorage(QYFEpisodeStorageName(k + 1).toStdU16String(), QYF_CREATE,
                                episode) != S_OK ||
            !writeStreams(*episode, k) || episode->Commit(STGC_DEFAULT) != S_OK)
            return false;
    }
    return root->Commit(STGC_DEFAULT) == S_OK;
}

} // namespace orlix::test
