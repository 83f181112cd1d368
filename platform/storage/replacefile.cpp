#include "platform/storage/replacefile.h"

#include "platform/storage/compoundfile.h"
#include "platform/storage/storage_p.h"
#include "platform/base/fdio.h"
#include "platform/base/replacebyrename.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace orlix::storage {

namespace {

constexpr char kPrefix[] = ".orlix-save-";
constexpr char kSuffix[] = ".tmp";
// An unlocked empty temporary file younger than this may be one whose writer has made it
// but not yet locked it (where the file system cannot make unnamed files).
constexpr std::time_t kLockGraceSeconds = 10;

bool isOurTemporary(const char *name)
{
    const std::size_t n = std::strlen(name);
    const std::size_t p = sizeof kPrefix - 1, s = sizeof kSuffix - 1;
    return n > p + s && std::strncmp(name, kPrefix, p) == 0 &&
           std::strcmp(name + n - s, kSuffix) == 0;
}

std::string randomName(const std::string &folder)
{
    static thread_local std::mt19937_64 random{std::random_device{}()};
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(random()));
    return folder + "/" + kPrefix + hex + kSuffix;
}

} // namespace

ReplaceFileWriter::~ReplaceFileWriter()
{
    abandon();
}

int ReplaceFileWriter::removeAbandoned(const std::string &folder)
{
    return removeAbandonedFiles(folder, isOurTemporary, kLockGraceSeconds);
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

    // An unnamed file is locked before it gets its name, so that no other writer's clean-up
    // can take it for a dead writer's.
    m_fd = ::open(m_folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0644);
    if (m_fd >= 0) {
        lockExclusiveNow(m_fd);
        const std::string self = "/proc/self/fd/" + std::to_string(m_fd);
        for (int attempt = 0; attempt < 16 && m_temp.empty(); ++attempt) {
            const std::string name = randomName(m_folder);
            if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
                m_temp = name;
            else if (errno != EEXIST)
                break;
        }
        if (m_temp.empty()) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    for (int attempt = 0; attempt < 16 && m_fd < 0; ++attempt) {
        const std::string name = randomName(m_folder);
        m_fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (m_fd >= 0) {
            m_temp = name;
            lockExclusiveNow(m_fd);
        } else if (errno != EEXIST) {
            const HRESULT hr = hresultFromErrno(errno, true);
            abandon();
            return hr;
        }
    }
    if (m_fd < 0) {
        abandon();
        return STG_E_FILEALREADYEXISTS;
    }
    return S_OK;
}

HRESULT ReplaceFileWriter::write(const void *data, std::size_t len)
{
    if (m_fd < 0)
        return STG_E_INVALIDHANDLE;
    return hresultFromErrno(writeFully(m_fd, data, len), true);
}

HRESULT ReplaceFileWriter::writeAt(std::uint64_t offset, const void *data, std::size_t len)
{
    if (m_fd < 0)
        return STG_E_INVALIDHANDLE;
    return hresultFromErrno(writeFullyAt(m_fd, offset, data, len), true);
}

HRESULT ReplaceFileWriter::truncate(std::uint64_t size)
{
    if (m_fd < 0)
        return STG_E_INVALIDHANDLE;
    return ::ftruncate(m_fd, off_t(size)) == 0 ? S_OK : hresultFromErrno(errno, true);
}

HRESULT ReplaceFileWriter::createStorage(std::shared_ptr<IStorage> &out)
{
    out.reset();
    if (m_fd < 0)
        return STG_E_INVALIDHANDLE;
    // The duplicate shares this file's lock.
    const int fd = ::fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        return hresultFromErrno(errno, true);
    return createStorageOnFile(fd, m_temp, out);
}

HRESULT ReplaceFileWriter::commit()
{
    if (m_fd < 0)
        return STG_E_INVALIDHANDLE;
    if (::fsync(m_fd) != 0)
        return hresultFromErrno(errno, true);
    int syncError = 0;
    if (const int err = renameIntoPlace(m_temp.c_str(), m_target.c_str(), m_folder.c_str(), &syncError))
        return hresultFromErrno(err, true);
    m_temp.clear();
    abandon();
    return hresultFromErrno(syncError, true);
}

void ReplaceFileWriter::abandon()
{
    if (!m_temp.empty())
        ::unlink(m_temp.c_str());
    m_temp.clear();
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (m_targetFd >= 0)
        ::close(m_targetFd);
    m_targetFd = -1;
}

} // namespace orlix::storage
