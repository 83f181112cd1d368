#include "platform/storage/replacefile.h"

#include "platform/storage/compoundfile.h"
#include "platform/storage/storage_p.h"
#include "platform/base/fdio.h"
#include "platform/base/replacebyrename.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orlix::storage {

namespace {

// Exactly the names begin() gives its temporary files.
constexpr TempNameForm kTempNames{".orlix-save-", ".tmp"};

} // namespace

ReplaceFileWriter::ReplaceFileWriter() : m_temp(kTempNames) {}

ReplaceFileWriter::~ReplaceFileWriter()
{
    abandon();
}

int ReplaceFileWriter::removeAbandoned(const std::string &folder)
{
    return LockedTempFile::removeAbandoned(folder, kTempNames);
}

HRESULT ReplaceFileWriter::begin(const std::u16string &target)
{
    abandon();
    if (target.empty() || target.find(u'\0') != std::u16string::npos)
        return STG_E_INVALIDNAME;
    m_target = pathFromUtf16(target);
    const auto slash = m_target.find_last_of('/');
    m_folder = slash == std::string::npos ? "." : slash == 0 ? "/" : m_target.substr(0, slash);
    struct stat st;
    if (::stat(m_folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return STG_E_PATHNOTFOUND;

    // Whoever reads the target holds a lock on it: it may not be written over.
    m_targetFd = ::open(m_target.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (m_targetFd >= 0) {
        if (::fstat(m_targetFd, &st) != 0 || !S_ISREG(st.st_mode)) {
            abandon();
            return STG_E_ACCESSDENIED;
        }
        if (!lockExclusiveNow(m_targetFd)) {
            const HRESULT hr =
                errno == EWOULDBLOCK ? STG_E_SHAREVIOLATION : hresultFromErrno(errno, false);
            abandon();
            return hr;
        }
    } else if (errno != ENOENT) {
        const HRESULT hr = hresultFromErrno(errno, false);
        abandon();
        return hr;
    }

    removeAbandoned(m_folder);

    if (const int err = m_temp.create(m_folder, 0644)) {
        abandon();
        return hresultFromErrno(err, true);
    }
    return S_OK;
}

HRESULT ReplaceFileWriter::write(const void *data, std::size_t len)
{
    if (m_temp.fd() < 0)
        return STG_E_INVALIDHANDLE;
    const int err = writeFully(m_temp.fd(), data, len);
    if (err == 0)
        writeBehind(len);
    return hresultFromErrno(err, true);
}

HRESULT ReplaceFileWriter::writeAt(std::uint64_t offset, const void *data, std::size_t len)
{
    if (m_temp.fd() < 0)
        return STG_E_INVALIDHANDLE;
    const int err = writeFullyAt(m_temp.fd(), offset, data, len);
    if (err == 0)
        writeBehind(len);
    return hresultFromErrno(err, true);
}

void ReplaceFileWriter::writeBehind(std::size_t len)
{
    // A large file goes to the disk while the rest of it is made, so that commit's fsync
    // waits for the last few megabytes rather than for the whole file. Only a hint: what
    // it does not start, the fsync writes.
    m_notStarted += len;
    if (m_notStarted < kWriteBehindBytes)
        return;
    m_notStarted = 0;
    ::sync_file_range(m_temp.fd(), 0, 0, SYNC_FILE_RANGE_WRITE);
}

HRESULT ReplaceFileWriter::truncate(std::uint64_t size)
{
    if (m_temp.fd() < 0)
        return STG_E_INVALIDHANDLE;
    return ::ftruncate(m_temp.fd(), off_t(size)) == 0 ? S_OK : hresultFromErrno(errno, true);
}

HRESULT ReplaceFileWriter::createStorage(std::shared_ptr<IStorage> &out)
{
    out.reset();
    if (m_temp.fd() < 0)
        return STG_E_INVALIDHANDLE;
    // The duplicate shares this file's lock.
    const int fd = ::fcntl(m_temp.fd(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        return hresultFromErrno(errno, true);
    return createStorageOnFile(fd, m_temp.path(), out);
}

HRESULT ReplaceFileWriter::commit()
{
    if (m_temp.fd() < 0)
        return STG_E_INVALIDHANDLE;
    const LockedTempFile::Committed done = m_temp.commit(m_target, m_folder);
    if (!done.renamed())
        return hresultFromErrno(done.fileSync ? done.fileSync : done.rename, true);
    abandon();
    return hresultFromErrno(done.folderSync, true);
}

void ReplaceFileWriter::abandon()
{
    m_notStarted = 0;
    m_temp.discard();
    if (m_targetFd >= 0)
        ::close(m_targetFd);
    m_targetFd = -1;
}

} // namespace orlix::storage
