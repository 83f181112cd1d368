#pragma once
// Data files the benchmarks read: one channel of square frames, written once.

#include "datafile/qyfcontainer.h"
#include "bench/benchfiles.h"
#include "datafile/tqyfproperties.h"

#include <QDir>

#include <QString>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace orlix::bench {

// A movie of side x side frames on the first channel alone.
inline TQYFProperties oneChannelMovie(std::int32_t side)
{
    TQYFProperties p;
    p.fScanMode = SM_XY_MOVIE;
    p.fFrameWidth = p.fFrameHeight = side;
    p.fScanningChsEnabled = {true, false, false, false};
    return p;
}

// Writes a data file of the given properties whose image streams writeImages
// makes, and commits it. A benchmark without its file cannot run: failures abort.
inline void writeDataFile(const QString &path, TQYFProperties props,
                          const std::function<void(IStorage &root)> &writeImages)
{
    std::shared_ptr<IStorage> root;
    std::unique_ptr<orlix::PropertyStorage> set;
    if (FAILED(QYFCreateFile(path, root)) || FAILED(QYFCreatePropertySet(root, set)) ||
        FAILED(props.WriteProperties(*set, "bench")))
        std::abort();
    writeImages(*root);
    set.reset();
    if (FAILED(root->Commit(STGC_DEFAULT)))
        std::abort();
}

// A one-channel movie of side x side frames whose image stream holds size bytes
// of fillStream's pattern.
inline void writeFilledMovie(const std::string &path, std::int32_t side, std::uint64_t size)
{
    writeDataFile(QString::fromStdString(path), oneChannelMovie(side), [size](IStorage &root) {
        std::shared_ptr<IStream> s;
        if (FAILED(QYFCreateStream(root, QYFImagingStreamName(0), s)))
            std::abort();
        fillStream(*s, size);
    });
}

// A scratch folder named for the benchmark and the process, removed at exit;
// in memory (/dev/shm) where asked and present.
class ScratchFolder
{
public:
    ScratchFolder(const QString &name, bool inMemory)
        : m_path((inMemory && QDir(QStringLiteral("/dev/shm")).exists() ? QDir(QStringLiteral("/dev/shm"))
                                                                        : QDir::temp())
                     .filePath(QStringLiteral("orlix_bench_%1_%2").arg(name).arg(getpid())))
    {
        QDir().mkpath(m_path);
    }
    ~ScratchFolder() { QDir(m_path).removeRecursively(); }
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;
    const QString &path() const { return m_path; }

private:
    QString m_path;
};

// A 12-bit movie of side x side frames on one channel named "Green".
inline TQYFProperties greenMovie(std::int32_t side)
{
    TQYFProperties p = oneChannelMovie(side);
    p.fFrameResolution = RESOLUTION_12_BITS;
    p.fScanningChsName[0] = QStringLiteral("Green");
    return p;
}

// A data file whose first channel holds the given samples, frame after frame.
inline void writeSamplesFile(const QString &path, TQYFProperties props,
                             std::span<const std::int16_t> samples)
{
    writeDataFile(path, std::move(props), [samples](IStorage &root) {
        if (FAILED(QYFWriteStream(root, QYFImagingStreamName(0), QYFEncodeSamples(samples))))
            std::abort();
    });
}

// The exports' movie: frames green movie frames of side x side, 0.5 µm per
// pixel, their 12-bit samples scattered over the range.
inline void writeExportMovie(const QString &path, std::int32_t side, std::int32_t frames)
{
    TQYFProperties props = greenMovie(side);
    props.fMicronsPerPixel = 0.5;
    std::vector<std::int16_t> samples(std::size_t(frames) * std::size_t(side) * std::size_t(side));
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = std::int16_t((i * 2654435761u >> 7) % 2048);
    writeSamplesFile(path, std::move(props), samples);
}

} // namespace orlix::bench
