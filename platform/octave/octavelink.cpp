#include "platform/octave/octavelink.h"

#include "platform/base/wholefile.h"
#include "platform/octave/octavescripts_p.h"

#include "platform/base/childprocess.h"
#include "platform/base/eventpump.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QtEndian>

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace orlix::octave {

namespace {

constexpr qsizetype kStderrTail = 4096;
constexpr quint32 kMaxAnswer = 256u * 1024u * 1024u;
constexpr char kDirVariable[] = "ORLIX_LINK_DIR";
// The link's functions in its private folder, by file name.
const std::pair<const char *, const char *> kFunctions[] = {
    {"orlix_link_serve.m", detail::serveFunction},
    {"orlix_link_read.m", detail::readFunction},
    {"orlix_link_global.m", detail::globalFunction},
    {"orlix_link_absorb.m", detail::absorbFunction},
};
// How long a late interrupt is waited for; matches orlix_link_absorb.
constexpr int kAbsorbMs = 2000;

// Octave's reserved words (iskeyword of Octave 7).
constexpr std::array<const char *, 42> kKeywords = {"__FILE__",
                                                    "__LINE__",
                                                    "break",
                                                    "case",
                                                    "catch",
                                                    "classdef",
                                                    "continue",
                                                    "do",
                                                    "else",
                                                    "elseif",
                                                    "end",
                                                    "end_try_catch",
                                                    "end_unwind_protect",
                                                    "endarguments",
                                                    "endclassdef",
                                                    "endenumeration",
                                                    "endevents",
                                                    "endfor",
                                                    "endfunction",
                                                    "endif",
                                                    "endmethods",
                                                    "endparfor",
                                                    "endproperties",
                                                    "endspmd",
                                                    "endswitch",
                                                    "endwhile",
                                                    "for",
                                                    "function",
                                                    "global",
                                                    "if",
                                                    "otherwise",
                                                    "parfor",
                                                    "persistent",
                                                    "return",
                                                    "spmd",
                                                    "switch",
                                                    "try",
                                                    "until",
                                                    "unwind_protect",
                                                    "unwind_protect_cleanup",
                                                    "while",
                                                    "arguments"};

QByteArray frame(const QByteArray &payload)
{
    QByteArray out(4, '\0');
    qToLittleEndian<quint32>(quint32(payload.size()), out.data());
    return out + payload;
}

bool writeFileOwnerOnly(const QString &path, const QByteArray &bytes)
{
    return orlix::writeWholeFile(QFile::encodeName(path).toStdString(), bytes.constData(),
                                 std::size_t(bytes.size()), 0600) == 0;
}

// Removes what the link put in its private folder, and the folder; the
// folder Octave worked in goes only when nothing was saved there.
void removeLinkFiles(const QString &folder, const QString &workFolder)
{
    if (!folder.isEmpty()) {
        QDir dir(folder);
        for (const auto &[name, text] : kFunctions)
            dir.remove(QLatin1String(name));
        for (const char *name : {"request", "answer", "matrix"})
            dir.remove(QLatin1String(name));
        dir.rmdir(folder);
    }
    if (!workFolder.isEmpty())
        QDir().rmdir(workFolder);
}

constexpr int kMaxWorkNameTries = 10000;

// A new folder for Octave to work in, in the user's data folder, named by the
// time and a counter. It is made here, 0700: a name that is taken, by a
// folder or anything planted there, is passed over, never used or followed.
QString makeWorkFolder(QString *error)
{
    const QString parent = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                           QStringLiteral("/orlix/octave");
    if (!QDir().mkpath(parent)) {
        *error = OctaveLink::tr("The folder \"%1\" could not be made.").arg(parent);
        return {};
    }
    const QString stem = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (int counter = 1; counter <= kMaxWorkNameTries; ++counter) {
        const QString folder =
            parent + QLatin1Char('/') + stem + QLatin1Char('-') + QString::number(counter);
        const QByteArray native = QFile::encodeName(folder);
        if (::mkdir(native.constData(), 0700) != 0) {
            if (errno == EEXIST)
                continue;
            *error = OctaveLink::tr("The folder \"%1\" could not be made: %2")
                         .arg(folder, QString::fromLocal8Bit(strerror(errno)));
            return {};
        }
        // The mode whatever the umask: only the user reads what Octave saves.
        const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const bool owned = fd >= 0 && ::fchmod(fd, 0700) == 0;
        if (fd >= 0)
            ::close(fd);
        if (!owned) {
            ::rmdir(native.constData());
            *error = OctaveLink::tr("The folder \"%1\" could not be made.").arg(folder);
            return {};
        }
        return folder;
    }
    *error = OctaveLink::tr("No free folder name for Octave in \"%1\".").arg(parent);
    return {};
}

// Sees an ending Octave out without waiting for it. Given time to exit, its
// group is terminated when it overstays and killed a little later; once it
// has ended, whatever it left running in its group goes, and the link's files
// leave the folder. Owned by the application object: one still waiting at the
// program's end kills the group and removes the files there.
class Reaper : public QObject
{
public:
    Reaper(QProcess *process, qint64 group, QString folder, QString workFolder, int graceMs)
        : QObject(QCoreApplication::instance()), m_group(group), m_folder(std::move(folder)),
          m_workFolder(std::move(workFolder))
    {
        process->setParent(this);
        connect(process, &QProcess::finished, this, &Reaper::finish);
        connect(process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
            if (e == QProcess::FailedToStart)
                finish();
        });
        if (process->state() == QProcess::NotRunning) {
            QTimer::singleShot(0, this, &Reaper::finish);
        } else if (graceMs > 0) {
            QTimer::singleShot(graceMs, this, [this] {
                signalGroup(SIGTERM);
                QTimer::singleShot(kTermMs, this, [this] { signalGroup(SIGKILL); });
            });
        }
    }
    ~Reaper() override
    {
        signalGroup(SIGKILL);
        removeLinkFiles(m_folder, m_workFolder);
    }

private:
    static constexpr int kTermMs = 2000;
    void finish()
    {
        if (std::exchange(m_finished, true))
            return;
        deleteLater();
    }
    void signalGroup(int signal) const
    {
        if (m_group > 0)
            ::kill(-pid_t(m_group), signal);
    }
    const qint64 m_group;
    const QString m_folder;
    const QString m_workFolder;
    bool m_finished = false;
};

} // namespace

bool isValidMatrixName(const QString &name)
{
    static const QRegularExpression re(QStringLiteral("\\A[A-Za-z][A-Za-z0-9_]{0,62}\\z"));
    if (!re.match(name).hasMatch())
        return false;
    const QByteArray latin = name.toLatin1();
    for (const char *k : kKeywords)
        if (latin == k)
            return false;
    return true;
}

QString canonicalWorkspace(const QString &workspace)
{
    if (workspace == QLatin1String("base"))
        return workspace;
    if (workspace == QLatin1String("global") || workspace == QLatin1String("workspace"))
        return QStringLiteral("global");
    return {};
}

OctaveLink::OctaveLink(QObject *parent) : OctaveLink(Options{}, parent) {}

OctaveLink::OctaveLink(Options options, QObject *parent)
    : QObject(parent), m_options(std::move(options))
{
}

OctaveLink::~OctaveLink()
{
    quit();
}

bool OctaveLink::isRunning() const
{
    return m_process && m_process->state() == QProcess::Running;
}

qint64 OctaveLink::processId() const
{
    return m_pid;
}

QString OctaveLink::stderrTail() const
{
    return QString::fromUtf8(m_stderr).trimmed();
}

bool OctaveLink::start(QString *error)
{
    if (m_process) {
        *error = tr("Octave is already running.");
        return false;
    }
    if (!canPumpEvents()) {
        *error = tr("Octave is waited for only through a window's wait.");
        return false;
    }
    QByteArray templ = QFile::encodeName(QDir::tempPath() + QStringLiteral("/orlix-octave-XXXXXX"));
    if (!::mkdtemp(templ.data())) { // 0700
        *error = tr("No private folder for Octave could be made: %1")
                     .arg(QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    m_dir = QFile::decodeName(templ);
    m_workDir = makeWorkFolder(error);
    if (m_workDir.isEmpty()) {
        cleanupFolder();
        return false;
    }
    const QDir dir(m_dir);
    bool written = true;
    for (const auto &[name, text] : kFunctions)
        written = written && writeFileOwnerOnly(dir.filePath(QLatin1String(name)), text);
    if (!written ||
        ::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("request"))).constData(), 0600) ||
        ::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("answer"))).constData(), 0600)) {
        *error = tr("The private folder for Octave could not be prepared.");
        cleanupFolder();
        return false;
    }
    // Holding the request FIFO open for reading too keeps a frame written
    // before Octave opens it, and lets us drain one a broken loop left behind.
    m_requestFd = ::open(QFile::encodeName(dir.filePath(QStringLiteral("request"))).constData(),
                         O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (m_requestFd < 0 || !openPipes(error)) {
        if (error->isEmpty())
            *error = tr("The private folder for Octave could not be prepared.");
        cleanupFolder();
        return false;
    }

    const QString program = findSystemProgram(m_options.program);
    if (program.isEmpty()) {
        *error = tr("octave-cli could not be started: %1 was not found.").arg(m_options.program);
        cleanupFolder();
        return false;
    }
    m_process = new QProcess(this);
    m_process->setProgram(program);
    // Only the link's own code runs: Octave looks for functions in its
    // working folder before its own, so it starts in a new folder of its own,
    // not in ours (which may be any folder the user started the program from);
    // --norc skips the start files (the site's, the user's and the working
    // folder's .octaverc), and Octave's own settings from the environment
    // (OCTAVE_PATH adds folders, and their PKG_ADD files run, at the start)
    // are left out, so that Octave starts with its built-in path.
    m_process->setWorkingDirectory(m_workDir);
    m_process->setArguments({QStringLiteral("--quiet"), QStringLiteral("--norc"),
                             QStringLiteral("--no-history"), QStringLiteral("--no-line-editing"),
                             QStringLiteral("-i")});
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString &name : env.keys())
        if (name.startsWith(QLatin1String("OCTAVE_")))
            env.remove(name);
    env.insert(QString::fromLatin1(kDirVariable), m_dir);
    m_process->setProcessEnvironment(env);
    m_process->setStandardOutputFile(QProcess::nullDevice());
    const pid_t parent = ::getpid();
    m_process->setChildProcessModifier([parent] {
        // Our own group, so that an interrupt or a kill reaches everything
        // Octave started, and death with us.
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
    });
    connect(m_process, &QProcess::readyReadStandardError, this, [this] {
        m_stderr += m_process->readAllStandardError();
        if (m_stderr.size() > kStderrTail)
            m_stderr = m_stderr.right(kStderrTail);
    });
    m_process->start(QIODevice::ReadWrite);
    // Whether the program could be run is heard with its first answer.
    m_pid = m_process->processId();
    if (!startServing(m_options.startTimeoutMs, error)) {
        endChild(true);
        return false;
    }
    return true;
}

bool OctaveLink::openPipes(QString *error)
{
    delete m_answerNotifier;
    m_answerNotifier = nullptr;
    if (m_answerFd >= 0)
        ::close(m_answerFd);
    // A fresh reader waits for the next writer rather than reading the last
    // one's end-of-file.
    m_answerFd =
        ::open(QFile::encodeName(QDir(m_dir).filePath(QStringLiteral("answer"))).constData(),
               O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (m_answerFd < 0) {
        *error = tr("The answer channel to Octave could not be opened.");
        return false;
    }
    m_answerBuffer.clear();
    m_answerEof = false;
    m_answerNotifier = new QSocketNotifier(m_answerFd, QSocketNotifier::Read, this);
    connect(m_answerNotifier, &QSocketNotifier::activated, this, &OctaveLink::readAnswerBytes);
    return true;
}

void OctaveLink::readAnswerBytes()
{
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(m_answerFd, buf, sizeof buf);
        if (n > 0) {
            m_answerBuffer.append(buf, n);
            continue;
        }
        if (n == 0) {
            m_answerEof = true;
            m_answerNotifier->setEnabled(false);
        } else if (errno == EINTR) {
            continue;
        }
        return;
    }
}

void OctaveLink::drainRequests()
{
    char buf[65536];
    while (::read(m_requestFd, buf, sizeof buf) > 0) {
    }
}

bool OctaveLink::startServing(int timeoutMs, QString *error)
{
    if (!openPipes(error))
        return false;
    m_process->write(detail::startLine);
    Answer answer;
    const Outcome o = transact({}, &answer, timeoutMs);
    if (o == Outcome::Answer && answer.status == 0)
        return true;
    const QString tail = stderrTail();
    if (m_process->error() == QProcess::FailedToStart) {
        *error = tr("octave-cli could not be started: %1").arg(m_process->errorString());
        return false;
    }
    *error = o == Outcome::Timeout ? tr("Octave did not answer in time.")
                                   : tr("Octave ended before it answered.");
    if (!tail.isEmpty())
        *error += QLatin1Char('\n') + tail;
    return false;
}

OctaveLink::Outcome OctaveLink::transact(const QByteArray &command, Answer *answer, int timeoutMs,
                                         bool *acknowledged)
{
    bool acked = false;
    if (!acknowledged)
        acknowledged = &acked;
    *acknowledged = false;
    m_answerBuffer.clear();
    QByteArray pending = frame(command);
    auto writeSome = [&] {
        while (!pending.isEmpty()) {
            const ssize_t n = ::write(m_requestFd, pending.constData(), size_t(pending.size()));
            if (n > 0)
                pending.remove(0, n);
            else if (n < 0 && errno == EINTR)
                continue;
            else
                return;
        }
    };
    writeSome();
    QSocketNotifier writable(m_requestFd, QSocketNotifier::Write);
    writable.setEnabled(!pending.isEmpty());
    connect(&writable, &QSocketNotifier::activated, this, [&] {
        writeSome();
        writable.setEnabled(!pending.isEmpty());
    });

    QElapsedTimer clock;
    clock.start();
    QTimer wake;
    wake.setSingleShot(true);
    for (;;) {
        if (m_answerBuffer.size() >= 8) {
            const quint32 status = qFromLittleEndian<quint32>(m_answerBuffer.constData());
            const quint32 length = qFromLittleEndian<quint32>(m_answerBuffer.constData() + 4);
            if (length > kMaxAnswer)
                return Outcome::EndOfFile; // not our loop's answer; start it again
            if (status == kAcknowledged && length == 0) {
                *acknowledged = true;
                m_answerBuffer.remove(0, 8);
                continue;
            }
            if (quint64(m_answerBuffer.size()) >= 8u + length) {
                answer->status = status;
                answer->output = m_answerBuffer.mid(8, length);
                m_answerBuffer.remove(0, 8 + length);
                return Outcome::Answer;
            }
        }
        if (m_answerEof)
            return Outcome::EndOfFile;
        if (m_process->state() == QProcess::NotRunning)
            return Outcome::Ended;
        if (m_interruptExpired)
            return Outcome::Timeout;
        if (timeoutMs >= 0 && clock.elapsed() >= timeoutMs)
            return Outcome::Timeout;
        if (timeoutMs >= 0)
            wake.start(int(qMax<qint64>(1, timeoutMs - clock.elapsed())));
        // The call and the start made sure of a pump.
        if (!pumpEvents(waitFlags()))
            return Outcome::Timeout;
    }
}

QEventLoop::ProcessEventsFlags OctaveLink::waitFlags() const
{
    // Until the busy box is up, the user's input waits.
    QEventLoop::ProcessEventsFlags flags = QEventLoop::WaitForMoreEvents;
    if (!m_busy)
        flags |= QEventLoop::ExcludeUserInputEvents;
    return flags;
}

bool OctaveLink::call(const QByteArray &command, Answer *answer, QString *error)
{
    if (m_inCall) {
        *error = tr("Octave is busy with another command.");
        return false;
    }
    if (!isRunning()) {
        *error = tr("Octave has ended");
        return false;
    }
    if (!canPumpEvents()) {
        *error = tr("Octave is waited for only through a window's wait.");
        return false;
    }
    m_inCall = true;
    ++m_callSerial;
    m_interruptSent = false;
    m_interruptExpired = false;
    QTimer busyTimer;
    busyTimer.setSingleShot(true);
    connect(&busyTimer, &QTimer::timeout, this, [this] {
        m_busy = true;
        emit busyChanged(true);
    });
    busyTimer.start(m_options.busyDelayMs);

    bool ok = false;
    for (int attempt = 0;; ++attempt) {
        bool acknowledged = false;
        const Outcome outcome = transact(command, answer, -1, &acknowledged);
        if (outcome == Outcome::Answer) {
            ok = true;
            if (m_interruptSent)
                absorbInterrupt();
            break;
        }
        if (outcome == Outcome::Timeout) {
            *error = tr("interrupted; Octave did not stop and was ended");
            endChild(false);
            break;
        }
        if (outcome == Outcome::EndOfFile && acknowledged && !m_interruptSent) {
            // The loop ended in the command: Octave exits, or the command
            // closed our files.
            QElapsedTimer t;
            t.start();
            QTimer tick;
            tick.start(50);
            while (isRunning() && t.elapsed() < m_options.quitTimeoutMs)
                pumpEvents(waitFlags());
        }
        if (!isRunning()) {
            *error = tr("Octave has ended");
            endChild(false);
            break;
        }
        // The loop broke and Octave waits at its prompt: start the loop again.
        QString restartError;
        if (!restartServing(&restartError)) {
            *error = tr("Octave stopped answering.") + QLatin1Char('\n') + restartError;
            endChild(false);
            break;
        }
        if (m_interruptSent) {
            *error = tr("interrupted");
            break;
        }
        // An interrupt meant for the command before broke the loop before
        // this command was read: send it again.
        if (!acknowledged && attempt == 0)
            continue;
        *error = tr("The command closed Octave's link.");
        break;
    }
    busyTimer.stop();
    m_inCall = false;
    if (m_busy) {
        m_busy = false;
        emit busyChanged(false);
    }
    return ok;
}

bool OctaveLink::execute(const QByteArray &command, QByteArray *output, QString *error)
{
    Answer answer;
    if (!call(command, &answer, error))
        return false;
    if (answer.status != 0) {
        *error = QString::fromUtf8(answer.output);
        return false;
    }
    *output = answer.output;
    return true;
}

bool OctaveLink::putFullMatrix(const QString &name, const QString &workspace, qsizetype rows,
                               qsizetype cols, std::span<const double> values, QString *error)
{
    if (!isValidMatrixName(name)) {
        *error = tr("\"%1\" is not a valid matrix name.").arg(name);
        return false;
    }
    const QString ws = canonicalWorkspace(workspace);
    if (ws.isEmpty()) {
        *error = tr("\"%1\" is not a workspace; use \"base\" or \"global\".").arg(workspace);
        return false;
    }
    if (rows < 0 || cols < 0 || (cols != 0 && rows > qsizetype(values.size()) / cols) ||
        rows * cols != qsizetype(values.size())) {
        *error = tr("The matrix's size does not match its values.");
        return false;
    }
    if (!isRunning()) {
        *error = tr("Octave has ended");
        return false;
    }
    if (m_inCall) {
        *error = tr("Octave is busy with another command.");
        return false;
    }
    QByteArray bytes(qsizetype(values.size() * sizeof(double)), Qt::Uninitialized);
    for (std::size_t i = 0; i < values.size(); ++i)
        qToLittleEndian<double>(values[i], bytes.data() + i * sizeof(double));
    const QString file = QDir(m_dir).filePath(QStringLiteral("matrix"));
    if (!writeFileOwnerOnly(file, bytes)) {
        QFile::remove(file);
        *error = tr("The matrix could not be written for Octave.");
        return false;
    }
    const QByteArray command = ws == QLatin1String("global")
                                   ? QStringLiteral("orlix_link_global (\"%1\", %2, %3);")
                                         .arg(name)
                                         .arg(rows)
                                         .arg(cols)
                                         .toLatin1()
                                   : QStringLiteral("%1 = orlix_link_read (%2, %3);")
                                         .arg(name)
                                         .arg(rows)
                                         .arg(cols)
                                         .toLatin1();
    QByteArray output;
    const bool ok = execute(command, &output, error);
    QFile::remove(file);
    return ok;
}

bool OctaveLink::restartServing(QString *error)
{
    ++m_callSerial; // an interrupt's time limit was for the command
    m_interruptExpired = false;
    drainRequests();
    m_restarting = true;
    const bool restarted = startServing(m_options.startTimeoutMs, error);
    m_restarting = false;
    return restarted;
}

void OctaveLink::absorbInterrupt()
{
    // The command finished before the interrupt stopped it. Octave takes
    // signals on a thread of its own, so the interrupt may still land, and it
    // must not land on the next command: a wait that only an interrupt cuts
    // short takes it, and the loop starts again. An interrupt Octave ignored
    // (as it does while system() runs) just lets the wait end.
    ++m_callSerial;
    m_interruptExpired = false;
    Answer answer;
    const Outcome o =
        transact("orlix_link_absorb ();", &answer, kAbsorbMs + m_options.interruptTimeoutMs);
    if (o == Outcome::Answer)
        return;
    QString error;
    if (o != Outcome::EndOfFile || !isRunning() || !restartServing(&error))
        endChild(false);
}

void OctaveLink::interrupt()
{
    if (!m_inCall || !isRunning())
        return;
    if (!m_interruptSent) {
        m_interruptSent = true;
        // While the loop starts again there is no command to stop: the call
        // then just reports the interrupt.
        if (m_restarting)
            return;
        killGroup(SIGINT);
        // input() and keyboard read stdin and ignore the interrupt.
        QTimer::singleShot(m_options.interruptTimeoutMs, this, [this, serial = m_callSerial] {
            if (m_inCall && serial == m_callSerial)
                m_interruptExpired = true;
        });
    }
}

void OctaveLink::killGroup(int signal)
{
    if (m_pid > 0)
        ::kill(-pid_t(m_pid), signal);
}

void OctaveLink::quit()
{
    if (!m_process)
        return;
    if (!isRunning()) {
        endChild(true);
        return;
    }
    // End of the request stream ends the loop; Octave then reads "exit", and
    // is seen out without a wait.
    if (m_requestFd >= 0) {
        ::close(m_requestFd);
        m_requestFd = -1;
    }
    m_process->write("exit\n");
    m_process->closeWriteChannel();
    endChild(true, m_options.quitTimeoutMs);
}

void OctaveLink::endChild(bool byQuit, int graceMs)
{
    if (m_process) {
        m_process->disconnect(this);
        if (graceMs <= 0)
            killGroup(SIGKILL);
        new Reaper(m_process, m_pid, m_dir, m_workDir, graceMs);
        m_process = nullptr;
        m_dir.clear();
        m_workDir.clear();
    }
    m_pid = 0;
    if (m_requestFd >= 0) {
        ::close(m_requestFd);
        m_requestFd = -1;
    }
    cleanupFolder();
    if (!byQuit)
        QTimer::singleShot(0, this, [this] { emit ended(); });
}

void OctaveLink::cleanupFolder()
{
    delete m_answerNotifier;
    m_answerNotifier = nullptr;
    if (m_answerFd >= 0) {
        ::close(m_answerFd);
        m_answerFd = -1;
    }
    if (m_requestFd >= 0 && !m_process) {
        ::close(m_requestFd);
        m_requestFd = -1;
    }
    removeLinkFiles(m_dir, m_workDir);
    m_dir.clear();
    m_workDir.clear();
}

} // namespace orlix::octave
