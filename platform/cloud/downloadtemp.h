#pragma once
// The temporary file of one download: a new hidden file of our own in the
// target's folder, made with O_CREAT|O_EXCL|O_NOFOLLOW, so that neither a file
// of the user's nor a symbolic link can be written through it. It is readable
// only by us while the bytes arrive, gets the mode of any new file when it is
// complete, and replaces the target by a rename; otherwise it is removed.
// The file is locked (flock) while it is written, so a download killed
// outright leaves an unlocked one, which the next download into that folder
// removes. A target that an open document reads (it holds a lock on it) is
// refused, and stays locked by the download until it has been replaced.

#include <QString>

namespace orlix::cloud {

class DownloadTemp
{
public:
    explicit DownloadTemp(QString target);
    ~DownloadTemp();
    DownloadTemp(const DownloadTemp &) = delete;
    DownloadTemp &operator=(const DownloadTemp &) = delete;

    // Locks the target against documents opening it meanwhile; false with a
    // message when one reads it. Nothing to lock is no failure.
    bool lockTarget(QString &error);
    // Makes the file, after removing those of killed downloads from the
    // folder; false with a message when the folder takes none.
    bool create(QString &error);
    bool isOpen() const { return m_fd >= 0; }
    // Appends all of len bytes; false with a message.
    bool write(const char *data, size_t len, QString &error);
    // Gives the file the mode of a new file, syncs it and renames it over the
    // target; false with a message, the file then removed.
    bool commit(QString &error);
    // Removes the file (nothing when none was made or it was committed) and
    // lets the target go.
    void discard();

    // The files of killed downloads in folder are removed; returns how many.
    static int removeAbandoned(const QString &folder);

    QString path() const { return m_path; }

private:
    void dropFile();

    QString m_target;
    QString m_path;
    int m_fd = -1;
    int m_targetFd = -1;
};

} // namespace orlix::cloud
