/*
 * Starts local cloud-storage emulators (s3rver and azurite-blob) and a scripted Python service as
 * child processes for tests, and stops them when the object is destroyed. startS3 and startAzure
 * pick a free loopback port, create a data directory under m_dir and launch through start(). On
 * success each exports its endpoint in an environment variable, which the destructor unsets.
 * start() waits until the emulator's own output names its port and a TCP connect succeeds.
 * startFake lets the service choose its port, reads it from a side file, and fakeLog reads the
 * service's log; every child gets SIGKILL if the test process dies.
 */
#include "cloudemulators.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <arpa/inet.h>
#include <csignal>
#include <sys/prctl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Install directory of the emulators; relative program names resolve to node_modules/.bin under
// it.
const QString kEmulators = QStringLiteral(ORLIX_CLOUD_EMULATORS_DIR);

bool portAnswers(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

} // namespace

CloudEmulators::CloudEmulators() = default;

// stop() returns at once for a process never started. Unsetting the variables keeps later code in
// this process from reaching an emulator that is gone.
CloudEmulators::~CloudEmulators()
{
    stop(m_s3);
    stop(m_azure);
    stop(m_fake);
    qunsetenv("ORLIX_S3_ENDPOINT");
    qunsetenv("ORLIX_AZURE_BLOB_ENDPOINT");
}

// Binding port 0 lets the kernel pick an unused port, which getsockname reads back. The socket
// closes before returning, so the port is only known free at this moment. Returns 0 if bind or
// getsockname fails.
int CloudEmulators::freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

// Returns an empty string on success, otherwise a message for the test to report. An absolute
// program path is used as given.
QString CloudEmulators::start(QProcess &process, const QString &program, const QStringList &args,
                              int port)
{
    const QString path = program.startsWith(QLatin1Char('/'))
                             ? program
                             : kEmulators + QStringLiteral("/node_modules/.bin/") + program;
    if (!QFileInfo(path).isExecutable())
        return QStringLiteral("%1 is not installed (scripts/deps installs it into %2)").arg(program, kEmulators);
    // Merged channels let the listening message be found whether the emulator prints it on stdout
    // or stderr.
    process.setProcessChannelMode(QProcess::MergedChannels);
    // The emulator ends with the test, also when the test aborts.
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    process.start(path, args);
    if (!process.waitForStarted(10000))
        return QStringLiteral("%1 did not start: %2").arg(program, process.errorString());
    // Ready when the emulator itself says it listens on its port: the port was
    // free when it was chosen, but a service of a test running beside this one
    // may have taken it since, and would then answer in the emulator's place
    // (which ends at once, its bind refused).
    const QByteArray listening = ":" + QByteArray::number(port);
    QByteArray said;
    // Node starts slowly on a busy machine.
    QDeadlineTimer deadline(120000);
    while (!deadline.hasExpired()) {
        process.waitForReadyRead(100);
        said += process.readAll();
        // The buffer accumulates across reads, so a message split between two reads still matches.
        // Lowercasing accepts both "Listening" and "listening".
        const bool saysSo = said.toLower().contains("listen") && said.contains(listening);
        // The state is checked after reading, so the output of a process that has just exited is
        // included in the error.
        if (process.state() == QProcess::NotRunning)
            return QStringLiteral("%1 ended at start: %2").arg(program, QString::fromUtf8(said));
        // Both are required: the message shows our emulator owns the port, and the connect shows
        // it already accepts connections.
        if (saysSo && portAnswers(port))
            return {};
    }
    return QStringLiteral("%1 did not answer on port %2").arg(program).arg(port);
}

void CloudEmulators::stop(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    // SIGTERM first, with a 10 s grace period, then SIGKILL.
    process.terminate();
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(60000);
    }
}

QString CloudEmulators::startS3()
{
    // The port is chosen before launch; start() then checks that the emulator itself reports it,
    // so a clash becomes an error rather than a wrong endpoint.
    m_s3Port = freePort();
    const QString dir = m_dir.filePath(QStringLiteral("s3"));
    QDir().mkpath(dir);
    const QString error = start(m_s3, QStringLiteral("s3rver"),
                                {QStringLiteral("-d"), dir, QStringLiteral("-a"), QStringLiteral("127.0.0.1"),
                                 QStringLiteral("-p"), QString::number(m_s3Port), QStringLiteral("-s"),
                                 QStringLiteral("--no-vhost-buckets")},
                                m_s3Port);
    if (error.isEmpty())
        qputenv("ORLIX_S3_ENDPOINT", s3Url().toUtf8());
    return error;
}

QString CloudEmulators::startAzure()
{
    m_azurePort = freePort();
    const QString dir = m_dir.filePath(QStringLiteral("azure"));
    QDir().mkpath(dir);
    const QString error = start(m_azure, QStringLiteral("azurite-blob"),
                                {QStringLiteral("--blobHost"), QStringLiteral("127.0.0.1"),
                                 QStringLiteral("--blobPort"), QString::number(m_azurePort),
                                 QStringLiteral("--location"), dir, QStringLiteral("--silent"),
                                 QStringLiteral("--skipApiVersionCheck"), QStringLiteral("--disableTelemetry")},
                                m_azurePort);
    if (error.isEmpty())
        qputenv("ORLIX_AZURE_BLOB_ENDPOINT", azureUrl().toUtf8());
    return error;
}

QString CloudEmulators::s3Url() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_s3Port);
}

QString CloudEmulators::azureUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1/%2").arg(m_azurePort).arg(QLatin1String(kAzureAccount));
}

QString CloudEmulators::startFake(const QByteArray &rulesJson, const QString &upstream, QString &error)
{
    QFile rules(m_dir.filePath(QStringLiteral("rules.json")));
    // A short write counts as failure. Every failure path returns an empty URL with error set.
    if (!rules.open(QIODevice::WriteOnly) || rules.write(rulesJson) != rulesJson.size()) {
        error = QStringLiteral("cannot write the rules");
        return {};
    }
    rules.close();
    // The service binds a port of its own choosing and names it: a port found
    // free here could be taken by a test running beside this one before the
    // service binds it, and that test's service would then answer ours.
    const QString log = m_dir.filePath(QStringLiteral("fake.log"));
    // "0" asks the service to bind a port of its own. The arguments are script, port, rules path,
    // log path and, if given, upstream.
    QStringList args = {QStringLiteral(ORLIX_CLOUD_FAKE_SERVICE), QStringLiteral("0"), rules.fileName(),
                        log};
    if (!upstream.isEmpty())
        args.append(upstream);
    // Removing the old port file ensures the loop below reads only this service's port.
    QFile::remove(log + QStringLiteral(".port")); // a service started before named its own
    m_fake.setProcessChannelMode(QProcess::MergedChannels);
    m_fake.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    m_fake.start(QStringLiteral("/usr/bin/python3"), args);
    int port = 0;
    QFile portFile(log + QStringLiteral(".port"));
    QDeadlineTimer deadline(120000);
    // Polls every 20 ms until the port file opens, the process exits, or 120 s pass.
    while (!deadline.hasExpired() && m_fake.state() != QProcess::NotRunning) {
        if (portFile.open(QIODevice::ReadOnly)) {
            // Empty or non-numeric content gives 0, which is handled as a failure below.
            port = portFile.readAll().trimmed().toInt();
            portFile.close();
            break;
        }
        QThread::msleep(20);
    }
    if (port <= 0) {
        error = QStringLiteral("the scripted service did not start: ") +
                QString::fromUtf8(m_fake.readAll());
        return {};
    }
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

// Returns the service's log lines, or an empty list if there is no log.
QStringList CloudEmulators::fakeLog() const
{
    QFile log(m_dir.filePath(QStringLiteral("fake.log")));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}
