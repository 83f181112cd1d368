#pragma once
// Recovery of a data file whose property set is missing or unusable: what
// survives in the file (readable properties, episode storages, the imaging,
// video and analog streams and their lengths) is gathered into one record,
// checked against the data found, and a whole new property set is written.
// Nothing is written through the damaged file: the file is copied beside
// itself, the copy is written, flushed and checked, and only then the
// original is renamed to a backup ("<name>.bak", ".bak2", ... when taken) and
// the copy takes its name.

#include "datafile/tqyfproperties.h"
#include "platform/storage/storage.h"

#include <QPointer>
#include <QString>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

namespace orlix {
class PropertyStorage;
}

// The settings of a recovery: the property record of the document plus what
// the scan found.
struct TRecoveryRecord : TQYFProperties
{
    // 16-bit analog samples in "AI Channels" (its 256-byte header excluded).
    std::int64_t cAnalogSampleCount = 0;
    // 16-bit samples of the shortest imaging stream found.
    std::int64_t cSampleCount = 0;
    // Behaviour video as found: bytes per pixel, bytes per frame.
    std::int32_t fStreamingVideoPixelSize = 0;
    std::int32_t fStreamingVideoFrameSize = 0;
    // At least one imaging stream was found.
    bool bRecoverySuccess = false;
    // What the damaged set still held; the writer keeps these values.
    bool bAuthorFound = false;
    bool bResolutionFound = false;
    bool bEpisodesStartTimeFound = false;

    // Resonant scanning is kept as a negative pixel clock.
    bool IsResonant() const { return fPixelClock < 0; }
};

// The steps of writing, in order; the test hook may fail any of them.
enum class TRecoveryStep { Copy, OpenCopy, WriteSet, Commit, Sync, Check, Backup, Replace };

class TFileRecovery
{
public:
    using Report = std::function<void(const QString &line)>;
    // Bytes copied so far of the whole file.
    using Progress = std::function<void(std::int64_t done, std::int64_t total)>;
    // Consulted before each step; false makes that step fail.
    using StepHook = std::function<bool(TRecoveryStep)>;

    TFileRecovery() = default;
    TFileRecovery(const TFileRecovery &) = delete;
    TFileRecovery &operator=(const TFileRecovery &) = delete;
    ~TFileRecovery();

    // Starts over from the file: opens it read-write and exclusive (kept open
    // until Write or Release), reads what survives of its property set, scans
    // its streams and applies the defaults. Report lines go to report.
    void Load(const QString &damagedFile, const Report &report);

    // Reads the surviving properties group by group; a group that cannot be
    // read counts as absent and the others are still read.
    void ReadSurviving(orlix::PropertyStorage &set);
    // Counts the episode storages and measures the streams of the root or of
    // "Episode 1".
    void Scan(const Report &report);
    void ApplyDefaults();
    // The first failing check's message; empty when the settings pass (the
    // frame count and the frame duration are then set). When the file could
    // not be opened at all (not a regular file, or missing), the reason.
    QString Validate();
    // The frame duration in seconds for the current settings.
    double FrameDuration() const;

    // Writes the recovered file (see above). On failure the original is left
    // as it was and error says why. Releases the file in every case. May run
    // on a worker thread; the object is then the worker's until it returns.
    bool Write(QString &error, const Progress &progress = {});
    // Runs Write on a thread of its own; done(ok, error) is that thread's
    // last use of the object. The file counts as being written from this
    // call on, so that a Release in the meantime leaves it to the writer. The
    // thread deletes itself once it has ended (the event loop of this thread
    // takes it), and is returned for a caller that waits for that.
    using Done = std::function<void(bool ok, const QString &error)>;
    QPointer<QThread> StartWrite(Progress progress, Done done);
    // Closes every stream and storage of the damaged file; nothing while a
    // Write runs, which lets the file go itself.
    void Release();
    // A Write is running.
    bool Writing() const { return m_writing; }

    bool IsOpen() const { return m_root != nullptr; }
    bool HasPropertySet() const { return m_setOpened; }
    // The backup written by the last successful Write.
    QString BackupPath() const { return m_backupPath; }

    TRecoveryRecord r;
    QString userName; // "Created by" when the file held no author

    // Test hook: every Write asks it before each step.
    static StepHook stepHook;
    // Test hook: a thread of StartWrite calls it before it writes.
    static std::function<void()> startHook;

private:
    QString m_path;
    QString m_backupPath;
    QString m_openError; // why Load could not open the file at all
    std::shared_ptr<IStorage> m_root;
    std::shared_ptr<IStorage> m_episode;
    bool m_setOpened = false;
    std::atomic<bool> m_writing{false};
    void ReleaseFile();
};

// The message box text of a failed write.
QString RecoveryWriteFailedText(const QString &reason);
