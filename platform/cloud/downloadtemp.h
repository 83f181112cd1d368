#pragma once
// The temporary file of one download: a new hidden file of our own in the
// target's folder (LockedTempFile: unnamed, or made with O_CREAT|O_EXCL|O_NOFOLLOW),
// so that neither a file of the user's nor a symbolic link can be written
// through it. It is readable only by us while the bytes arrive, gets the mode
// of any new file when it is complete, and replaces the target by a rename;
// otherwise it is removed. The file is locked (flock) from before it can be
// found under its name, so a download killed outright leaves an unlocked one,
// which the next batch of downloads into that folder removes (removeAbandoned).
// A target that an open document reads (it holds a lock on it) is refused, and
// stays locked by the download until it has been replaced.

#include "platform/base/replacebyrename.h"

#include <QFile>
#include <QString>

#include <functional>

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
    // Makes the file; false with a message when the folder takes none.
    bool create(QString &error);
    bool isOpen() const { return m_temp.isOpen(); }
    // Appends all of len bytes; false with a message.
    bool write(const char *data, size_t len, QString &error);
    // Gives the file the mode of a new file, syncs it and renames it over the
    // target; false with a message, the file then removed.
    bool commit(QString &error);
    // Removes the file (nothing when none was made or it was committed) and
    // lets the target go.
    void discard();

    // This user's files of killed downloads in folder are removed; returns
    // how many. A scan of the whole folder: once for a batch of downloads.
    static int removeAbandoned(const QString &folder);
    // For tests: called with the folder at each removeAbandoned. Set while no
    // download runs.
    static void setCleanUpHook(std::function<void(const QString &folder)> hook);

    QString path() const { return QFile::decodeName(QByteArray::fromStdString(m_temp.path())); }

private:
    void dropFile();

    QString m_target;
    orlix::LockedTempFile m_temp;
    int m_targetFd = -1;
};

} // namespace orlix::cloud
