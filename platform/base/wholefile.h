#pragma once
// Replacing a file whole or not at all, the steps every writer of a whole file
// shares: the target held under an exclusive lock (ReplaceTarget), a locked
// temporary file beside it (LockedTempFile, replacebyrename.h), every write
// checked, then the sync and the rename. The streaming writer of documents and
// exports (storage::ReplaceFileWriter) and the one-call writeWholeFile() below
// are built on them; nothing else in the program writes a whole file.

#include "platform/base/fdio.h"
#include "platform/base/replacebyrename.h"

#include <cerrno>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orlix {

// The names of every replacing writer's temporary files: ".orlix-save-<16 hex>.tmp".
inline constexpr TempNameForm kSaveTempNames{".orlix-save-", ".tmp"};

// The file about to be replaced, and its folder. A target that exists is held
// open under an exclusive flock until release(): whoever reads it (an open
// document) holds a lock, and such a target is refused.
class ReplaceTarget
{
public:
    // Which step failed.
    enum class Failure { None, Name, Folder, Target };

    ReplaceTarget() = default;
    ~ReplaceTarget() { release(); }
    ReplaceTarget(const ReplaceTarget &) = delete;
    ReplaceTarget &operator=(const ReplaceTarget &) = delete;

    // 0 or the errno of the failure: EINVAL for an empty name or one holding
    // a NUL (Failure::Name), the folder's (Failure::Folder: ENOTDIR when it
    // is no folder), EISDIR for a target that is no regular file, EWOULDBLOCK
    // for one that someone holds locked (Failure::Target).
    int open(const std::string &target)
    {
        release();
        m_failure = Failure::Name;
        if (target.empty() || target.find('\0') != std::string::npos)
            return EINVAL;
        m_path = target;
        const auto slash = m_path.find_last_of('/');
        m_folder = slash == std::string::npos ? "." : slash == 0 ? "/" : m_path.substr(0, slash);
        m_failure = Failure::Folder;
        struct stat st;
        if (::stat(m_folder.c_str(), &st) != 0)
            return errno;
        if (!S_ISDIR(st.st_mode))
            return ENOTDIR;
        m_failure = Failure::Target;
        m_fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (m_fd < 0)
            return errno == ENOENT ? succeed() : failWith(errno);
        if (::fstat(m_fd, &st) != 0)
            return failWith(errno);
        if (!S_ISREG(st.st_mode))
            return failWith(EISDIR);
        if (!lockExclusiveNow(m_fd))
            return failWith(errno);
        m_mode = st.st_mode & 0777;
        return succeed();
    }

    // Lets the target go (once it has been replaced, or given up).
    void release()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        m_mode = 0;
    }

    const std::string &path() const { return m_path; }
    const std::string &folder() const { return m_folder; }
    Failure failure() const { return m_failure; }
    // Whether the target existed, and its permission bits.
    bool exists() const { return m_fd >= 0; }
    mode_t mode() const { return m_mode; }

private:
    int succeed()
    {
        m_failure = Failure::None;
        return 0;
    }
    int failWith(int err)
    {
        release();
        return err;
    }

    std::string m_path;
    std::string m_folder;
    int m_fd = -1;
    mode_t m_mode = 0;
    Failure m_failure = Failure::None;
};

// Replaces the file at target by exactly len bytes, or leaves it as it was. A
// target that is a symbolic link stays one: the file it leads to is replaced
// (a link that leads nowhere fails). The new file keeps the old one's
// permission bits; a new file gets newMode (the umask applies). Returns 0 or
// the errno of the failure: ENOSPC on a full disk, EBUSY for a target held
// locked, EISDIR for one that is no regular file.
inline int writeWholeFile(const std::string &target, const void *data, std::size_t len,
                          mode_t newMode = 0644)
{
    std::string path = target;
    struct stat st;
    if (::lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char *resolved = ::realpath(target.c_str(), nullptr);
        if (!resolved)
            return errno;
        path = resolved;
        std::free(resolved);
    }
    ReplaceTarget replaced;
    if (int err = replaced.open(path))
        return err == EWOULDBLOCK ? EBUSY : err;
    LockedTempFile::removeAbandoned(replaced.folder(), kSaveTempNames);
    LockedTempFile temp(kSaveTempNames);
    if (const int err = temp.create(replaced.folder(), newMode))
        return err;
    if (replaced.exists() && ::fchmod(temp.fd(), replaced.mode()) != 0)
        return errno;
    if (const int err = writeFully(temp.fd(), data, len))
        return err;
    const LockedTempFile::Committed done = temp.commit(replaced.path(), replaced.folder());
    if (!done.renamed())
        return done.fileSync ? done.fileSync : done.rename;
    return done.folderSync;
}

} // namespace orlix
