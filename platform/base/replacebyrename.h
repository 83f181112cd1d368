#pragma once
// Writing a file aside and renaming it into place, in three steps: a temporary
// file of our own beside the target (LockedTempFile), the rename with the sync
// of its folder, so that the new name survives a crash, and the removal of the
// temporary files that writers killed outright left behind. A writer holds an
// exclusive flock on its temporary file from before its name can be seen until
// it closes it, so a temporary file whose lock is free is a dead writer's.

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orlix {

// An exclusive flock taken without waiting: false with errno (EWOULDBLOCK
// when someone else holds a lock on the file).
inline bool lockExclusiveNow(int fd)
{
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        if (errno != EINTR)
            return false;
    return true;
}

// Syncs a folder's entries; 0 or the errno. A file system that cannot sync a
// folder (EINVAL) counts as done: a rename there stands all the same.
inline int syncFolder(const char *folder)
{
    const int dfd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0)
        return errno;
    const int rc = ::fsync(dfd);
    const int err = errno;
    ::close(dfd);
    return rc == 0 || err == EINVAL ? 0 : err;
}

// The names a kind of writer gives its temporary files: the prefix, 16
// lower-case hex digits, the suffix. Only names of exactly this form are ever
// taken for a dead writer's file.
struct TempNameForm
{
    const char *prefix;
    const char *suffix;

    static constexpr std::size_t kHexDigits = 16;

    bool matches(const char *name) const
    {
        const std::size_t p = std::strlen(prefix), s = std::strlen(suffix);
        if (std::strlen(name) != p + kHexDigits + s || std::strncmp(name, prefix, p) != 0 ||
            std::strcmp(name + p + kHexDigits, suffix) != 0)
            return false;
        for (std::size_t i = p; i < p + kHexDigits; ++i)
            if (!(name[i] >= '0' && name[i] <= '9') && !(name[i] >= 'a' && name[i] <= 'f'))
                return false;
        return true;
    }

    std::string randomName(const std::string &folder) const
    {
        std::uint64_t random = 0;
        ssize_t got;
        do
            got = ::getrandom(&random, sizeof random, 0);
        while (got < 0 && errno == EINTR);
        if (got != ssize_t(sizeof random)) {
            // O_EXCL and linkat refuse a name in use, so any spread will do.
            timespec now{};
            ::clock_gettime(CLOCK_MONOTONIC, &now);
            random = std::uint64_t(now.tv_nsec) ^ std::uint64_t(now.tv_sec) << 30 ^
                     std::uint64_t(::getpid()) << 48;
        }
        char hex[kHexDigits + 1];
        std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(random));
        return folder + "/" + prefix + hex + suffix;
    }
};

// One writer's temporary file in a target's folder, named in its writer's
// form and locked for as long as the object keeps it open.
//
// Where the file system makes unnamed files (O_TMPFILE), the file is locked
// before it is linked under its name, so nobody ever finds it unlocked.
// Elsewhere it is made under its new name (O_EXCL) and locked at once; until
// then it is empty and new, which keeps it from every clean-up (see
// removeAbandoned), and a clean-up that holds its lock for a moment meanwhile
// is waited for. A lock that cannot be had is an error, never a file that
// runs unlocked.
class LockedTempFile
{
public:
    // An unlocked empty temporary file younger than this may be one whose
    // writer has made it by name and is about to lock it.
    static constexpr std::time_t kLockGraceSeconds = 10;

    explicit LockedTempFile(TempNameForm form) : m_form(form) {}
    ~LockedTempFile() { discard(); }
    LockedTempFile(const LockedTempFile &) = delete;
    LockedTempFile &operator=(const LockedTempFile &) = delete;

    // Makes the file in folder, open for reading and writing, with mode (the
    // umask applies); 0 or the errno of the failure. Any file made before is
    // removed first.
    int create(const std::string &folder, mode_t mode)
    {
        discard();
        if (unnamedFiles().load() && createUnnamed(folder, mode))
            return 0;
        for (int attempt = 0; attempt < 32; ++attempt) {
            const std::string name = m_form.randomName(folder);
            const int fd =
                ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
            if (fd < 0 && errno == EEXIST)
                continue;
            if (fd < 0)
                return errno;
            if (!lockSoon(fd)) {
                const int err = errno;
                if (nameLeadsTo(name, fd))
                    ::unlink(name.c_str());
                ::close(fd);
                return err;
            }
            // A writer held up past the grace may have lost its file to a
            // clean-up meanwhile: then it makes another.
            if (!nameLeadsTo(name, fd)) {
                ::close(fd);
                continue;
            }
            m_fd = fd;
            m_path = name;
            return 0;
        }
        return EEXIST;
    }

    bool isOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    // Empty once committed or discarded.
    const std::string &path() const { return m_path; }

    struct Committed
    {
        int fileSync = 0;   // errno of the file's fsync: nothing renamed
        int rename = 0;     // errno of the rename: the target untouched
        int folderSync = 0; // errno of the folder's sync: the rename stands all the same
        bool renamed() const { return fileSync == 0 && rename == 0; }
    };

    // Syncs the file, renames it over target (rename(2) replaces a link of the
    // target's name itself, never what it points at) and syncs folder, the
    // one both lie in. The file stays open, and so locked, until discard():
    // whatever shares its descriptor goes on working on it as the target.
    Committed commit(const std::string &target, const std::string &folder)
    {
        Committed out;
        if (m_fd < 0 || m_path.empty()) {
            out.fileSync = EBADF;
            return out;
        }
        if (::fsync(m_fd) != 0) {
            out.fileSync = errno;
            return out;
        }
        if (::rename(m_path.c_str(), target.c_str()) != 0) {
            out.rename = errno;
            return out;
        }
        m_path.clear();
        out.folderSync = syncFolder(folder.c_str());
        return out;
    }

    // Removes the file unless it was committed, then closes it: it never
    // lies there unlocked.
    void discard()
    {
        if (!m_path.empty())
            ::unlink(m_path.c_str());
        m_path.clear();
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    // Removes from folder the temporary files of dead writers of this form:
    // regular files of exactly its names that belong to this user and whose
    // lock is free, leaving an empty one younger than kLockGraceSeconds (its
    // writer may be about to lock it). Links, other users' files and other
    // names stay. Returns how many were removed.
    static int removeAbandoned(const std::string &folder, TempNameForm form)
    {
        DIR *dir = ::opendir(folder.c_str());
        if (!dir)
            return 0;
        const uid_t self = ::geteuid();
        int removed = 0;
        while (const dirent *e = ::readdir(dir)) {
            if (!form.matches(e->d_name))
                continue;
            const std::string path = folder + "/" + e->d_name;
            const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
            if (fd < 0)
                continue;
            struct stat byFd, byName;
            // The name must still lead to the file that was locked.
            if (::fstat(fd, &byFd) == 0 && S_ISREG(byFd.st_mode) && byFd.st_uid == self &&
                lockExclusiveNow(fd) && ::lstat(path.c_str(), &byName) == 0 &&
                byName.st_ino == byFd.st_ino && byName.st_dev == byFd.st_dev &&
                (byFd.st_size > 0 || std::time(nullptr) - byFd.st_mtime > kLockGraceSeconds) &&
                ::unlink(path.c_str()) == 0)
                ++removed;
            ::close(fd);
        }
        ::closedir(dir);
        return removed;
    }

    // For tests: false makes every file by name, as on a file system without
    // unnamed files.
    static std::atomic<bool> &unnamedFiles()
    {
        static std::atomic<bool> on{true};
        return on;
    }

private:
    bool createUnnamed(const std::string &folder, mode_t mode)
    {
        const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
        if (fd < 0)
            return false;
        // Nobody else can reach the file yet, so the lock is free.
        if (!lockExclusiveNow(fd)) {
            ::close(fd);
            return false;
        }
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        for (int attempt = 0; attempt < 32; ++attempt) {
            const std::string name = m_form.randomName(folder);
            if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                m_fd = fd;
                m_path = name;
                return true;
            }
            if (errno != EEXIST)
                break;
        }
        ::close(fd);
        return false;
    }

    static bool nameLeadsTo(const std::string &name, int fd)
    {
        struct stat byName, byFd;
        return ::lstat(name.c_str(), &byName) == 0 && ::fstat(fd, &byFd) == 0 &&
               byName.st_ino == byFd.st_ino && byName.st_dev == byFd.st_dev;
    }

    // A clean-up holds each file's lock only while it looks at it, and leaves
    // a new empty one alone: its lock is waited for, a little.
    static bool lockSoon(int fd)
    {
        for (int attempt = 0; attempt < 200; ++attempt) {
            if (lockExclusiveNow(fd))
                return true;
            if (errno != EWOULDBLOCK)
                return false;
            const timespec pause{0, 1000000};
            ::nanosleep(&pause, nullptr);
        }
        errno = EWOULDBLOCK;
        return false;
    }

    TempNameForm m_form;
    std::string m_path;
    int m_fd = -1;
};

} // namespace orlix
