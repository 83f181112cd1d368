#pragma once
// Writing a file that replaces its target only when it is complete. Every writer of a
// whole file (data files saved as, exports, corrected copies, recovered files) goes
// through one ReplaceFileWriter:
//
//   ReplaceFileWriter out;
//   HRESULT hr = out.begin(u"/data/run7.qyf");  // locks the target, makes the temporary
//   if (SUCCEEDED(hr)) hr = out.write(bytes, n); // or createStorage() for a compound file
//   if (SUCCEEDED(hr)) hr = out.commit();        // sync, rename into place, sync the folder
//
// - The temporary file lies in the target's folder (so that commit renames, never copies),
//   is named ".orlix-save-<16 hex digits>.tmp" and is locked (flock) from before it can be
//   found under that name for as long as its writer lives (LockedTempFile).
// - A target that anyone holds locked (an open document reading it) is refused with
//   STG_E_SHAREVIOLATION, and stays locked by the writer until it has been replaced.
// - Every write is checked; a failure (STG_E_MEDIUMFULL on a full disk) leaves the target
//   untouched, and the temporary file goes when the writer is abandoned or destroyed.
// - A writer killed outright leaves its temporary file unlocked; begin() removes such files
//   of dead writers from the folder it writes into: only this user's, of exactly that name.
//
// A file whose bytes are all at hand (a script, a list of the desktop's, an activation
// file) is written with orlix::writeWholeFile() (platform/base/wholefile.h), the same
// steps in one call.

#include "platform/base/hresult.h"
#include "platform/base/replacebyrename.h"
#include "platform/base/wholefile.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class IStorage;

namespace orlix::storage {

class ReplaceFileWriter
{
public:
    ReplaceFileWriter();
    ~ReplaceFileWriter();
    ReplaceFileWriter(const ReplaceFileWriter &) = delete;
    ReplaceFileWriter &operator=(const ReplaceFileWriter &) = delete;

    HRESULT begin(const std::u16string &target);
    // The same for a path in the file system's own bytes.
    HRESULT beginPath(const std::string &target);
    // The errno behind the last failure (EBUSY for a target that someone holds locked,
    // EISDIR for one that is no regular file); 0 after a success.
    int lastErrno() const { return m_errno; }
    // The temporary file, open for reading and writing (positioned at its start).
    int fd() const { return m_temp.fd(); }
    const std::string &tempPath() const { return m_temp.path(); }
    // Writes all of len bytes at the file position.
    HRESULT write(const void *data, std::size_t len);
    // Writes all of len bytes at offset, leaving the file position alone.
    HRESULT writeAt(std::uint64_t offset, const void *data, std::size_t len);
    // Cuts the temporary file to size bytes.
    HRESULT truncate(std::uint64_t size);
    // A new compound file in the temporary file (opened read-write, exclusive). It goes on
    // working after commit(), then as the target.
    HRESULT createStorage(std::shared_ptr<IStorage> &out);
    // Syncs the temporary file, renames it over the target and syncs the folder.
    HRESULT commit();
    // Removes the temporary file and lets the target go.
    void abandon();

    // This user's temporary files of dead writers in a folder are removed; returns how many.
    static int removeAbandoned(const std::string &folder);

private:
    static constexpr std::size_t kWriteBehindBytes = std::size_t(8) << 20;
    void writeBehind(std::size_t len);
    HRESULT failed(int err, HRESULT hr);

    ReplaceTarget m_target;
    LockedTempFile m_temp;
    std::size_t m_notStarted = 0; // bytes written since the last write-back was started
    int m_errno = 0;
};

} // namespace orlix::storage
