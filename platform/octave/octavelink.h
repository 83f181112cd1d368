#pragma once
// OctaveLink: GNU Octave ("octave-cli") run as our own child process and
// driven through two FIFOs in a private folder under the temporary folder.
// Commands travel as data in length-prefixed frames and run through
// evalc/evalin in a small serving function; matrices pass through a private
// file there. Octave works in a new folder of its own in the user's data
// folder ($XDG_DATA_HOME/orlix/octave/<time>-<counter>, 0700), where what a
// command saves under a relative name stays. The child has its own
// process group and dies with us (PR_SET_PDEATHSIG); no child outlives the
// link. Every call, and the start, serves the event queue on the calling
// (GUI) thread through the pump its caller installed (platform/base/
// eventpump.h), and fails without one; the end waits for nothing.

#include <QByteArray>
#include <QEventLoop>
#include <QObject>
#include <QString>
#include <QTimer>

#include <span>

class QProcess;
class QSocketNotifier;

namespace orlix::octave {

// An Octave variable name we accept: [A-Za-z][A-Za-z0-9_]{0,62}, no keyword.
bool isValidMatrixName(const QString &name);
// "base" or "global" (the exporters' "workspace" means "global"); empty when
// the name is none of these.
QString canonicalWorkspace(const QString &workspace);

class OctaveLink : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        QString program = QStringLiteral("octave-cli");
        // The first answer may take long on a loaded machine.
        int startTimeoutMs = 120000;
        // After an interrupt, the time a command gets to give up.
        int interruptTimeoutMs = 5000;
        // The time Octave gets to exit before it is terminated and killed.
        int quitTimeoutMs = 5000;
        // Waiting longer than this raises busyChanged(true).
        int busyDelayMs = 500;
    };

    explicit OctaveLink(QObject *parent = nullptr);
    explicit OctaveLink(Options options, QObject *parent = nullptr);
    ~OctaveLink() override; // quits

    // Starts the child and waits for its first answer; false with a message
    // when octave-cli is missing, crashes or stays silent.
    bool start(QString *error);
    bool isRunning() const;
    qint64 processId() const;
    // The folder Octave works in (empty until a start): what a command saves
    // under a relative name. It stays when Octave ends unless it is empty.
    QString workFolder() const { return m_workDir; }
    // True while a call waits for Octave.
    bool isBusy() const { return m_busy; }

    // Runs a command (UTF-8) in the base workspace; output is what it
    // printed. An Octave error fails the call with Octave's message.
    bool execute(const QByteArray &command, QByteArray *output, QString *error);
    // Assigns a rows × cols matrix of doubles in column-major order to name in
    // workspace ("base", "global" or "workspace"). Name and workspace are
    // checked before anything reaches Octave.
    bool putFullMatrix(const QString &name, const QString &workspace, qsizetype rows,
                       qsizetype cols, std::span<const double> values, QString *error);

    // Asks the command in flight to stop (SIGINT to the child's group); the
    // call then fails with "interrupted", unless the command finished first.
    // A command that does not give up within the interrupt time ends the child.
    void interrupt();
    // Ends the serving loop and Octave without waiting: after the quit time
    // the child's group is terminated, then killed, and the child reaped.
    void quit();

    bool visible() const { return m_visible; }
    void setVisible(bool visible) { m_visible = visible; }

signals:
    // Raised when a call has waited longer than the busy delay, and lowered
    // when that call ends.
    void busyChanged(bool busy);
    // The child ended other than through quit() (by itself, or ended after an
    // interrupt it ignored).
    void ended();

private:
    enum class Outcome { Answer, EndOfFile, Ended, Timeout };
    static constexpr quint32 kAcknowledged = 2;
    struct Answer
    {
        quint32 status = 0;
        QByteArray output;
    };

    bool call(const QByteArray &command, Answer *answer, QString *error);
    // acknowledged: whether Octave read the command before the outcome.
    Outcome transact(const QByteArray &command, Answer *answer, int timeoutMs,
                     bool *acknowledged = nullptr);
    bool startServing(int timeoutMs, QString *error);
    bool restartServing(QString *error);
    void absorbInterrupt();
    bool openPipes(QString *error);
    void drainRequests();
    void readAnswerBytes();
    // Hands the child to a reaper: killed at once, or given graceMs to exit.
    void endChild(bool byQuit, int graceMs = 0);
    QEventLoop::ProcessEventsFlags waitFlags() const;
    void killGroup(int signal);
    void cleanupFolder();
    QString stderrTail() const;

    Options m_options;
    QProcess *m_process = nullptr;
    qint64 m_pid = 0;
    QString m_dir;
    QString m_workDir;
    int m_requestFd = -1;
    int m_answerFd = -1;
    QSocketNotifier *m_answerNotifier = nullptr;
    QByteArray m_answerBuffer;
    bool m_answerEof = false;
    QByteArray m_stderr;
    bool m_busy = false;
    bool m_inCall = false;
    quint64 m_callSerial = 0;
    bool m_interruptSent = false;
    bool m_restarting = false;
    bool m_interruptExpired = false;
    bool m_visible = false;
};

} // namespace orlix::octave
