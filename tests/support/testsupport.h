#pragma once
// Small helpers shared by the test programs: committed fixtures, scratch
// folders, and running the independent tools that check what we write.

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <optional>
#include <ostream>

QT_BEGIN_NAMESPACE
// Failed comparisons show texts readably.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace orlix::test {

// Absolute path of a committed fixture under tests/data/.
QString dataPath(const QString &relative);

// A scratch folder removed when the object goes.
class ScratchDir
{
public:
    ScratchDir();
    QString path() const { return m_dir.path(); }
    QString file(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};

struct ProcessResult
{
    int exitCode = -1; // -1 when the program could not be started or crashed
    QByteArray out;
    QByteArray err;
};

// Runs a program to completion (no shell involved).
ProcessResult runProgram(const QString &program, const QStringList &args,
                         const QByteArray &stdinData = {}, int timeoutMs = 120000);

// Runs a Python script with Debian's interpreter, which has olefile, numpy and scipy.
ProcessResult runPython(const QString &script, const QStringList &args = {},
                        const QByteArray &stdinData = {});

// True when the program is found on PATH (or is an existing absolute path).
bool haveProgram(const QString &program);

// The environment for starting the program under X with the user's home and
// XDG config and data folders inside dir.
QProcessEnvironment programEnvironment(const ScratchDir &dir);

// openbox managing the windows of the X server of $DISPLAY while the object
// lives, started by tests/support/with-window-manager like every test's
// window manager: start() returns once openbox has announced itself, after
// one still ending on the display (the test case before's) is gone; the
// object's end stops openbox and waits until it is gone.
class WindowManager
{
public:
    WindowManager() = default;
    WindowManager(const WindowManager &) = delete;
    WindowManager &operator=(const WindowManager &) = delete;
    ~WindowManager() { stop(); }
    // False when openbox is not up within limit, with why in error():
    // openbox's own output and what the root window showed.
    bool start(std::chrono::seconds limit = std::chrono::seconds(90));
    // Stops openbox and waits until it has ended.
    void stop();
    QString error() const { return m_error; }

private:
    QProcess m_process;
    QString m_error;
};

// Gives an X window the focus (xdotool's windowfocus, or windowactivate where
// a window manager runs), then runs xdotool's typing commands ("key Return",
// "key alt+f sleep 0.5 key e") as a keyboard types (XTEST, to the focused
// window). Sent to the window itself instead, a key's release fails with
// BadWindow whenever the window closes on the press (a dialog's Return, Exit).
bool typeInWindow(const QString &window, const QStringList &typing, bool activate = false);

// Serves the calling thread's event queue until pred holds, for at most
// limit; false when the time is up. A pause spaces the checks of a condition
// that is costly to ask (a folder listed, another program run).
bool waitFor(const std::function<bool()> &pred,
             std::chrono::milliseconds limit = std::chrono::seconds(30),
             std::chrono::milliseconds pause = std::chrono::milliseconds(0));

// A whole file's bytes (empty when it cannot be read).
QByteArray readFile(const QString &path);
// Writes a whole file, creating missing folders; false on failure.
bool writeFile(const QString &path, const QByteArray &bytes);

// A text as files and users give them, of length UTF-16 units: wide CJK,
// combining marks, right-to-left, emoji, '&', markup and line breaks.
QString mixedText(int length);
// A file name of that mix without line breaks or slashes, at most bytes long
// in UTF-8 (255 is the longest a folder takes), ending in suffix.
QString mixedFileName(int bytes, const QString &suffix);

// A small tmpfs mounted for the length of a test, in a scratch folder or at
// a folder of the test's choosing (only root may mount: mounted() is false
// otherwise, with the reason in error()), whose free space is set to an exact
// amount by a filler file.
class SmallDisk
{
public:
    explicit SmallDisk(qint64 size = qint64(1) << 20);
    // Mounted at where (made when missing; left, empty, when the disk goes).
    SmallDisk(const QString &where, qint64 size);
    ~SmallDisk();
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;
    bool mounted() const { return m_mounted; }
    QString error() const { return m_error; }
    QString path() const { return m_where; }
    QString file(const QString &name) const { return m_where + QLatin1Char('/') + name; }
    // The bytes a new file may still take.
    qint64 freeBytes() const;
    // Leaves exactly bytes free, rounded down to whole pages of 4 KiB.
    bool leaveFree(qint64 bytes);
    // Gives the filler's space back; false when the filler is still there.
    bool release();
    // Every name on the disk (relative paths, sorted), the filler's left out.
    QStringList names() const;
    // Remounts the disk read-only; false (the reason in error()) when it cannot.
    bool makeReadOnly();

private:
    void mount(qint64 size);

    std::optional<ScratchDir> m_dir;
    QString m_where;
    bool m_mounted = false;
    QString m_error;
};

// The cases every writer of a whole file meets on a small disk: no space,
// 4 KiB, 64 KiB, half the new file (the disk fills in the middle of the
// write) and room enough. For each, save(path, &message) writes newBytes over
// a file holding oldBytes at path on the disk; the file must then hold
// exactly one of the two, success must be reported exactly when it holds the
// new bytes, a failure must say why, and nothing else may be left on the
// disk. check, when given, runs after each case (a window's state, say).
// Returns false (after ADD_FAILURE) when the disk cannot be prepared.
struct SaveOutcome
{
    qint64 freeBytes = 0;
    bool reported = false;
    QString message;
    bool holdsNew = false;
};
bool runSaveTable(SmallDisk &disk, const QString &name, const QByteArray &oldBytes,
                  const QByteArray &newBytes,
                  const std::function<bool(const QString &path, QString *message)> &save,
                  const std::function<void(const SaveOutcome &)> &check = {});

// Environment variables set for a test and put back as they were when the
// object goes (the user's XDG folders pointed at a scratch folder, say).
class ScopedEnv
{
public:
    ScopedEnv() = default;
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;
    ~ScopedEnv();
    void set(const char *name, const QString &value);
    void unset(const char *name);

private:
    void remember(const char *name);
    struct Saved
    {
        QByteArray name;
        QByteArray value;
        bool wasSet;
    };
    QList<Saved> m_saved;
};

} // namespace orlix::test
