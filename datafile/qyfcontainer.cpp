#include "datafile/qyfcontainer.h"

#include "platform/storage/newstorage.h"

#include <limits>

namespace {

// Streams we read whole (point lists, comments) are capped so a damaged size
// cannot ask for unbounded memory.
constexpr std::int64_t kMaxWholeStream = 256LL * 1024 * 1024;

HRESULT readWhole(IStorage &storage, const QString &name, QYFBytes &bytes)
{
    std::shared_ptr<IStream> stream;
    HRESULT hr = QYFOpenStream(storage, name, stream);
    if (FAILED(hr))
        return hr;
    const std::int64_t size = QYFStreamSize(*stream);
    if (size < 0)
        return STG_E_READFAULT;
    if (size > kMaxWholeStream)
        return STG_E_DOCFILETOOLARGE;
    return QYFReadAt(*stream, 0, std::size_t(size), bytes);
}

} // namespace

QString QYFImagingStreamName(int channel)
{
    return QStringLiteral("Scanning Ch%1_0").arg(channel);
}

QString QYFEpisodeStorageName(int k)
{
    return QStringLiteral("Episode %1").arg(k);
}

bool QYFIsEpisodic(std::int32_t episodeCount, TImagingTriggerMode trigger)
{
    return episodeCount >= 1 && (trigger == ITM_TTL_EDGE_RETRIG || trigger == ITM_TTL_LEVEL_RETRIG);
}

std::int32_t QYFFrameSize(TScanMode mode, std::int32_t width, std::int32_t height,
                          std::int32_t regionPoints)
{
    if (mode == SM_REGIONSCAN)
        return regionPoints;
    const std::int64_t size = std::int64_t(width) * height;
    return size < 0 || size > std::numeric_limits<std::int32_t>::max() ? 0 : std::int32_t(size);
}

int QYFDefaultImagingCh(const std::array<bool, 4> &enabled)
{
    for (int c = 0; c < 4; ++c)
        if (enabled[c])
            return c;
    return -1;
}

HRESULT QYFOpenFile(const QString &path, std::shared_ptr<IStorage> &root, bool &readOnly)
{
    readOnly = false;
    HRESULT hr = NewOpenStorage(path.toStdU16String(), QYF_OPEN_READWRITE, root);
    if (FAILED(hr)) {
        hr = NewOpenStorage(path.toStdU16String(), QYF_OPEN_READ, root);
        readOnly = SUCCEEDED(hr);
    }
    return hr;
}

HRESULT QYFCreateFile(const QString &path, std::shared_ptr<IStorage> &root)
{
    HRESULT hr = NewCreateStorage(path.toStdU16String(), QYF_CREATE, root);
    if (SUCCEEDED(hr))
        hr = root->SetClass(CLSID_QYFDataFile);
    return hr;
}

bool QYFHasDataFileClass(const QString &path)
{
    CLSID clsid;
    return StgIsStorageFile(path.toStdU16String()) == S_OK &&
           SUCCEEDED(GetClassFile(path.toStdU16String(), &clsid)) && clsid == CLSID_QYFDataFile;
}

HRESULT QYFOpenEpisode(IStorage &root, int k, std::shared_ptr<IStorage> &episode)
{
    const std::u16string name = QYFEpisodeStorageName(k + 1).toStdU16String();
    HRESULT hr = root.OpenStorage(name, QYF_OPEN_READWRITE, episode);
    if (FAILED(hr))
        hr = root.OpenStorage(name, QYF_OPEN_READ, episode);
    return hr;
}

HRESULT QYFOpenStream(IStorage &storage, const QString &name, std::shared_ptr<IStream> &stream)
{
    return storage.OpenStream(name.toStdU16String(), QYF_OPEN_STREAM, stream);
}

HRESULT QYFCreateStream(IStorage &storage, const QString &name, std::shared_ptr<IStream> &stream)
{
    return storage.CreateStream(name.toStdU16String(), QYF_CREATE, stream);
}

HRESULT QYFOpenPropertySet(const std::shared_ptr<IStorage> &root,
                           std::unique_ptr<orlix::PropertyStorage> &set)
{
    orlix::PropertySetStorage psets(root);
    HRESULT hr = psets.Open(orlix::FMTID_UserDefinedProperties, QYF_OPEN_READWRITE, set);
    if (FAILED(hr))
        hr = psets.Open(orlix::FMTID_UserDefinedProperties, QYF_OPEN_READ, set);
    return hr;
}

HRESULT QYFCreatePropertySet(const std::shared_ptr<IStorage> &root,
                             std::unique_ptr<orlix::PropertyStorage> &set)
{
    orlix::PropertySetStorage psets(root);
    return psets.Create(orlix::FMTID_UserDefinedProperties, QYF_CREATE, set);
}

std::int64_t QYFStreamSize(IStream &stream)
{
    STATSTG st;
    if (FAILED(stream.Stat(&st, STATFLAG_NONAME)) ||
        st.cbSize > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
        return -1;
    return std::int64_t(st.cbSize);
}

HRESULT QYFReadAt(IStream &stream, std::int64_t offset, std::size_t size, QYFBytes &bytes)
{
    if (offset < 0)
        return STG_E_INVALIDPARAMETER;
    bytes.resize(size);
    std::size_t got = 0;
    HRESULT hr = stream.ReadAt(std::uint64_t(offset), bytes.data(), size, &got);
    if (FAILED(hr))
        return hr;
    return got == size ? S_OK : STG_E_READFAULT;
}

HRESULT QYFWriteAll(IStream &stream, const void *data, std::size_t size)
{
    if (size > std::numeric_limits<std::uint32_t>::max())
        return STG_E_INVALIDPARAMETER;
    std::uint32_t written = 0;
    const HRESULT hr = stream.Write(data, std::uint32_t(size), &written);
    if (FAILED(hr))
        return hr;
    return written == size ? S_OK : STG_E_WRITEFAULT;
}

HRESULT QYFWriteStream(IStorage &storage, const QString &name, std::span<const std::uint8_t> bytes)
{
    std::shared_ptr<IStream> stream;
    HRESULT hr = QYFCreateStream(storage, name, stream);
    if (FAILED(hr))
        return hr;
    std::size_t written = 0;
    hr = stream->WriteAt(0, bytes.data(), bytes.size(), &written);
    if (SUCCEEDED(hr) && written != bytes.size())
        hr = STG_E_WRITEFAULT;
    return hr;
}

std::int32_t QYFImageFrameCount(IStorage &container, const std::array<bool, 4> &enabled,
                                std::int32_t frameSize)
{
    const int ch = QYFDefaultImagingCh(enabled);
    std::shared_ptr<IStream> stream;
    if (ch < 0 || FAILED(QYFOpenStream(container, QYFImagingStreamName(ch), stream)))
        return 0;
    return QYFFrameCount(QYFStreamSize(*stream), frameSize);
}

HRESULT QYFReadImageFrame(IStream &stream, std::int64_t f, std::int32_t frameSize,
                          std::vector<std::int16_t> &samples)
{
    if (frameSize <= 0 || f < 0)
        return STG_E_INVALIDPARAMETER;
    std::vector<std::int16_t> read(static_cast<std::size_t>(frameSize));
    const HRESULT hr = QYFReadImageFrame(stream, f, frameSize, read.data());
    if (SUCCEEDED(hr))
        samples = std::move(read);
    return hr;
}

HRESULT QYFReadImageFrame(IStream &stream, std::int64_t f, std::int32_t frameSize,
                          std::int16_t *samples)
{
    if (frameSize <= 0 || f < 0 || !samples)
        return STG_E_INVALIDPARAMETER;
    const std::size_t size = std::size_t(frameSize) * 2;
    std::size_t got = 0;
    const HRESULT hr =
        stream.ReadAt(std::uint64_t(QYFFrameOffset(f, frameSize)), samples, size, &got);
    if (FAILED(hr))
        return hr;
    if (got != size)
        return STG_E_READFAULT;
    QYFSamplesFromStreamOrder({samples, std::size_t(frameSize)});
    return S_OK;
}

HRESULT QYFReadVideoFrame(IStream &stream, std::int64_t v, std::int32_t width, std::int32_t height,
                          QYFBytes &frame)
{
    const std::int64_t size = QYFVideoFrameSize(width, height);
    if (size == 0 || v < 0 || size > kMaxWholeStream)
        return STG_E_INVALIDPARAMETER;
    return QYFReadAt(stream, v * size, std::size_t(size), frame);
}

HRESULT QYFReadAnalogCalibration(IStream &stream, TAnalogCalibration &calibration)
{
    QYFBytes bytes;
    HRESULT hr = QYFReadAt(stream, 0, QYFAnalogHeaderSize, bytes);
    if (SUCCEEDED(hr))
        TAnalogCalibration::Decode(bytes, calibration);
    return hr;
}

HRESULT QYFReadAnalogWindow(IStream &stream, std::int64_t s, int enabledChannels,
                            std::int64_t count, std::vector<std::int16_t> &samples)
{
    if (enabledChannels <= 0 || s < 0 || count < 0 || count * enabledChannels * 2 > kMaxWholeStream)
        return STG_E_INVALIDPARAMETER;
    QYFBytes bytes;
    HRESULT hr = QYFReadAt(stream, QYFAnalogSampleOffset(s, enabledChannels),
                           std::size_t(count * enabledChannels * 2), bytes);
    if (SUCCEEDED(hr))
        samples = QYFDecodeSamples(bytes);
    return hr;
}

HRESULT QYFReadPointList(IStorage &root, const QString &name, TPtsArray &points)
{
    points.clear();
    QYFBytes bytes;
    HRESULT hr = readWhole(root, name, bytes);
    if (hr == STG_E_FILENOTFOUND)
        return S_OK;
    if (SUCCEEDED(hr))
        points = QYFDecodePoints(bytes);
    return hr;
}

HRESULT QYFReadFrameComments(IStorage &root, std::vector<TQYFFrameComment> &comments,
                             QString &error)
{
    comments.clear();
    QYFBytes bytes;
    HRESULT hr = readWhole(root, QYFCommentsStreamName, bytes);
    if (hr == STG_E_FILENOTFOUND)
        return S_OK;
    if (FAILED(hr))
        return hr;
    return QYFDecodeFrameComments(bytes, comments, error) ? S_OK : STG_E_DOCFILECORRUPT;
}
