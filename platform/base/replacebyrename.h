#pragma once
// The two ends of writing a file aside and renaming it into place: the
// rename with the sync of its folder, so that the new name survives a crash,
// and the removal of the temporary files that writers killed outright left
// behind. A writer holds an exclusive flock on its temporary file while it
// lives, so a temporary file whose lock is free is a dead writer's.

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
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

// Renames temp over target (rename(2) replaces a link of the target's name
// itself, never what it points at), then syncs folder, the one both lie in.
// Returns the errno of the rename, 0 when it was done; *syncError then holds
// the errno of the folder's sync (0 when synced).
inline int renameIntoPlace(const char *temp, const char *target, const char *folder, int *syncError)
{
    *syncError = 0;
    if (::rename(temp, target) != 0)
        return errno;
    *syncError = syncFolder(folder);
    return 0;
}

// Removes from folder the regular files whose names isOurs(name) accepts and
// whose flock is free: temporary files of dead writers. A file is left alone
// when it is a link, when owner is given (not -1) and it belongs to another
// user, and when it is empty and younger than graceSeconds (a writer may have
// made it and not yet locked it). Returns how many were removed.
template <class IsOurs>
int removeAbandonedFiles(const std::string &folder, IsOurs isOurs, std::time_t graceSeconds,
                         uid_t owner = uid_t(-1))
{
    DIR *dir = ::opendir(folder.c_str());
    if (!dir)
        return 0;
    int removed = 0;
    while (const dirent *e = ::readdir(dir)) {
        if (!isOurs(e->d_name))
            continue;
        const std::string path = folder + "/" + e->d_name;
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            continue;
        struct stat byFd, byName;
        // The name must still lead to the file that was locked.
        if (lockExclusiveNow(fd) && ::fstat(fd, &byFd) == 0 && S_ISREG(byFd.st_mode) &&
            (owner == uid_t(-1) || byFd.st_uid == owner) && ::lstat(path.c_str(), &byName) == 0 &&
            byName.st_ino == byFd.st_ino && byName.st_dev == byFd.st_dev &&
            (byFd.st_size > 0 || std::time(nullptr) - byFd.st_mtime > graceSeconds) &&
            ::unlink(path.c_str()) == 0)
            ++removed;
        ::close(fd);
    }
    ::closedir(dir);
    return removed;
}

} // namespace orlix
