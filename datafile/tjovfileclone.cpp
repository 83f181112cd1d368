/*
 * Builds a replacement data file. BeginDataFile opens the writer's temporary compound file and its
 * property set. Clone fills in the source's properties, analog data, point lists and an empty
 * image stream for each enabled channel. WriteFrame appends samples to those streams, and Commit
 * commits the streams and the root, releases every handle and only then has the writer put the
 * file in place. The writer, root, property set and stream array are state shared across these
 * calls, so Clone comes first and Commit last.
 */
#include "datafile/tjovfileclone.h"

#include "datafile/qyfcontainer.h"
#include "datafile/qyfstreams.h"
#include "datafile/tjovfile.h"
#include "platform/storage/propertysetstorage.h"
#include "platform/storage/storage.h"

#include <algorithm>

// Each step runs only if every earlier one succeeded, so hr ends as the first failing result or
// the last success.
HRESULT BeginDataFile(orlix::storage::ReplaceFileWriter &out, const QString &newFileName,
                      std::shared_ptr<IStorage> &root,
                      std::unique_ptr<orlix::PropertyStorage> &propertySet)
{
    HRESULT hr = out.begin(newFileName.toStdU16String());
    if (SUCCEEDED(hr))
        hr = out.createStorage(root);
    if (SUCCEEDED(hr))
        hr = QYFCreatePropertySet(root, propertySet);
    if (SUCCEEDED(hr))
        hr = root->SetClass(CLSID_QYFDataFile);
    return hr;
}

HRESULT TJovFileClone::CopyAnalogAndPointLists(const TJovFile &source, IStorage &root)
{
    HRESULT hr = S_OK;
    // The analog header and samples, no more than the source's stream holds.
    if (source.AnalogChsCount() > 0 && source.analogChStream) {
        // Two bytes per sample per channel after the header: 3 channels of 1000 samples want
        // QYFAnalogHeaderSize + 6000 bytes. A negative reported stream size counts as 0, so size
        // never goes below zero.
        const std::int64_t wanted = QYFAnalogHeaderSize + 2 * std::int64_t(source.AnalogChsCount()) *
                                                              std::int64_t(source.AnalogSampleCount());
        const std::int64_t size =
            std::min(wanted, std::max<std::int64_t>(QYFStreamSize(*source.analogChStream), 0));
        std::shared_ptr<IStream> analogStream;
        hr = QYFCreateStream(root, QYFAnalogStreamName, analogStream);
        // Copies in 1 MiB chunks, the last one shorter. A size of 0 still leaves an empty
        // committed stream, and a failed QYFCreateStream skips both the loop and the commit.
        constexpr std::int64_t chunk = 1 << 20;
        QYFBytes bytes;
        for (std::int64_t at = 0; at < size && SUCCEEDED(hr); at += chunk) {
            hr = QYFReadAt(*source.analogChStream, at, std::size_t(std::min(chunk, size - at)), bytes);
            if (SUCCEEDED(hr))
                hr = QYFWriteAll(*analogStream, bytes.data(), bytes.size());
        }
        if (SUCCEEDED(hr))
            hr = analogStream->Commit(STGC_DEFAULT);
    }
    // Each point list gets a stream only when it has points.
    if (SUCCEEDED(hr) && !source.ImagingRegionPts().empty())
        hr = QYFWriteStream(root, QYFRegionPointsStreamName,
                            QYFEncodePoints(source.ImagingRegionPts()));
    if (SUCCEEDED(hr) && !source.PhotostimRegionPts().empty())
        hr = QYFWriteStream(root, QYFPhotostimPointsStreamName,
                            QYFEncodePoints(source.PhotostimRegionPts()));
    return hr;
}

TJovFileClone::TJovFileClone() = default;

TJovFileClone::~TJovFileClone()
{
    // The streams and the file close before the writer removes an uncommitted file.
    for (auto &stream : scanningStreams)
        stream.reset();
    // Released before rootStorage, the reverse of the order member destruction would use, so the
    // property set closes before the root it belongs to.
    fPropertyStorage.reset();
    rootStorage.reset();
}

HRESULT TJovFileClone::Clone(const TJovFile &source, const QString &newFileName)
{
    HRESULT hr = BeginDataFile(m_out, newFileName, rootStorage, fPropertyStorage);
    if (SUCCEEDED(hr)) {
        // "Created on" is the time of the copy; the copy holds no episodes.
        TQYFProperties props = source.fProps;
        props.fCreationDate.clear();
        hr = props.WriteProperties(*fPropertyStorage, TJovFile::UserName());
    }

    if (SUCCEEDED(hr))
        hr = CopyAnalogAndPointLists(source, *rootStorage);
    // Only enabled channels get a stream; the others stay null, which WriteFrame treats as nothing
    // to write.
    for (int c = 0; c < ScanningChCount && SUCCEEDED(hr); ++c)
        if (source.GetScanningChsEnabled(c))
            hr = QYFCreateStream(*rootStorage, QYFImagingStreamName(c),
                                 scanningStreams[std::size_t(c)]);
    return hr;
}

HRESULT TJovFileClone::WriteFrame(int chIndex, const std::int16_t *samples, std::size_t count)
{
    // An index outside the array or a null stream is no error, so callers can send frames for
    // every channel.
    if (chIndex < 0 || chIndex >= int(scanningStreams.size()) || !scanningStreams[std::size_t(chIndex)])
        return S_OK;
    // Samples are stored little-endian, as the machine holds them.
    return QYFWriteAll(*scanningStreams[std::size_t(chIndex)], samples,
                       count * sizeof(std::int16_t));
}

HRESULT TJovFileClone::Commit()
{
    // Commit releases the root, so a second Commit returns this error.
    if (!rootStorage)
        return STG_E_INVALIDHANDLE;
    HRESULT hr = S_OK;
    for (auto &stream : scanningStreams)
        if (stream && SUCCEEDED(hr))
            hr = stream->Commit(STGC_DEFAULT);
    if (SUCCEEDED(hr))
        hr = rootStorage->Commit(STGC_DEFAULT);
    // Handles are released whatever hr is, so the file is closed before the writer moves it; on
    // failure m_out.commit is skipped.
    for (auto &stream : scanningStreams)
        stream.reset();
    fPropertyStorage.reset();
    rootStorage.reset();
    if (SUCCEEDED(hr))
        hr = m_out.commit();
    return hr;
}
