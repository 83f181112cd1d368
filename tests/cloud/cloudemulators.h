#pragma once
// Starts the local S3 and Blob emulators (npm packages in tests/cloud/emulators)
// on free loopback ports for one test, points the clients at them and stops
// them again; the Blob emulator ignores SIGTERM and is killed after a wait.

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

class CloudEmulators
{
public:
    CloudEmulators();
    ~CloudEmulators();

    // Empty when both run; otherwise why not (the test skips with it).
    QString startS3();
    QString startAzure();

    static constexpr const char *kS3Access = "S3RVER";
    static constexpr const char *kS3Secret = "S3RVER";
    static constexpr const char *kAzureAccount = "devstoreaccount1";
    static constexpr const char *kAzureKey =
        "Eby8vdM02xNOcqFlqUwJPLlmEtlCDXJ1OUzFT50uSRZ6IFsuFq2UVErCz4I6tq/K1SZFPTOtr/KBHBeksoGMGw==";

    int s3Port() const { return m_s3Port; }
    int azurePort() const { return m_azurePort; }
    // The emulators' processes, for the benchmark's count of their CPU time.
    qint64 s3Pid() const { return m_s3.processId(); }
    qint64 azurePid() const { return m_azure.processId(); }
    QString s3Url() const;
    QString azureUrl() const;

    static int freePort();

    // The scripted service of fakeservice.py on a port it chose, forwarding what
    // no rule answers to upstream (when given); its URL, or empty with error.
    QString startFake(const QByteArray &rulesJson, const QString &upstream, QString &error);
    // The request lines the scripted service received.
    QStringList fakeLog() const;

private:
    QString start(QProcess &process, const QString &program, const QStringList &args, int port);
    static void stop(QProcess &process);

    QTemporaryDir m_dir;
    QProcess m_s3;
    QProcess m_azure;
    QProcess m_fake;
    int m_s3Port = 0;
    int m_azurePort = 0;
};
