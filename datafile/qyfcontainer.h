#pragma once
// The QYF data file as a compound file: its class id, the names and places of
// its streams and storages, the episode and frame-count rules, the access
// modes, and the storage calls that open and create its elements.

#include "common/jov21.h"
#include "datafile/qyfstreams.h"
#include "platform/storage/propertysetstorage.h"
#include "platform/storage/storage.h"

#include <QString>

#include <array>
#include <memory>

// {5BC02769-74F0-47DF-929E-2E5D3630D9B5}
constexpr CLSID CLSID_QYFDataFile{
    0x5BC02769, 0x74F0, 0x47DF, {0x92, 0x9E, 0x2E, 0x5D, 0x36, 0x30, 0xD9, 0xB5}};

// Access modes (grfMode) of the data file's elements.
constexpr std::uint32_t QYF_OPEN_READWRITE = STGM_READWRITE | STGM_SHARE_EXCLUSIVE; // 0x12
constexpr std::uint32_t QYF_OPEN_READ = STGM_READ | STGM_SHARE_EXCLUSIVE;           // 0x10
// Streams are opened for reading even in a file open for writing.
constexpr std::uint32_t QYF_OPEN_STREAM = STGM_READ | STGM_SHARE_EXCLUSIVE;               // 0x10
constexpr std::uint32_t QYF_CREATE = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE; // 0x1012

// Element names.
QString QYFImagingStreamName(int channel); // "Scanning Ch" + n + "_0"
QString QYFEpisodeStorageName(int k);      // "Episode " + k, k counted from 1
inline const QString QYFAnalogStreamName = QStringLiteral("AI Channels");
inline const QString QYFVideoStreamName = QStringLiteral("Video Stream");
inline const QString QYFRegionPointsStreamName = QStringLiteral("Region scan xy list");
inline const QString QYFPhotostimPointsStreamName = QStringLiteral("Photostim xy list");
inline const QString QYFCommentsStreamName = QStringLiteral("Frame comments");

// A file holds episode storages when it counts at least one episode and its
// imaging was retriggerable.
bool QYFIsEpisodic(std::int32_t episodeCount, TImagingTriggerMode trigger);
// Samples per frame: the region's point count in region-scan mode, else
// width x height (0 when that does not fit 32 bits).
std::int32_t QYFFrameSize(TScanMode mode, std::int32_t width, std::int32_t height,
                          std::int32_t regionPoints);
// The lowest enabled imaging channel, -1 when none is.
int QYFDefaultImagingCh(const std::array<bool, 4> &enabled);

// ---- storage calls ----

// Opens the file read-write, or read-only when that fails; readOnly tells which.
HRESULT QYFOpenFile(const QString &path, std::shared_ptr<IStorage> &root, bool &readOnly);
// Creates (replaces) a data file and sets its class id.
HRESULT QYFCreateFile(const QString &path, std::shared_ptr<IStorage> &root);
// A compound file whose root carries the data file's class id.
bool QYFHasDataFileClass(const QString &path);
// Episode k counted from 0 inside the program: the storage "Episode k+1",
// read-write and else read-only.
HRESULT QYFOpenEpisode(IStorage &root, int k, std::shared_ptr<IStorage> &episode);
HRESULT QYFOpenStream(IStorage &storage, const QString &name, std::shared_ptr<IStream> &stream);
HRESULT QYFCreateStream(IStorage &storage, const QString &name, std::shared_ptr<IStream> &stream);
// The user-defined property set, read-write and else read-only.
HRESULT QYFOpenPropertySet(const std::shared_ptr<IStorage> &root,
                           std::unique_ptr<orlix::PropertyStorage> &set);
HRESULT QYFCreatePropertySet(const std::shared_ptr<IStorage> &root,
                             std::unique_ptr<orlix::PropertyStorage> &set);

// The size of a stream, -1 when it cannot be read.
std::int64_t QYFStreamSize(IStream &stream);
// Reads exactly size bytes at offset; STG_E_READFAULT when fewer exist.
HRESULT QYFReadAt(IStream &stream, std::int64_t offset, std::size_t size, QYFBytes &bytes);
// Writes all of size bytes at the stream's position; a short write is a failure.
HRESULT QYFWriteAll(IStream &stream, const void *data, std::size_t size);
// Writes a whole stream (created or replaced).
HRESULT QYFWriteStream(IStorage &storage, const QString &name, std::span<const std::uint8_t> bytes);

// Frames of the default imaging channel's stream in container (the root, or
// an episode storage); 0 when the stream is missing or unreadable.
std::int32_t QYFImageFrameCount(IStorage &container, const std::array<bool, 4> &enabled,
                                std::int32_t frameSize);
// Frame f of an image stream.
HRESULT QYFReadImageFrame(IStream &stream, std::int64_t f, std::int32_t frameSize,
                          std::vector<std::int16_t> &samples);
// The same straight into memory for frameSize samples (what it holds on failure is undefined).
HRESULT QYFReadImageFrame(IStream &stream, std::int64_t f, std::int32_t frameSize,
                          std::int16_t *samples);
// Video frame v of "Video Stream": width x height bytes.
HRESULT QYFReadVideoFrame(IStream &stream, std::int64_t v, std::int32_t width, std::int32_t height,
                          QYFBytes &frame);
// The calibration at the start of "AI Channels".
HRESULT QYFReadAnalogCalibration(IStream &stream, TAnalogCalibration &calibration);
// count interleaved samples of each of the E enabled channels from sample s on.
HRESULT QYFReadAnalogWindow(IStream &stream, std::int64_t s, int enabledChannels,
                            std::int64_t count, std::vector<std::int16_t> &samples);
// A point list of the root; a missing stream gives an empty list and S_OK.
HRESULT QYFReadPointList(IStorage &root, const QString &name, TPtsArray &points);
// The comments of the root; a missing stream gives none and S_OK. A damaged
// stream gives STG_E_DOCFILECORRUPT with the reason in error.
HRESULT QYFReadFrameComments(IStorage &root, std::vector<TQYFFrameComment> &comments,
                             QString &error);
