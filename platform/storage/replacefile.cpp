#include "platform/storage/replacefile.h"

#include "platform/base/fdio.h"
#include "platform/base/replacebyrename.h"
#include "platform/base/wholefile.h"
#include "platform/storage/compoundfile.h"
#include "platform/storage/storage_p.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orlix::storage {

ReplaceFileWriter::ReplaceFileWriter() : m_temp(kSaveTempNames) {}

ReplaceFileWriter::~ReplaceFileWriter()
{
    abandon();
}

int ReplaceFileWriter::removeAbandoned(const std::string &folder)
{
    return LockedTempFile::removeAbandoned(folder, kSaveTempNames);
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
    if (const int err = m_target.open(target)) {
        switch (m_target.failure()) {
        case ReplaceTarget::Failure::Name:
            return failed(err, STG_E_INVALIDNAME);
        case ReplaceTarget::Failure::Folder:
            return failed(err, STG_E_PATHNOTFOUND);
        default:
            return err == EISDIR        ? failed(err, STG_E_ACCESSDENIED)
                   : err == EWOULDBLOCK ? failed(EBUSY, STG_E_SHAREVIOLATION)
                                        : failed(err, hresultFromErrno(err, false));
        }
    }

    removeAbandoned(m_target.folder());

    if (const int err = m_temp.create(m_target.folder(), 0644))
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
    const LockedTempFile::Committed done = m_temp.commit(m_target.path(), m_target.folder());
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
    m_target.release();
}

} // namespace orlix::storage
