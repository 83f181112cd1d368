#include "datafile/tfpjovfile.h"

#include "common/lookuptable.h"
#include "datafile/qyfcontainer.h"
#include "datafile/qyfpropertyschema.h"
#include "datafile/qyfstreams.h"
#include "datafile/tjovfile.h"
#include "datafile/tjovfileclone.h"
#include "platform/storage/propertysetstorage.h"
#include "platform/storage/storage.h"

TFPJovFile::TFPJovFile() = default;

TFPJovFile::~TFPJovFile()
{
    Release();
}

void TFPJovFile::Release()
{
    // Streams and the file close before the writer removes an unfinished file.
    for (auto &stream : scanningStreams)
        stream.reset();
    fPropertyStorage.reset();
    rootStorage.reset();
}

HRESULT TFPJovFile::Clone(const TJovFile &source, const QString &newFileName)
{
    jovFile = &source;
    HRESULT hr = m_out.begin(newFileName.toStdU16String());
    if (SUCCEEDED(hr))
        hr = m_out.createStorage(rootStorage);
    if (SUCCEEDED(hr))
        hr = QYFCreatePropertySet(rootStorage, fPropertyStorage);
    if (SUCCEEDED(hr))
        hr = rootStorage->SetClass(CLSID_QYFDataFile);
    if (SUCCEEDED(hr))
        hr = CopyAnalogAndPointLists(source, *rootStorage);
    if (FAILED(hr)) {
        Release();
        m_out.abandon();
        jovFile = nullptr;
    }
    return hr;
}

HRESULT TFPJovFile::SetChannel(int chIndex, const QString &chName, double maxFPValue,
                               double minFPValue, const TLookupTable &lookupTable)
{
    if (!rootStorage || !fPropertyStorage)
        return STG_E_INVALIDHANDLE;
    if (chIndex < 0 || chIndex >= ScanningChCount)
        return E_INVALIDARG;
    const auto c = std::size_t(chIndex);
    fScanningChsEnabled[c] = true;

    TQYFProperties channel;
    channel.fScanningChsEnabled[c] = true;
    channel.fScanningChsName[c] = chName;
    channel.fScanningChsInputRange[c] = FullScaleToVal(0);
    channel.fLUTColorSchemes[c] = lookupTable.LUTType();
    channel.fLUTBaseColors[c] = lookupTable.BaseColor();
    channel.fLUTMinPixelValues[c] = lookupTable.MinPixelValue();
    channel.fLUTMinPixelColors[c] = lookupTable.MinPixelColor();
    channel.fLUTMaxPixelValues[c] = lookupTable.MaxPixelValue();
    channel.fLUTMaxPixelColors[c] = lookupTable.MaxPixelColor();
    channel.fLUTGammas[c] = lookupTable.Gamma();
    channel.fLUTCursorColors[c] = lookupTable.CursorColor();
    channel.fIsFPFile = true;
    channel.maxFPValues[c] = maxFPValue;
    channel.minFPValues[c] = minFPValue;
    HRESULT hr = channel.WriteFPChannel(*fPropertyStorage, chIndex);
    if (SUCCEEDED(hr) && !scanningStreams[c])
        hr = QYFCreateStream(*rootStorage, QYFImagingStreamName(chIndex), scanningStreams[c]);
    return hr;
}

HRESULT TFPJovFile::WriteFrame(int streamIndex, const std::int16_t *data, std::size_t count)
{
    if (streamIndex < 0 || streamIndex >= ScanningChCount || !scanningStreams[std::size_t(streamIndex)])
        return S_OK;
    const std::size_t bytes = count * sizeof(std::int16_t);
    std::uint32_t written = 0;
    // Samples are stored little-endian, as the machine holds them.
    const HRESULT hr =
        scanningStreams[std::size_t(streamIndex)]->Write(data, std::uint32_t(bytes), &written);
    if (FAILED(hr))
        return hr;
    return written == bytes ? S_OK : STG_E_WRITEFAULT;
}

HRESULT TFPJovFile::Complete()
{
    if (!rootStorage || !fPropertyStorage || !jovFile)
        return STG_E_INVALIDHANDLE;
    TQYFProperties props = jovFile->Properties();
    props.fCreationDate.clear(); // written as the time of writing
    props.fComments = fComments;
    QYFWriteContext context;
    context.userName = TJovFile::UserName();
    HRESULT hr = props.WriteFPFileProperties(*fPropertyStorage, context);
    for (auto &stream : scanningStreams)
        if (stream && SUCCEEDED(hr))
            hr = stream->Commit(STGC_DEFAULT);
    if (SUCCEEDED(hr))
        hr = rootStorage->Commit(STGC_DEFAULT);
    Release();
    if (SUCCEEDED(hr))
        hr = m_out.commit();
    if (FAILED(hr))
        m_out.abandon();
    jovFile = nullptr;
    return hr;
}
