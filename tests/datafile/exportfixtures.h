#pragma once
// Data files for the export tests: channels, frames and episodes written with
// our own writer, a progress window without widgets that can cancel, and the
// independent readers (tifffile, ffprobe) as small Python/JSON helpers.

#include "common/iprogress.h"
#include "datafile/qyfcontainer.h"
#include "datafile/qyfstreams.h"
#include "datafile/tqyfproperties.h"
#include "testsupport.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace exporttest {

// Sample (x, y) of frame f of channel c in episode e.
using SampleFn = std::function<std::int16_t(int e, int c, int f, int x, int y)>;

inline std::int16_t DefaultSample(int e, int c, int f, int x, int y)
{
    return std::int16_t(1000 * e + 100 * c + 10 * f + x + y);
}

struct DataSpec
{
    int width = 6, height = 4;
    std::vector<int> channels{0};
    // One entry: a file without episodes; more: the frames of each episode.
    std::vector<int> frames{3};
    TFrameResolution resolution = RESOLUTION_12_BITS;
    double micronsPerPixel = 0.5;
    QString objective = QStringLiteral("40x");
    SampleFn sample = DefaultSample;
    // A behaviour video of videoWidth x videoHeight bytes per frame, when given.
    int videoWidth = 0, videoHeight = 0;
    QYFBytes video;
};

inline void WriteDataFile(const QString &path, const DataSpec &spec)
{
    TQYFProperties p;
    p.fScanMode = SM_XY_MOVIE;
    p.fFrameWidth = spec.width;
    p.fFrameHeight = spec.height;
    p.fFrameResolution = spec.resolution;
    p.fFrameDuration = 0.04;
    p.fMicronsPerPixel = spec.micronsPerPixel;
    p.fObjectiveName = spec.objective;
    for (int c : spec.channels) {
        p.fScanningChsEnabled[std::size_t(c)] = true;
        p.fScanningChsName[std::size_t(c)] = QStringLiteral("Ch%1").arg(c + 1);
    }
    if (!spec.video.empty()) {
        p.fStreamingVideoEnabled = true;
        p.fStreamingVideoWidth = spec.videoWidth;
        p.fStreamingVideoHeight = spec.videoHeight;
    }
    const bool episodic = spec.frames.size() > 1;
    if (episodic) {
        p.fImagingTriggerMode = ITM_TTL_EDGE_RETRIG;
        p.fEpisodeCount = std::int32_t(spec.frames.size());
    }
    std::shared_ptr<IStorage> root;
    ASSERT_EQ(QYFCreateFile(path, root), S_OK);
    std::unique_ptr<orlix::PropertyStorage> set;
    ASSERT_EQ(QYFCreatePropertySet(root, set), S_OK);
    ASSERT_EQ(p.WriteProperties(*set, "tester"), S_OK);
    if (episodic) {
        const orlix::PropSpec names[] = {orlix::PropSpec::byName(u"Episode Count")};
        const orlix::PropVariant values[] = {orlix::PropVariant::i4(p.fEpisodeCount)};
        ASSERT_EQ(set->WriteMultiple(names, values, 1), S_OK);
        ASSERT_EQ(set->Commit(STGC_DEFAULT), S_OK);
    }
    const auto writeStreams = [&](IStorage &storage, int e) {
        for (int c : spec.channels) {
            std::vector<std::int16_t> s;
            for (int f = 0; f < spec.frames[std::size_t(e)]; ++f)
                for (int y = 0; y < spec.height; ++y)
                    for (int x = 0; x < spec.width; ++x)
                        s.push_back(spec.sample(e, c, f, x, y));
            ASSERT_EQ(QYFWriteStream(storage, QYFImagingStreamName(c), QYFEncodeSamples(s)), S_OK);
        }
    };
    if (!spec.video.empty()) {
        ASSERT_EQ(QYFWriteStream(*root, QYFVideoStreamName, spec.video), S_OK);
    }
    if (!episodic) {
        writeStreams(*root, 0);
    } else {
        for (std::size_t e = 0; e < spec.frames.size(); ++e) {
            std::shared_ptr<IStorage> episode;
            ASSERT_EQ(root->CreateStorage(QYFEpisodeStorageName(int(e) + 1).toStdU16String(),
                                          QYF_CREATE, episode),
                      S_OK);
            if (spec.frames[e] > 0)
                writeStreams(*episode, int(e));
        }
    }
    ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
}

// The progress window as the loops see it; cancels at a count when asked.
class FakeProgress : public IProgress
{
public:
    FakeProgress() { SetProgressForm(this); }
    ~FakeProgress() override { SetProgressForm(nullptr); }
    void InitProgress(int maxval) override
    {
        cancelled = false;
        maxima.push_back(maxval);
    }
    void SetFilename(const QString &name) override { names << name; }
    void SetMaxCount(int m) override { maxima.push_back(m); }
    void SetCurrentCount(int count) override
    {
        ++counts;
        if (onCount)
            onCount(count);
        if (cancelAt > 0 && counts >= cancelAt)
            cancelled = true;
    }
    bool Cancelled() const override { return cancelled; }
    void ShowProgress() override {}
    void HideProgress() override {}

    int cancelAt = 0; // the count of SetCurrentCount calls that presses Cancel
    int counts = 0;
    bool cancelled = false;
    std::vector<int> maxima;
    QStringList names;
    std::function<void(int)> onCount;
};

// tifffile's view of a TIFF file: pages, shape, the description of page 0,
// XResolution, and the samples of each page flattened.
inline QJsonObject ReadTiff(const QString &path)
{
    const auto r = orlix::test::runPython(QStringLiteral(R"(
import json, sys, tifffile
with tifffile.TiffFile(sys.argv[1]) as t:
    pages = [p.asarray().astype(int).ravel().tolist() for p in t.pages]
    p0 = t.pages[0]
    print(json.dumps({'pages': len(t.pages), 'shape': list(p0.shape), 'dtype': str(p0.dtype),
        'description': p0.tags['ImageDescription'].value,
        'xres': list(p0.tags['XResolution'].value), 'yres': list(p0.tags['YResolution'].value),
        'unit': int(p0.tags['ResolutionUnit'].value), 'samples': pages}))
)"),
                                          {path});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return QJsonDocument::fromJson(r.out).object();
}

} // namespace exporttest
