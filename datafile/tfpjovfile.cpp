#include "datafile/tfpjovfile.h"

#include "common/lookuptable.h"
#include "datafile/qyfcontainer.h"
#include "datafile/qyfpropertyschema.h"
#include "datafile/qyfstreams.h"
#include "datafile/tjovfile.h"
#include "datafile/tjovfileclone.h"
#include "platform/com/comerror.h"
#include "platform/storage/propertysetstorage.h"
#include "platform/storage/storage.h"

#include <cmath>
#include <utility>
#include <vector>

namespace {

using orlix::PropSpec;
using orlix::PropVariant;

// A property with the channel its name takes.
using Row = std::pair<const QYFProperty *, int>;

// The property whose name pattern is name (checked while compiling).
const QYFProperty *propertyOf(std::u16string_view name)
{
    for (const QYFProperty &p : QYFPropertySchema)
        if (p.name == name)
            return &p;
    return nullptr;
}

std::vector<Row> groupRows(QYFGroup group, int channel = 0)
{
    std::vector<Row> rows;
    const int switches = QYFSwitchCount(group);
    for (const QYFProperty &p : QYFGroupProperties(group)) {
        if (switches > 0)
            for (int c = 0; c < switches; ++c)
                rows.emplace_back(&p, c);
        else
            rows.emplace_back(&p, channel);
    }
    return rows;
}

// One write of the rows' values from record, by name from the first usable id;
// "Frame bit depth" as the precision text of the frame resolution's number, so
// the 12-bit codes read back as an 8- or 12-bit file.
HRESULT writeRows(orlix::PropertyStorage &storage, const TQYFProperties &record,
                  const std::vector<Row> &rows, const QYFWriteContext &context)
{
    std::vector<PropSpec> specs;
    std::vector<PropVariant> values;
    for (const auto &[p, c] : rows) {
        specs.push_back(PropSpec::byName(QYFPropertyName(p->name, c).toStdU16String()));
        if (p->name == QYFName(u"Frame bit depth"))
            values.push_back(PropVariant::lpwstr(
                PrecisionToString(static_cast<TPrecision>(record.fFrameResolution)).toStdU16String()));
        else
            values.push_back(p->binding.write(record, c, context));
    }
    return storage.WriteMultiple(specs, values, orlix::PID_FIRST_USABLE);
}

// The properties of the source that the file takes, each group in one write,
// then one commit: the general group, the scan mode's group, the analog
// switches, channels and common settings, and every miscellaneous property in
// one write, enabled features or not. No imaging-channel groups: the declared
// channels wrote their own.
HRESULT writeFileProperties(orlix::PropertyStorage &storage, const TQYFProperties &record,
                            const QYFWriteContext &context)
{
    std::vector<std::vector<Row>> groups{groupRows(QYFGroup::General)};
    if (const auto modeGroup = QYFScanModeGroup(record.fScanMode))
        groups.push_back(groupRows(*modeGroup));
    groups.push_back(groupRows(QYFGroup::AnalogSwitches));
    for (int c = 0; c < AnalogChCount; ++c)
        if (record.fAnalogChsEnabled[std::size_t(c)])
            groups.push_back(groupRows(QYFGroup::AnalogChannel, c));
    if (record.AnalogChsCount() > 0)
        groups.push_back(groupRows(QYFGroup::AnalogCommon));
    groups.push_back(groupRows(QYFGroup::Misc));
    for (const auto &rows : groups)
        if (const HRESULT hr = writeRows(storage, record, rows, context); FAILED(hr))
            return hr;
    return storage.Commit(0);
}

} // namespace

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
    HRESULT hr = BeginDataFile(m_out, newFileName, rootStorage, fPropertyStorage);
    if (SUCCEEDED(hr))
        hr = TJovFileClone::CopyAnalogAndPointLists(source, *rootStorage);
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
    // Readers refuse such a file as damaged: it is never written.
    if (!ScalingLimitsUsable(minFPValue, maxFPValue))
        return orlix::com::setError(E_INVALIDARG, u"TFPJovFile",
                               QStringLiteral("The range %1 to %2 of channel \"%3\" cannot scale a "
                                              "floating-point file: both limits must be numbers, the "
                                              "minimum not above the maximum.")
                                   .arg(minFPValue)
                                   .arg(maxFPValue)
                                   .arg(chName)
                                   .toStdU16String());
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
    // Its switch, name, input range, table and range in one write.
    std::vector<Row> rows{{propertyOf(QYFName(u"Scanning Ch %d Enabled")), chIndex},
                          {propertyOf(QYFName(u"Scanning Ch %d Name")), chIndex},
                          {propertyOf(QYFName(u"Scanning Ch %d Input Range")), chIndex}};
    for (QYFGroup g : {QYFGroup::LUT, QYFGroup::FloatingPoint})
        for (const Row &row : groupRows(g, chIndex))
            rows.push_back(row);
    HRESULT hr = writeRows(*fPropertyStorage, channel, rows, QYFWriteContext{});
    if (SUCCEEDED(hr) && !scanningStreams[c])
        hr = QYFCreateStream(*rootStorage, QYFImagingStreamName(chIndex), scanningStreams[c]);
    return hr;
}

bool TFPJovFile::ScalingLimitsUsable(double minFPValue, double maxFPValue)
{
    // A sample s stands for min + (max - min) * s / 2047, so the width of the
    // range must be finite too (-1e308 to 1e308 is not).
    return std::isfinite(minFPValue) && std::isfinite(maxFPValue) && minFPValue <= maxFPValue &&
           std::isfinite(maxFPValue - minFPValue);
}

HRESULT TFPJovFile::WriteFrame(int streamIndex, const std::int16_t *data, std::size_t count)
{
    if (streamIndex < 0 || streamIndex >= ScanningChCount || !scanningStreams[std::size_t(streamIndex)])
        return S_OK;
    // Samples are stored little-endian, as the machine holds them.
    return QYFWriteAll(*scanningStreams[std::size_t(streamIndex)], data,
                       count * sizeof(std::int16_t));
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
    HRESULT hr = writeFileProperties(*fPropertyStorage, props, context);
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
