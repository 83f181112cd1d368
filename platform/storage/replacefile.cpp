#include "platform/storage/replacefile.h"

#include "platform/storage/compoundfile.h"
#include "platform/storage/storage_p.h"
#include "platform/base/fdio.h"
#include "platform/base/replacebyrename.h"

#include <cerrno>
#include <cstdlib>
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

HRESULT ReplaceFileWriter::failed(int err, HRESULT hr)
{
    m_errno = err;
    abandon();
    return hr;
}

HRESULT ReplaceFileWriter::begin(const std::u16string &target)
{
    if (target.empty() || target.find(u'\0') != std::u16string::npos) {
        abandon();
        m_errno = EINVAL;
        return STG_E_INVALIDNAME;
    }
    return beginPath(pathFromUtf16(target));
}

HRESULT ReplaceFileWriter::beginPath(const std::string &target)
{
    abandon();
    m_errno = 0;
    if (target.empty() || target.find('\0') != std::string::npos)
        return failed(EINVAL, STG_E_INVALIDNAME);
    m_target = target;
    const auto slash = m_target.find_last_of('/');
    m_folder = slash == std::string::npos ? "." : slash == 0 ? "/" : m_target.substr(0, slash);
    struct stat st;
    if (::stat(m_folder.c_str(), &st) != 0)
        return failed(errno, STG_E_PATHNOTFOUND);
    if (!S_ISDIR(st.st_mode))
        return failed(ENOTDIR, STG_E_PATHNOTFOUND);

    // Whoever reads the target holds a lock on it: it may not be written over.
    m_targetFd = ::open(m_target.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (m_targetFd >= 0) {
        if (::fstat(m_targetFd, &st) != 0 || !S_ISREG(st.st_mode))
            return failed(EISDIR, STG_E_ACCESSDENIED);
        if (!lockExclusiveNow(m_targetFd)) {
            const int err = errno;
            return err == EWOULDBLOCK ? failed(EBUSY, STG_E_SHAREVIOLATION)
                                      : failed(err, hresultFromErrno(err, false));
        }
    } else if (errno != ENOENT) {
        const int err = errno;
        return failed(err, hresultFromErrno(err, false));
    }

    removeAbandoned(m_folder);

    if (const int err = m_temp.create(m_folder, 0644))
        return failed(err, hresultFromErrno(err, true));
    return S_OK;
}

HRESULT ReplaceFileWriter::write(const void *data, std::size_t len)
{
    if (m_temp.fd() < 0)
        return STG_E_INVALIDHANDLE;
    const int err = writeFully(m_temp.fd(), data, len);
    if (err == 0)
        writeBehind(len);
    m_errno = err;
    return hresultFromErrno(err, true);
}

HRESULT ReplaceFileWriter::writeAt(std::uint64_t offset, const void *data, std::size_t len)
{
    if (m_temp.fd() < 0)
        return STG_E_INVALIDHANDLE;
    const int err = writeFullyAt(m_temp.fd(), offset, data, len);
    if (err == 0)
        writeBehind(len);
    m_errno = err;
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
    m_errno = ::ftruncate(m_temp.fd(), off_t(size)) == 0 ? 0 : errno;
    return hresultFromErrno(m_errno, true);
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
    if (!done.renamed()) {
        m_errno = done.fileSync ? done.fileSync : done.rename;
        return hresultFromErrno(m_errno, true);
    }
    abandon();
    m_errno = done.folderSync;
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

int replaceWholeFile(const std::string &target, const void *data, std::size_t len, unsigned newMode)
{
    // A link stays a link: what it leads to is replaced (a link that leads nowhere fails).
    std::string path = target;
    struct stat st;
    if (::lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char *resolved = ::realpath(target.c_str(), nullptr);
        if (!resolved)
            return errno;
        path = resolved;
        std::free(resolved);
    }
    const mode_t mode = ::stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : mode_t(newMode);
    ReplaceFileWriter out;
    HRESULT hr = out.beginPath(path);
    if (SUCCEEDED(hr) && ::fchmod(out.fd(), mode) != 0)
        return errno;
    if (SUCCEEDED(hr))
        hr = out.write(data, len);
    if (SUCCEEDED(hr))
        hr = out.commit();
    return out.lastErrno() ? out.lastErrno() : FAILED(hr) ? EIO : 0;
}

} // namespace orlix::storage
