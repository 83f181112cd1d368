#pragma once
// TJovFileClone: a new data file that takes a document's properties, analog data and
// point lists and receives new image streams frame by frame (the corrected and the
// shifted copies). It is written beside its target and replaces it only at Commit, so a
// failed copy leaves an earlier file of that name as it was.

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
namespace orlix {
class PropertyStorage;
}

// Begins a new data file beside newFileName: its compound file, the
// user-defined property set and the data-file class id. The first failing result.
HRESULT BeginDataFile(orlix::storage::ReplaceFileWriter &out, const QString &newFileName,
                      std::shared_ptr<IStorage> &root,
                      std::unique_ptr<orlix::PropertyStorage> &propertySet);
class TJovFileClone
{
public:
    TJovFileClone();
    // Without Commit the temporary file is removed.
    ~TJovFileClone();
    TJovFileClone(const TJovFileClone &) = delete;
    TJovFileClone &operator=(const TJovFileClone &) = delete;

    // Makes the new file: properties ("Created on" the time of the copy, no episodes),
    // "AI Channels" (capped at the source stream's size), the point lists and one empty
    // image stream per enabled channel. The result of the first failing storage call; a
    // target that an open document reads is refused (STG_E_SHAREVIOLATION).
    HRESULT Clone(const TJovFile &source, const QString &newFileName);
    // Appends count samples to the channel's stream; S_OK and nothing for a channel
    // without stream. A short write is a failure.
    HRESULT WriteFrame(int chIndex, const std::int16_t *samples, std::size_t count);
    // Closes the new file and puts it in place of the target.
    HRESULT Commit();

    // Copies a document's analog data ("AI Channels", no more than its stream
    // holds) and its point lists into a new file's root; the first failing result.
    static HRESULT CopyAnalogAndPointLists(const TJovFile &source, IStorage &root);

private:
    orlix::storage::ReplaceFileWriter m_out;
    std::unique_ptr<orlix::PropertyStorage> fPropertyStorage;
    std::shared_ptr<IStorage> rootStorage;
    std::array<std::shared_ptr<IStream>, 4> scanningStreams;
};
