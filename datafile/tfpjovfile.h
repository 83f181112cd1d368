#pragma once
// TFPJovFile: a floating-point result file. An ordinary data file whose image
// channels hold real values coded as 12-bit samples: channel n's sample s
// stands for min + (max - min) x s / 2047, with min and max stored per channel
// ("MinFPValues[n]", "MaxFPValues[n]", "IsFPFile"). It takes the source
// document's properties, analog data and point lists; the file is written
// beside its target and replaces it only when Complete succeeds, so a failed
// or abandoned file leaves nothing behind.

#include "platform/base/hresult.h"
#include "platform/storage/replacefile.h"

#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

class IStorage;
class IStream;
class TJovFile;
class TLookupTable;
namespace orlix {
class PropertyStorage;
}

class TFPJovFile
{
public:
    TFPJovFile();
    // Without a successful Complete the new file is removed.
    ~TFPJovFile();
    TFPJovFile(const TFPJovFile &) = delete;
    TFPJovFile &operator=(const TFPJovFile &) = delete;

    // Creates the new file for source: the user-defined property set, the
    // data-file class id, the analog data and the point lists; each channel's
    // properties and image stream come from SetChannel. The first failing
    // storage result; a target that an open document reads is refused
    // (STG_E_SHAREVIOLATION).
    HRESULT Clone(const TJovFile &source, const QString &newFileName);
    // Declares channel chIndex: its 14 properties in one write, then its
    // stream "Scanning Ch<n>_0". Limits that cannot scale (see
    // ScalingLimitsUsable) are refused with E_INVALIDARG and an error info
    // that says why, and nothing is written.
    HRESULT SetChannel(int chIndex, const QString &chName, double maxFPValue, double minFPValue,
                       const TLookupTable &lookupTable);
    // Appends one frame to a declared channel's stream (S_OK and nothing for
    // another channel); a short write fails.
    HRESULT WriteFrame(int streamIndex, const std::int16_t *data, std::size_t count);
    // Writes the rest of the property set from the source ("Created on" now,
    // "Comments" from fComments), commits and puts the file in place. After
    // a failure the new file is gone.
    HRESULT Complete();

    // Whether a channel's limits can scale its samples: both numbers, the
    // minimum not above the maximum, and the range between them finite. A file
    // whose limits fail this is damaged.
    static bool ScalingLimitsUsable(double minFPValue, double maxFPValue);

    // The file's "Comments".
    QString fComments;

private:
    void Release();

    const TJovFile *jovFile = nullptr;
    orlix::storage::ReplaceFileWriter m_out;
    std::unique_ptr<orlix::PropertyStorage> fPropertyStorage;
    std::shared_ptr<IStorage> rootStorage;
    std::array<std::shared_ptr<IStream>, 4> scanningStreams;
    // The channels SetChannel declared.
    std::array<bool, 4> fScanningChsEnabled{};
};
