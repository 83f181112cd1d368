/*
 * Implements the shared test helpers: fixture paths, scratch folders, a tmpfs-backed SmallDisk
 * whose free space a hidden filler file pins, runSaveTable, polling waits, child-process runners,
 * the openbox wrapper, xdotool typing, whole-file reads and writes, mixed-script text and name
 * generators, and environment overrides undone on destruction. SmallDisk's leaveFree and release
 * share the filler file, and names() leaves it out. That lets runSaveTable fill the disk, run a
 * save, give the space back and compare the disk's listing before and after each case.
 */
#include "testsupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace orlix::test {

QString dataPath(const QString &relative)
{
    // The fixture root comes from the ORLIX_TEST_DATA_DIR build definition.
    return QDir(QStringLiteral(ORLIX_TEST_DATA_DIR)).filePath(relative);
}

// QTemporaryDir fills in the XXXXXX, creates the folder and removes it with its contents on
// destruction.
ScratchDir::ScratchDir() : m_dir(QDir::tempPath() + QStringLiteral("/orlix-test-XXXXXX")) {}

// m_dir is declared before m_where, so the scratch folder exists before its "disk" subfolder path
// is computed from it.
SmallDisk::SmallDisk(qint64 size)
    : m_dir(std::in_place), m_where(m_dir->file(QStringLiteral("disk")))
{
    mount(size);
}

SmallDisk::SmallDisk(const QString &where, qint64 size) : m_where(where)
{
    mount(size);
}

// Without permission to mount (not root) the mount fails: m_mounted stays false and strerror's
// text goes to m_error.
void SmallDisk::mount(qint64 size)
{
    QDir().mkpath(m_where);
    const QByteArray options = "size=" + QByteArray::number(size) + ",mode=0755";
    if (::mount("tmpfs", QFile::encodeName(m_where).constData(), "tmpfs", 0, options.constData()) ==
        0)
        m_mounted = true;
    else
        m_error = QString::fromLocal8Bit(std::strerror(errno));
}

SmallDisk::~SmallDisk()
{
    // MNT_DETACH detaches the mount even while a file on it is still open, so the destructor does
    // not fail on a busy disk.
    if (m_mounted)
        ::umount2(QFile::encodeName(m_where).constData(), MNT_DETACH);
}

qint64 SmallDisk::freeBytes() const
{
    struct statvfs st
    {
    };
    if (::statvfs(QFile::encodeName(m_where).constData(), &st) != 0)
        return 0;
    // f_bavail counts the blocks available to unprivileged writers and f_frsize is their size, so
    // the product is in bytes; a failed statvfs reports 0.
    return qint64(st.f_bavail) * qint64(st.f_frsize);
}

bool SmallDisk::makeReadOnly()
{
    if (::mount(nullptr, QFile::encodeName(m_where).constData(), nullptr, MS_REMOUNT | MS_RDONLY,
                nullptr) == 0)
        return true;
    m_error = QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

namespace {
const QString kFiller = QStringLiteral(".filler");
}

bool SmallDisk::leaveFree(qint64 bytes)
{
    // Any earlier filler goes first, so its space counts as free before the disk is filled again.
    release();
    const int fd = ::open(QFile::encodeName(file(kFiller)).constData(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // Every page taken, then the wanted number of pages given back.
    std::vector<char> chunk(65536, 'f');
    off_t size = 0;
    // Writes 64 KiB chunks until write fails (ENOSPC), then retries with 32, 16, 8 and 4 KiB, so
    // gaps smaller than a big chunk are filled too.
    for (std::size_t n = chunk.size(); n >= 4096; n /= 2) {
        ssize_t put;
        while ((put = ::write(fd, chunk.data(), n)) > 0)
            size += put;
    }
    // Example: a filler of 1,046,000 bytes becomes 1,044,480 (255 pages), and leaveFree(4096)
    // truncates it to 1,040,384.
    size -= size % 4096;
    // Truncating frees the filler's tail on the tmpfs; asking for more than the filler took fails.
    const bool ok = size >= bytes && ::ftruncate(fd, size - off_t(bytes)) == 0;
    ::close(fd);
    return ok;
}

bool SmallDisk::release()
{
    const QString filler = file(kFiller);
    // A filler that is already absent counts as released.
    return QFile::remove(filler) || !QFile::exists(filler);
}

QStringList SmallDisk::names() const
{
    QStringList out;
    // Hidden entries and subfolders are listed too, so a leftover temporary file of a save shows
    // up in the comparison.
    QDirIterator it(m_where, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(m_where).relativeFilePath(it.next());
    out.removeAll(kFiller);
    out.sort();
    return out;
}

bool runSaveTable(SmallDisk &disk, const QString &name, const QByteArray &oldBytes,
                  const QByteArray &newBytes,
                  const std::function<bool(const QString &path, QString *message)> &save,
                  const std::function<void(const SaveOutcome &)> &check)
{
    // Half the new size rounded down to whole pages: 100,000 bytes give 50,000, then 49,152.
    const qint64 half = newBytes.size() / 2 / 4096 * 4096;
    const struct
    {
        const char *what;
        // A free of -1 means no filler at all.
        qint64 free;
    } cases[] = {
        {"no space", 0},        {"4 KiB free", 4096},
        {"64 KiB free", 65536}, {"half the new file free: the disk fills during the write", half},
        {"room enough", -1},
    };
    const QString path = disk.file(name);
    // The expected listing after every case: what the disk holds now plus the target file, which
    // each case writes first.
    const QStringList before = [&] {
        QStringList n = disk.names();
        if (!n.contains(name))
            n << name;
        n.sort();
        return n;
    }();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Space comes back before the old file is written, so writing it cannot fail for lack of
        // room.
        disk.release();
        if (!writeFile(path, oldBytes)) {
            ADD_FAILURE() << "cannot write the old file";
            return false;
        }
        if (c.free >= 0 && !disk.leaveFree(c.free)) {
            ADD_FAILURE() << "cannot fill the disk";
            return false;
        }
        SaveOutcome out;
        out.freeBytes = c.free;
        out.reported = save(path, &out.message);
        // The filler goes before the file is read back and check runs, so they see the disk with
        // its space given back.
        disk.release();
        const QByteArray now = readFile(path);
        out.holdsNew = now == newBytes;
        EXPECT_TRUE(out.holdsNew || now == oldBytes)
            << "the file holds " << now.size() << " bytes, neither the old " << oldBytes.size()
            << " nor the new " << newBytes.size();
        // Success must be reported exactly when the file holds the new bytes.
        EXPECT_EQ(out.reported, out.holdsNew) << out.message.toStdString();
        if (!out.reported) {
            EXPECT_FALSE(out.message.trimmed().isEmpty());
        }
        if (c.free < 0) {
            EXPECT_TRUE(out.reported) << out.message.toStdString();
        } else if (c.free < newBytes.size()) {
            EXPECT_FALSE(out.reported) << "the new bytes cannot fit";
        }
        // Compared with the listing taken before the cases, so any file a save leaves behind
        // fails.
        EXPECT_EQ(disk.names(), before);
        if (check)
            check(out);
    }
    return true;
}

bool waitFor(const std::function<bool()> &pred, std::chrono::milliseconds limit,
             std::chrono::milliseconds pause)
{
    const QDeadlineTimer deadline(limit);
    // pred is asked before the deadline, so a condition that holds when the time is up still
    // returns true.
    while (!pred()) {
        if (deadline.hasExpired())
            return false;
        // Runs pending events for at most 5 ms per pass.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (pause.count() > 0)
            QThread::msleep(static_cast<unsigned long>(pause.count()));
    }
    return true;
}

ProcessResult runProgram(const QString &program, const QStringList &args,
                         const QByteArray &stdinData, int timeoutMs)
{
    ProcessResult result;
    QProcess p;
    p.start(program, args);
    // A program that does not start within 10 s gives exitCode -1 and empty output.
    if (!p.waitForStarted(10000))
        return result;
    if (!stdinData.isEmpty())
        p.write(stdinData);
    // Closing stdin gives the child end-of-file, so a program reading its input does not wait
    // forever.
    p.closeWriteChannel();
    if (!p.waitForFinished(timeoutMs)) {
        // On timeout the child is killed and reaped, and the result stays at -1 with no output.
        p.kill();
        p.waitForFinished();
        return result;
    }
    result.out = p.readAllStandardOutput();
    result.err = p.readAllStandardError();
    // A crash reports -1 instead of the exit code.
    result.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return result;
}

ProcessResult runPython(const QString &script, const QStringList &args, const QByteArray &stdinData)
{
    // With -c, the args follow the script and become sys.argv[1:].
    QStringList all{QStringLiteral("-c"), script};
    all += args;
    return runProgram(QStringLiteral("/usr/bin/python3"), all, stdinData);
}

bool haveProgram(const QString &program)
{
    if (QFileInfo(program).isAbsolute())
        return QFileInfo(program).isExecutable();
    return !QStandardPaths::findExecutable(program).isEmpty();
}

bool WindowManager::start(std::chrono::seconds limit)
{
    // A running wrapper is stopped first and the old error is cleared, so start() can be called
    // again.
    stop();
    m_error.clear();
    m_process.start(QStringLiteral(ORLIX_SOURCE_DIR "/tests/support/with-window-manager"),
                    {QStringLiteral("--within"), QString::number(limit.count())});
    // The script keeps the limit and says why it gave up; this deadline only
    // catches a script that hangs. Blocking waits: the test may run no event loop.
    const QDeadlineTimer deadline(limit + std::chrono::seconds(60));
    QByteArray said;
    while (m_process.state() != QProcess::NotRunning) {
        if (deadline.hasExpired()) {
            m_process.kill();
            break;
        }
        m_process.waitForReadyRead(100);
        said += m_process.readAllStandardOutput();
        // Output is accumulated, because "up\n" may arrive split across reads.
        if (said.contains("up\n"))
            return true;
    }
    // Reached when the script ended or was killed; its stderr holds the reason, and QProcess's
    // error string covers a script that said nothing.
    m_process.waitForFinished(60000);
    m_error = QString::fromLocal8Bit(m_process.readAllStandardError());
    if (m_error.isEmpty())
        m_error = QStringLiteral("with-window-manager: ") + m_process.errorString();
    return false;
}

void WindowManager::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // The script stops openbox when its input ends, and waits for it.
    m_process.closeWriteChannel();
    // Two minutes for the script to stop openbox, then a kill.
    if (!m_process.waitForFinished(120000)) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

QProcessEnvironment programEnvironment(const ScratchDir &dir)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", dir.path());
    env.insert("XDG_CONFIG_HOME", dir.file("config"));
    env.insert("XDG_DATA_HOME", dir.file("data"));
    // Forces Qt's X11 backend, matching the X server the tests drive.
    env.insert("QT_QPA_PLATFORM", "xcb");
    return env;
}

bool typeInWindow(const QString &window, const QStringList &typing, bool activate)
{
    const QString focus =
        activate ? QStringLiteral("windowactivate") : QStringLiteral("windowfocus");
    // The typing runs only if focusing succeeded; --sync makes xdotool wait until the window has
    // the focus.
    return runProgram(QStringLiteral("xdotool"), {focus, QStringLiteral("--sync"), window})
                   .exitCode == 0 &&
           runProgram(QStringLiteral("xdotool"), typing).exitCode == 0;
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

namespace {
const QString MixedPieces[] = {
    QStringLiteral("\u6587\u4EF6\u540D"),       // CJK
    QStringLiteral("e\u0301a\u0308"),           // combining marks
    QStringLiteral("\u05E9\u05DC\u05D5\u05DD"), // Hebrew
    QStringLiteral("\U0001F600"),               // emoji
    QStringLiteral(" & "),
    QStringLiteral("<b>BOLD</b> & <i>it"),
    QStringLiteral("\nx_1 "),
};
} // namespace

QString mixedText(int length)
{
    QString text;
    // Repeats the pieces until length UTF-16 units are reached, then cuts. Example: length 5 takes
    // the three CJK units and two of the four combining-mark units.
    for (int i = 0; text.size() < length; ++i)
        text += MixedPieces[i % std::size(MixedPieces)];
    text.truncate(length);
    // Not half an emoji.
    if (!text.isEmpty() && text.back().isHighSurrogate())
        text.back() = QLatin1Char('x');
    return text;
}

QString mixedFileName(int bytes, const QString &suffix)
{
    QString name;
    // Budget in UTF-8 bytes without the suffix. Example: 255 with ".mat" leaves 251. If the budget
    // is negative, only the suffix is returned.
    const int room = bytes - int(suffix.toUtf8().size());
    for (int i = 0;; ++i) {
        QString piece = MixedPieces[i % std::size(MixedPieces)];
        // Pieces contain a newline and the '/' of "</b>", neither of which a file name may hold
        // here.
        piece.replace(QLatin1Char('\n'), QLatin1Char(' '))
            .replace(QLatin1Char('/'), QLatin1Char('_'));
        // Only whole pieces are added; the remaining bytes are padded with one-byte 'z's.
        if ((name + piece).toUtf8().size() > room) {
            // Filled to the last byte with plain letters.
            while ((name + QLatin1Char('z')).toUtf8().size() <= room)
                name += QLatin1Char('z');
            return name + suffix;
        }
        name += piece;
    }
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    // WriteOnly truncates an existing file; a short write counts as failure.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

ScopedEnv::~ScopedEnv()
{
    // Restoring in reverse order means a variable set twice ends with the value it had before the
    // first set.
    for (auto it = m_saved.crbegin(); it != m_saved.crend(); ++it) {
        if (it->wasSet)
            qputenv(it->name.constData(), it->value);
        else
            qunsetenv(it->name.constData());
    }
}

void ScopedEnv::remember(const char *name)
{
    // wasSet tells an unset variable apart from one set to an empty value.
    m_saved.append({QByteArray(name), qgetenv(name), qEnvironmentVariableIsSet(name)});
}

void ScopedEnv::set(const char *name, const QString &value)
{
    remember(name);
    qputenv(name, value.toLocal8Bit());
}

void ScopedEnv::unset(const char *name)
{
    remember(name);
    qunsetenv(name);
}

} // namespace orlix::test
