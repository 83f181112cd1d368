/*
 * Reads and writes the settings of a TQYFProperties record in a property storage, one schema group
 * at a time. For each group the schema gives a property list. QYFGroupRead builds the per-channel
 * names, reads them in one ReadMultiple call and passes each value to that property's binding;
 * writeGroup does the reverse with one WriteMultiple call. ReadProperties keeps a fixed order
 * because later steps rely on fields set earlier: the scan mode picks its group, and the switch
 * groups decide which channels are read. WriteProperties keeps going after a failure, reports the
 * first one and commits once at the end.
 */
#include "datafile/tqyfproperties.h"

#include "datafile/qyfcontainer.h"
#include "datafile/qyfpropertyschema.h"
#include "platform/storage/propertysetstorage.h"

#include <QDateTime>
#include <QLocale>

#include <algorithm>
#include <vector>

using orlix::PropertyStorage;
using orlix::PropSpec;
using orlix::PropVariant;

namespace {

// One group write: the values of the group's properties that pass `written`,
// in one WriteMultiple call, new names from id 2.
HRESULT writeGroup(PropertyStorage &storage, const TQYFProperties &record, QYFGroup group,
                   int channel, const QYFWriteContext &context,
                   QYFWritten written = QYFWritten::Always)
{
    // The two vectors stay parallel, so index i of specs names the value at index i.
    std::vector<PropSpec> specs;
    std::vector<PropVariant> values;
    const int switches = QYFSwitchCount(group);
    for (const QYFProperty &p : QYFGroupProperties(group)) {
        if (p.written != written)
            continue;
        // A switch group writes every switch from 0 to count-1 and ignores channel; with 4
        // switches, names for channels 0 to 3 are written. Any other group writes only the given
        // channel.
        const int first = switches > 0 ? 0 : channel;
        const int last = switches > 0 ? switches - 1 : channel;
        for (int c = first; c <= last; ++c) {
            specs.push_back(PropSpec::byName(QYFPropertyName(p.name, c).toStdU16String()));
            values.push_back(p.binding.write(record, c, context));
        }
    }
    return storage.WriteMultiple(specs, values, orlix::PID_FIRST_USABLE);
}

std::int32_t frameSizeOf(const TQYFProperties &p)
{
    return QYFFrameSize(p.fScanMode, p.fFrameWidth, p.fFrameHeight, p.fImagingRegionPtsCount);
}

} // namespace

QYFGroupRead::QYFGroupRead(QYFGroup group, int channel)
{
    // Same channel rule as writeGroup, so a read asks for exactly the names that a write of the
    // same group produces.
    const int switches = QYFSwitchCount(group);
    for (const QYFProperty &p : QYFGroupProperties(group)) {
        if (switches > 0) {
            for (int c = 0; c < switches; ++c)
                add(p, c);
        } else {
            add(p, channel);
        }
    }
}

HRESULT QYFGroupRead::read(PropertyStorage &storage)
{
    // After a failed read, every entry is again an empty variant, so apply never sees a mix of
    // read values and stale ones.
    m_values.assign(m_specs.size(), PropVariant{});
    HRESULT hr = storage.ReadMultiple(m_specs, m_values);
    if (FAILED(hr))
        m_values.assign(m_specs.size(), PropVariant{});
    return hr;
}

void QYFGroupRead::apply(TQYFProperties &record) const
{
    // Before any read, m_values is empty and the sizes differ, so nothing is applied, unless the
    // group has no specs at all.
    if (m_values.size() != m_specs.size())
        return;
    for (std::size_t i = 0; i < m_specs.size(); ++i)
        m_rows[i]->binding.read(record, QYFValue(m_values[i]), m_rowChannels[i]);
}

void QYFGroupRead::add(const QYFProperty &p, int channel)
{
    m_specs.push_back(PropSpec::byName(QYFPropertyName(p.name, channel).toStdU16String()));
    // Keeps the address of the schema entry, so that entry has to outlive this read object.
    m_rows.push_back(&p);
    m_rowChannels.push_back(channel);
}

QString CreationDateText(const QDateTime &moment, const QLocale &locale)
{
    // The stored text has no zone: the long time format without its time-zone
    // fields ("t" outside quoted text).
    QString format;
    // Apostrophes toggle quoted text and are kept as they are. "HH:mm:ss t" becomes "HH:mm:ss "
    // and then, after trimming, "HH:mm:ss", while a quoted 't' stays.
    bool quoted = false;
    for (const QChar c : locale.timeFormat(QLocale::LongFormat)) {
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (quoted || c != QLatin1Char('t'))
            format += c;
    }
    return locale.toString(moment.date(), QLocale::LongFormat) + QLatin1Char(' ') +
           locale.toString(moment.time(), format.trimmed());
}

QString CreationDateNow()
{
    return CreationDateText(QDateTime::currentDateTime(), QLocale::system());
}

int TQYFProperties::ScanningChsCount() const
{
    // Counts the enabled entries; the per-channel loops below skip every disabled one.
    return int(std::count(fScanningChsEnabled.begin(), fScanningChsEnabled.end(), true));
}

int TQYFProperties::AnalogChsCount() const
{
    return int(std::count(fAnalogChsEnabled.begin(), fAnalogChsEnabled.end(), true));
}

HRESULT TQYFProperties::ReadProperties(PropertyStorage &storage, TQYFReadRules rules)
{
    // The document rules also turn on the fixes for older layouts in ReadScanModeGroup.
    const bool document = rules == TQYFReadRules::Document;
    HRESULT hr;
    // 1. General
    QYFGroupRead general(QYFGroup::General);
    if (FAILED(hr = general.read(storage)))
        return hr;
    general.apply(*this);

    // 2. Episodes exist only in the retriggerable modes.
    fbIsEpisodic = QYFIsEpisodic(fEpisodeCount, fImagingTriggerMode);
    // Under document rules, a file that is not episodic always ends up with an episode count of 1,
    // whatever was stored.
    if (!fbIsEpisodic && document)
        fEpisodeCount = 1;

    // 3. The group of the scan mode
    if (FAILED(hr = ReadScanModeGroup(storage, rules)))
        return hr;

    // 4. The frame size
    fFrameSize = frameSizeOf(*this);

    // 5. Imaging-channel switches
    QYFGroupRead switches(QYFGroup::ScanningSwitches);
    // The switches have to be read before steps 6, 7 and 11, because fScanningChsEnabled decides
    // which channels those steps read.
    if (FAILED(hr = switches.read(storage)))
        return hr;
    switches.apply(*this);

    // 6. Imaging channels; the read is not checked, a failure leaves the defaults.
    for (int c = 0; c < ScanningChCount; ++c) {
        if (!fScanningChsEnabled[c])
            continue;
        QYFGroupRead g(QYFGroup::ScanningChannel, c);
        g.read(storage);
        g.apply(*this);
    }

    // 7. Look-up tables
    for (int c = 0; c < ScanningChCount; ++c) {
        if (!fScanningChsEnabled[c])
            continue;
        QYFGroupRead g(QYFGroup::LUT, c);
        // Unlike step 6, a failed look-up-table read stops the whole read.
        if (FAILED(hr = g.read(storage)))
            return hr;
        g.apply(*this);
    }

    // 8. Analog-channel switches
    QYFGroupRead analogSwitches(QYFGroup::AnalogSwitches);
    if (FAILED(hr = analogSwitches.read(storage)))
        return hr;
    analogSwitches.apply(*this);

    // 9. Analog channels and their common settings
    if (AnalogChsCount() > 0) {
        // The per-channel groups come first and the common settings after them; none of them is
        // read when no analog channel is enabled.
        for (int c = 0; c < AnalogChCount; ++c) {
            if (!fAnalogChsEnabled[c])
                continue;
            QYFGroupRead g(QYFGroup::AnalogChannel, c);
            if (FAILED(hr = g.read(storage)))
                return hr;
            g.apply(*this);
        }
        QYFGroupRead common(QYFGroup::AnalogCommon);
        if (FAILED(hr = common.read(storage)))
            return hr;
        common.apply(*this);
    }

    // 10. Miscellaneous, all names in one read
    QYFGroupRead misc(QYFGroup::Misc);
    if (FAILED(hr = misc.read(storage)))
        return hr;
    misc.apply(*this);
    // When video streaming is on and no rate is stored, the rate is taken from the frame duration:
    // 0.04 gives 25.
    if (fStreamingVideoEnabled && fStreamingVideoRate == 0.0 && fFrameDuration > 0.0)
        fStreamingVideoRate = 1.0 / fFrameDuration;

    // 11. Floating-point result; not checked, but "none of the three exists"
    // is a successful read.
    for (int c = 0; c < ScanningChCount; ++c) {
        if (!fScanningChsEnabled[c])
            continue;
        QYFGroupRead g(QYFGroup::FloatingPoint, c);
        // A failed read is skipped here instead of being applied, so the defaults stay in place.
        if (SUCCEEDED(g.read(storage)))
            g.apply(*this);
    }
    // S_OK even when step 6 or step 11 failed for some channel.
    return S_OK;
}

HRESULT TQYFProperties::ReadScanModeGroup(PropertyStorage &storage, TQYFReadRules rules)
{
    const bool document = rules == TQYFReadRules::Document;
    const auto modeGroup = QYFScanModeGroup(fScanMode);
    // A scan mode without its own group has nothing more to read.
    if (!modeGroup)
        return S_OK;
    HRESULT hr;
    QYFGroupRead g(*modeGroup);
    if (FAILED(hr = g.read(storage)))
        return hr;
    // The first value of the FastStack group is the section count. Under document rules a 0 makes
    // the older names win, and g's values are dropped without being applied.
    if (*modeGroup == QYFGroup::FastStack && document && g.value(0).i4() == 0) {
        // Files of the older layout: the section count is 0 under the current names.
        QYFGroupRead older(QYFGroup::FastStackOlder);
        if (FAILED(hr = older.read(storage)))
            return hr;
        older.apply(*this);
    } else {
        g.apply(*this);
    }
    // Tested after the group has been applied, so only an interval that is still 0 under the
    // current names sends the read to the seconds group.
    if (*modeGroup == QYFGroup::TimeLapse && fFrameInterval == 0.0 && document) {
        // Older files give the interval in seconds; it is kept as stored.
        QYFGroupRead seconds(QYFGroup::TimeLapseSeconds);
        if (FAILED(hr = seconds.read(storage)))
            return hr;
        seconds.apply(*this);
    }
    return S_OK;
}

HRESULT TQYFProperties::WriteProperties(PropertyStorage &storage, const QString &userName)
{
    QYFWriteContext context;
    context.userName = userName;
    return WriteProperties(storage, context);
}

HRESULT TQYFProperties::WriteProperties(PropertyStorage &storage, const QYFWriteContext &context)
{
    // Only the first failure is kept; later failures are still noted but never replace it.
    HRESULT firstFailure = S_OK;
    auto note = [&firstFailure](HRESULT hr) {
        if (FAILED(hr) && SUCCEEDED(firstFailure))
            firstFailure = hr;
        return hr;
    };

    // 1. General; when it fails, the scan mode's group is skipped.
    if (SUCCEEDED(note(writeGroup(storage, *this, QYFGroup::General, 0, context)))) {
        // 2. The group of the scan mode
        if (const auto modeGroup = QYFScanModeGroup(fScanMode))
            note(writeGroup(storage, *this, *modeGroup, 0, context));
    }

    // 3. The frame size
    fFrameSize = frameSizeOf(*this);

    // 4. Imaging-channel switches
    note(writeGroup(storage, *this, QYFGroup::ScanningSwitches, 0, context));

    // 5. Each enabled imaging channel, then each one's look-up table
    for (int c = 0; c < ScanningChCount; ++c)
        if (fScanningChsEnabled[c])
            note(writeGroup(storage, *this, QYFGroup::ScanningChannel, c, context));
    // A second pass, so every look-up table is written after all the channel groups.
    for (int c = 0; c < ScanningChCount; ++c)
        if (fScanningChsEnabled[c])
            note(writeGroup(storage, *this, QYFGroup::LUT, c, context));

    // 6. Analog-channel switches
    note(writeGroup(storage, *this, QYFGroup::AnalogSwitches, 0, context));

    // 7. Each enabled analog channel
    for (int c = 0; c < AnalogChCount; ++c)
        if (fAnalogChsEnabled[c])
            note(writeGroup(storage, *this, QYFGroup::AnalogChannel, c, context));

    // 8. Analog common settings
    if (AnalogChsCount() > 0)
        note(writeGroup(storage, *this, QYFGroup::AnalogCommon, 0, context));

    // 9. Miscellaneous in four writes
    if (fPhotostimEnabled)
        note(writeGroup(storage, *this, QYFGroup::Misc, 0, context, QYFWritten::WithPhotostim));
    // Each QYFWritten tag selects a separate subset of Misc; only the subsets of enabled features
    // are written.
    if (fAnalogDigitalStimEnabled)
        note(writeGroup(storage, *this, QYFGroup::Misc, 0, context, QYFWritten::WithStimulation));
    if (fStreamingVideoEnabled)
        note(writeGroup(storage, *this, QYFGroup::Misc, 0, context, QYFWritten::WithVideo));
    // The properties tagged Always are written whatever features are enabled.
    note(writeGroup(storage, *this, QYFGroup::Misc, 0, context, QYFWritten::Always));

    // 10. One commit
    const HRESULT hr = note(storage.Commit(0));
    // Commit runs even after earlier failures, so the groups that did succeed are stored; a write
    // failure is still reported ahead of the commit's result.
    return FAILED(firstFailure) ? firstFailure : hr;
}

bool TQYFProperties::WriteProperty(PropertyStorage &storage, const QString &propname,
                                   const QString &propValue, HRESULT *result)
{
    // One name and one wide-string value, written at the first usable id just as in writeGroup.
    const PropSpec spec[] = {PropSpec::byName(propname.toStdU16String())};
    const PropVariant value[] = {PropVariant::lpwstr(propValue.toStdU16String())};
    const HRESULT hr = storage.WriteMultiple(spec, value, orlix::PID_FIRST_USABLE);
    // Commit runs even when the write failed.
    const HRESULT committed = storage.Commit(0);
    // result receives the write failure if there was one, else the commit's result; the return
    // value is true only when both succeeded.
    if (result)
        *result = FAILED(hr) ? hr : committed;
    return SUCCEEDED(hr) && SUCCEEDED(committed);
}
