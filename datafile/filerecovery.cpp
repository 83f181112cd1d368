#include "datafile/filerecovery.h"

#include "common/orlixu.h"
#include "common/userfile.h"
#include "datafile/qyfcontainer.h"
#include "datafile/qyfpropertyschema.h"
#include "datafile/tfilelist.h"
#include "platform/base/fdio.h"
#include "platform/base/regularfile.h"
#include "platform/storage/newstorage.h"
#include "platform/storage/propertysetstorage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

using orlix::PropertySetStorage;
using orlix::PropertyStorage;

TFileRecovery::StepHook TFileRecovery::stepHook;
std::function<void()> TFileRecovery::startHook;

namespace {

const std::u16string SummaryStreamName = u"\005DocumentSummaryInformation";

std::int64_t sizeOf(IStream &s)
{
    return std::max<std::int64_t>(QYFStreamSize(s), 0);
}

QString systemReason(const QString &what, int err)
{
    return what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(err));
}

QString storageReason(const QString &what, HRESULT hr)
{
    return what + QStringLiteral(" (error 0x%1)").arg(quint32(hr), 8, 16, QLatin1Char('0'));
}

// The whole file into an open descriptor, in the kernel where it can.
bool copyInto(int from, int to, std::int64_t total, const TFileRecovery::Progress &progress,
              QString &error)
{
    constexpr std::size_t chunk = std::size_t(64) << 20;
    std::int64_t done = 0;
    bool kernel = true;
    std::vector<char> buffer;
    while (done < total) {
        const std::size_t want = std::size_t(std::min<std::int64_t>(total - done, chunk));
        ssize_t n = -1;
        if (kernel) {
            n = ::copy_file_range(from, nullptr, to, nullptr, want, 0);
            if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL ||
                          errno == EOPNOTSUPP)) {
                kernel = false;
                continue;
            }
        } else {
            buffer.resize(want);
            n = ::read(from, buffer.data(), want);
            if (n > 0) {
                if (const int err = orlix::writeFully(to, buffer.data(), std::size_t(n))) {
                    errno = err;
                    n = -1;
                }
            }
        }
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = systemReason(QStringLiteral("Could not copy the file"), errno);
            return false;
        }
        if (n == 0) {
            error = QStringLiteral("Could not copy the file: it became shorter while copying");
            return false;
        }
        done += n;
        if (progress)
            progress(done, total);
    }
    return true;
}

bool syncPath(const QString &path, QString &error)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        error = systemReason(QStringLiteral("Could not flush %1").arg(path), errno);
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    ::close(fd);
    return true;
}

// Renames from to to unless to exists; EEXIST when it does.
int renameNoReplace(const QString &from, const QString &to)
{
    const QByteArray f = QFile::encodeName(from), t = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, f.constData(), AT_FDCWD, t.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // File systems without the flag: look first.
    struct stat st;
    if (::lstat(t.constData(), &st) == 0)
        return EEXIST;
    return ::rename(f.constData(), t.constData()) == 0 ? 0 : errno;
}

bool opensAsDataFile(const QString &path)
{
    try {
        return TFileList::IsJovFile(path) == feOK;
    } catch (const std::exception &) {
        return false;
    }
}

} // namespace

QString RecoveryWriteFailedText(const QString &reason)
{
    QString text = QStringLiteral("Could not write property set.\r\nRecovery failed.\r\n"
                                  "Make sure that file is not write protected.");
    if (!reason.isEmpty())
        text += QStringLiteral("\r\n") + reason;
    return text;
}

TFileRecovery::~TFileRecovery()
{
    ReleaseFile();
}

void TFileRecovery::Release()
{
    if (!m_writing)
        ReleaseFile();
}

void TFileRecovery::ReleaseFile()
{
    m_episode.reset();
    m_root.reset();
}

void TFileRecovery::Load(const QString &damagedFile, const Report &report)
{
    Release();
    r = TRecoveryRecord{};
    m_path = damagedFile;
    m_backupPath.clear();
    m_setOpened = false;
    const Report say = report ? report : [](const QString &) {};

    // Only a regular file is opened as a compound file; for anything else (a
    // FIFO, a device, a folder, a link that leads nowhere) the check says why.
    QFile probe(damagedFile);
    m_openError.clear();
    const bool regular = openUserFileForRead(probe, &m_openError);
    probe.close();
    if (!regular ||
        FAILED(NewOpenStorage(damagedFile.toStdU16String(), QYF_OPEN_READWRITE, m_root))) {
        m_root.reset();
        say(QStringLiteral("Cannot open file in write mode"));
    } else {
        PropertySetStorage psets(m_root);
        std::unique_ptr<PropertyStorage> set;
        if (FAILED(psets.Open(orlix::FMTID_UserDefinedProperties, QYF_OPEN_READWRITE, set))) {
            say(QStringLiteral("Cannot open property set"));
        } else {
            m_setOpened = true;
            ReadSurviving(*set);
        }
        Scan(say);
    }
    ApplyDefaults();
}

void TFileRecovery::ReadSurviving(PropertyStorage &set)
{
    // A group whose read fails leaves its values absent; the rest goes on.
    QYFGroupRead general(QYFGroup::General);
    general.read(set);
    general.apply(r);
    r.bAuthorFound = general.value(0).hasText();
    r.bResolutionFound = general.value(2).hasText();
    r.bEpisodesStartTimeFound = general.value(15).hasText();
    r.fbIsEpisodic = QYFIsEpisodic(r.fEpisodeCount, r.fImagingTriggerMode);

    r.ReadScanModeGroup(set, TQYFReadRules::Document);
    r.fFrameSize =
        QYFFrameSize(r.fScanMode, r.fFrameWidth, r.fFrameHeight, r.fImagingRegionPtsCount);

    QYFGroupRead switches(QYFGroup::ScanningSwitches);
    switches.read(set);
    switches.apply(r);
    for (QYFGroup group : {QYFGroup::ScanningChannel, QYFGroup::LUT}) {
        for (int c = 0; c < ScanningChCount; ++c) {
            if (!r.fScanningChsEnabled[c])
                continue;
            QYFGroupRead g(group, c);
            g.read(set);
            g.apply(r);
        }
    }

    QYFGroupRead analogSwitches(QYFGroup::AnalogSwitches);
    analogSwitches.read(set);
    analogSwitches.apply(r);
    if (r.AnalogChsCount() > 0) {
        for (int c = 0; c < AnalogChCount; ++c) {
            if (!r.fAnalogChsEnabled[c])
                continue;
            QYFGroupRead g(QYFGroup::AnalogChannel, c);
            g.read(set);
            g.apply(r);
            if (!g.value(0).hasText())
                r.fAnalogChsName[c] = QStringLiteral("Analog Ch %1").arg(c + 1);
            if (r.fAnalogChsColor[c] == 0)
                r.fAnalogChsColor[c] = 0xFFFFFF;
        }
        QYFGroupRead common(QYFGroup::AnalogCommon);
        common.read(set);
        common.apply(r);
    }

    QYFGroupRead misc(QYFGroup::Misc);
    misc.read(set);
    misc.apply(r);
    if (r.fLaserWavelength == 0)
        r.fLaserWavelength = 800;
    if (r.fStreamingVideoEnabled && r.fStreamingVideoRate == 0.0 && r.fFrameDuration > 0.0)
        r.fStreamingVideoRate = 1.0 / r.fFrameDuration;
}

void TFileRecovery::Scan(const Report &report)
{
    if (!m_root)
        return;
    const Report say = report ? report : [](const QString &) {};

    // Episode storages until one does not open.
    int episodes = 0;
    for (;;) {
        std::shared_ptr<IStorage> e;
        if (FAILED(m_root->OpenStorage(QYFEpisodeStorageName(episodes + 1).toStdU16String(),
                                       QYF_OPEN_READWRITE, e)))
            break;
        if (episodes == 0)
            m_episode = e;
        ++episodes;
    }
    r.fEpisodeCount = episodes;
    if (episodes > 0) {
        say(QStringLiteral("Found %1 episode(s) in file.").arg(episodes));
        say(QStringLiteral("*** For Episode 1 ***"));
    }
    IStorage &container = episodes > 0 ? *m_episode : *m_root;

    r.cSampleCount = 0;
    bool found = false;
    for (int i = 0; i < ScanningChCount; ++i) {
        std::shared_ptr<IStream> s;
        if (FAILED(QYFOpenStream(container, QYFImagingStreamName(i), s))) {
            r.fScanningChsEnabled[i] = false;
            continue;
        }
        say(QStringLiteral("Found imaging channel %1").arg(i + 1));
        const std::int64_t count = sizeOf(*s) / 2;
        r.cSampleCount = found ? std::min(r.cSampleCount, count) : count;
        found = true;
        say(QStringLiteral("Number of 16-bit samples in channel: %1").arg(count));
        r.fScanningChsEnabled[i] = true;
    }

    std::shared_ptr<IStream> video;
    r.fStreamingVideoEnabled = SUCCEEDED(QYFOpenStream(container, QYFVideoStreamName, video));
    if (r.fStreamingVideoEnabled) {
        r.fStreamingVideoPixelSize = 1;
        r.fStreamingVideoFrameSize = r.fStreamingVideoWidth * r.fStreamingVideoHeight;
        say(QStringLiteral("Found video streaming channel"));
        say(QStringLiteral("Number of imaging samples in channel: %1").arg(sizeOf(*video)));
    }

    r.cAnalogSampleCount = 0;
    std::shared_ptr<IStream> analog;
    if (FAILED(QYFOpenStream(container, QYFAnalogStreamName, analog))) {
        say(QStringLiteral("No analog channel."));
    } else {
        say(QStringLiteral("Found analog channel(s) data."));
        // A stream shorter than its header holds no samples.
        r.cAnalogSampleCount = std::max<std::int64_t>(sizeOf(*analog) - 256, 0) / 2;
        say(QStringLiteral("Number of 16-bit samples in analog channel: %1")
                .arg(r.cAnalogSampleCount));
        if (r.cAnalogSampleCount <= 0)
            r.fAnalogChsEnabled.fill(false);
    }

    r.bRecoverySuccess = found;
    if (!found)
        say(QStringLiteral("Could not find imaging channels. Recovery failed"));
}

void TFileRecovery::ApplyDefaults()
{
    auto atLeast = [](auto &v, auto floor, auto replacement) {
        if (v <= floor)
            v = replacement;
    };
    atLeast(r.fFrameWidth, 0, 512);
    atLeast(r.fFrameHeight, 0, 512);
    atLeast(r.fMagnification, 0.0, 1.0);
    atLeast(r.fFrameInterval, 0.0, 1000.0);
    atLeast(r.fStackSectionCount, 0, 1);
    atLeast(r.fFastStackSectionCount, 0, 1);
    // The bit depth the file held is kept; acquisitions of unknown depth were 12-bit.
    if (!r.bResolutionFound)
        r.fFrameResolution = RESOLUTION_12_BITS;
    for (int i = 0; i < ScanningChCount; ++i) {
        if (r.fScanningChsEnabled[i])
            atLeast(r.fScanningChsInputRange[i], 0.0, 10.0);
        if (r.fScanningChsName[i].isEmpty())
            r.fScanningChsName[i] = QStringLiteral("Imaging Ch %1").arg(i + 1);
        if (r.fLUTBaseColors[i] == 0)
            r.fLUTBaseColors[i] = 0xFFFFFF;
        if (r.fLUTMaxPixelValues[i] < 1)
            r.fLUTMaxPixelValues[i] = 2047;
        atLeast(r.fLUTGammas[i], 0.0, 1.0);
    }
    for (int j = 0; j < AnalogChCount; ++j) {
        atLeast(r.fAnalogChsInputRange[j], 0.0, 10.0);
        if (r.fAnalogChsColor[j] == 0)
            r.fAnalogChsColor[j] = 0xFFFFFF;
        if (r.fAnalogChsName[j].isEmpty())
            r.fAnalogChsName[j] = QStringLiteral("Analog Ch %1").arg(j + 1);
        if (r.fAnalogChsUnit[j].isEmpty())
            r.fAnalogChsUnit[j] = QStringLiteral("V");
        if (r.fAnalogChsConvFactor[j] == 0.0)
            r.fAnalogChsConvFactor[j] = 1.0;
        if (r.fAnalogChsPrefix[j] == tpXENNO)
            r.fAnalogChsPrefix[j] = tpUNITY;
    }
    atLeast(r.fMicronsPerPixel, 0.0, 1.0);
    atLeast(r.fObjectiveAxialResolution, 0.0, 1.0);
    if (r.fAnalogTimeBase == 0.0)
        r.fAnalogTimeBase = -1.0;
    atLeast(r.fStreamingVideoWidth, 0, 640);
    atLeast(r.fStreamingVideoHeight, 0, 480);
    atLeast(r.fAnalogChFrequency, 0.0, 1000.0);
}

double TFileRecovery::FrameDuration() const
{
    // Resonant lines take a fixed time; galvanometric pixels 50 ns per clock step.
    if (r.IsResonant())
        return r.fFrameHeight / 15820.0;
    return double(r.fFrameSize) * r.fPixelClock * 5e-8;
}

QString TFileRecovery::Validate()
{
    if (!m_openError.isEmpty())
        return m_openError;
    r.fFrameSize =
        QYFFrameSize(r.fScanMode, r.fFrameWidth, r.fFrameHeight, r.fImagingRegionPtsCount);
    if (r.fFrameSize <= 0)
        return QStringLiteral("Frame Width or Frame Height cannot be 0.");
    const std::int64_t frames = r.cSampleCount / r.fFrameSize;
    if (frames == 0 || frames > std::numeric_limits<std::int32_t>::max())
        return QStringLiteral("Frame count equals 0 for one or more channels, cannot recover file");
    r.fFrameCount = std::int32_t(frames);
    r.fFrameDuration = FrameDuration();
    const bool analogEnabled = r.AnalogChsCount() > 0;
    if (r.cAnalogSampleCount <= 0 && analogEnabled)
        return QStringLiteral("No data for the analog channels. Disable them to recover the file.");
    if (r.cAnalogSampleCount > 0 && !analogEnabled)
        return QStringLiteral(
            "Data is available for the analog channels. Enable one or more analog channels.");
    if (r.fEpisodeCount > 0 && int(r.fImagingTriggerMode) <= 3)
        return QStringLiteral("File is episodic. Current trigger mode is incompatible.");
    return {};
}

QPointer<QThread> TFileRecovery::StartWrite(Progress progress, Done done)
{
    // Marked here, not by the thread once it runs: a Release before then
    // would let go of the file the writer is about to use.
    m_writing = true;
    QThread *thread =
        QThread::create([this, progress = std::move(progress), done = std::move(done)] {
            if (startHook)
                startHook();
            QString error;
            const bool ok = Write(error, progress);
            done(ok, error);
        });
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
    return thread;
}

bool TFileRecovery::Write(QString &error, const Progress &progress)
{
    m_writing = true;
    const struct Busy
    {
        std::atomic<bool> &flag;
        ~Busy() { flag = false; }
    } busy{m_writing};
    error.clear();
    m_backupPath.clear();
    auto step = [&error](TRecoveryStep s) {
        if (stepHook && !stepHook(s)) {
            error = QStringLiteral("Step %1 failed").arg(int(s));
            return false;
        }
        return true;
    };

    // A symbolic link is followed: the file it names is the one replaced.
    const QFileInfo info(m_path);
    const QString target = info.canonicalFilePath().isEmpty() ? m_path : info.canonicalFilePath();
    const QString folder = QFileInfo(target).absolutePath();
    const QByteArray targetName = QFile::encodeName(target);

    struct stat st;
    if (::stat(targetName.constData(), &st) != 0) {
        error = systemReason(target, errno);
        ReleaseFile();
        return false;
    }
    // Room for the copy and a new property set.
    struct statvfs vfs;
    const std::int64_t needed = std::int64_t(st.st_size) + (std::int64_t(1) << 20);
    if (::statvfs(QFile::encodeName(folder).constData(), &vfs) == 0 &&
        std::int64_t(vfs.f_bavail) * std::int64_t(vfs.f_frsize) < needed) {
        error = QStringLiteral("Not enough free space in %1 for a copy of the file (%2 bytes).")
                    .arg(folder)
                    .arg(needed);
        ReleaseFile();
        return false;
    }

    QByteArray pattern =
        QFile::encodeName(folder + QStringLiteral("/.") + QFileInfo(target).fileName() +
                          QStringLiteral(".recovering-XXXXXX"));
    const int out = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (out < 0) {
        error = systemReason(QStringLiteral("Could not create a copy in %1").arg(folder), errno);
        ReleaseFile();
        return false;
    }
    const QString copy = QFile::decodeName(pattern);
    bool ok = false;
    // Everything before the last rename ends, on failure, with the copy deleted.
    auto fail = [&](const QString &why) {
        if (error.isEmpty())
            error = why;
        return false;
    };
    [&] {
        // Whatever was put at the name since it was opened, only a regular file is copied.
        const int in = orlix::openRegularFile(targetName.constData(), O_RDONLY);
        if (in < 0)
            return fail(systemReason(target, errno));
        const bool copied = step(TRecoveryStep::Copy) &&
                            copyInto(in, out, std::int64_t(st.st_size), progress, error);
        ::close(in);
        if (!copied || ::fchmod(out, st.st_mode & 07777) != 0)
            return fail(systemReason(QStringLiteral("Could not copy the file"), errno));

        {
            std::shared_ptr<IStorage> root;
            HRESULT hr = S_OK;
            if (!step(TRecoveryStep::OpenCopy) ||
                FAILED(hr = NewOpenStorage(copy.toStdU16String(), QYF_OPEN_READWRITE, root)))
                return fail(storageReason(QStringLiteral("Could not open the copy"), hr));
            PropertySetStorage psets(root);
            std::unique_ptr<PropertyStorage> set;
            if (!m_setOpened ||
                FAILED(psets.Open(orlix::FMTID_UserDefinedProperties, QYF_OPEN_READWRITE, set))) {
                // A summary stream that cannot be decoded is replaced whole; the
                // backup keeps its bytes.
                if (FAILED(psets.Create(orlix::FMTID_UserDefinedProperties, QYF_CREATE, set))) {
                    root->DestroyElement(SummaryStreamName);
                    if (FAILED(hr = psets.Create(orlix::FMTID_UserDefinedProperties, QYF_CREATE,
                                                 set)))
                        return fail(storageReason(
                            QStringLiteral("Could not create the property set"), hr));
                }
            }
            // A file is a data file only with its class id.
            if (FAILED(hr = root->SetClass(CLSID_QYFDataFile)))
                return fail(storageReason(QStringLiteral("Could not set the class id"), hr));

            QYFWriteContext context;
            context.userName = r.bAuthorFound ? r.fAuthor
                                              : (userName.isEmpty() ? Orlixu::UserName() : userName);
            context.episodeCount = r.fEpisodeCount;
            context.episodesStartTime =
                r.bEpisodesStartTimeFound ? r.fEpisodesStartTime : QString();
            if (!step(TRecoveryStep::WriteSet) || FAILED(hr = r.WriteProperties(*set, context)))
                return fail(QStringLiteral("%1").arg(
                    set->lastError().empty()
                        ? storageReason(QStringLiteral("Could not write the properties"), hr)
                        : QString::fromStdString(set->lastError())));
            if (!step(TRecoveryStep::Commit) || FAILED(hr = root->Commit(STGC_DEFAULT)))
                return fail(storageReason(QStringLiteral("Could not commit the copy"), hr));
        }
        if (!step(TRecoveryStep::Sync) || ::fsync(out) != 0)
            return fail(systemReason(QStringLiteral("Could not flush the copy"), errno));
        if (!step(TRecoveryStep::Check) || !opensAsDataFile(copy))
            return fail(QStringLiteral("The rewritten file does not open as a data file."));
        ok = true;
        return true;
    }();
    ::close(out);
    // The damaged file is let go before it is renamed.
    ReleaseFile();
    if (!ok) {
        ::unlink(pattern.constData());
        return false;
    }

    // The original becomes the first free "<name>.bak", ".bak2", ...
    QString backup;
    int err = EEXIST;
    for (int n = 1; err == EEXIST && n < 10000; ++n) {
        backup = target + (n == 1 ? QStringLiteral(".bak") : QStringLiteral(".bak%1").arg(n));
        err = step(TRecoveryStep::Backup) ? renameNoReplace(target, backup) : EIO;
    }
    if (err != 0) {
        ::unlink(pattern.constData());
        error = systemReason(QStringLiteral("Could not rename the file to %1").arg(backup), err);
        return false;
    }
    if (!step(TRecoveryStep::Replace) || ::rename(pattern.constData(), targetName.constData()) != 0) {
        const int why = errno;
        ::rename(QFile::encodeName(backup).constData(), targetName.constData());
        ::unlink(pattern.constData());
        if (error.isEmpty())
            error = systemReason(QStringLiteral("Could not rename the copy to %1").arg(target), why);
        return false;
    }
    QString ignored;
    syncPath(folder, ignored);
    m_backupPath = backup;
    return true;
}
