#include "platform/desktop/desktoplauncher.h"

#include <QProcess>
#include <QStandardPaths>

namespace orlix::desktop {
namespace {

// The launcher's documented exit statuses.
QString launcherFailure(int code)
{
    switch (code) {
    case 1:
        return QStringLiteral("the desktop's launcher did not understand the request");
    case 2:
        return QStringLiteral("the file does not exist");
    case 3:
        return QStringLiteral("no program is set to open files of this kind");
    case 4:
        return QStringLiteral("the program set to open files of this kind failed");
    case 5:
        return QStringLiteral("the file cannot be read");
    default:
        return QStringLiteral("the desktop's launcher ended with status %1").arg(code);
    }
}

} // namespace

void openFile(const QString &path, QObject *context, std::function<void(const QString &reason)> failed)
{
    const QString launcher = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (launcher.isEmpty()) {
        QMetaObject::invokeMethod(
            context, [failed] { failed(QStringLiteral("the desktop has no launcher (xdg-open)")); },
            Qt::QueuedConnection);
        return;
    }
    auto *process = new QProcess(context);
    // The program it starts may outlive this one: it gets no pipe of ours,
    // whose closing would end it.
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::errorOccurred, context,
                     [process, failed](QProcess::ProcessError error) {
                         if (error != QProcess::FailedToStart)
                             return; // a crash also ends in finished
                         failed(QStringLiteral("the desktop's launcher cannot start: %1")
                                    .arg(process->errorString()));
                         process->deleteLater();
                     });
    QObject::connect(process, &QProcess::finished, context,
                     [process, failed](int code, QProcess::ExitStatus status) {
                         if (status != QProcess::NormalExit)
                             failed(QStringLiteral("the desktop's launcher crashed"));
                         else if (code != 0)
                             failed(launcherFailure(code));
                         process->deleteLater();
                     });
    process->start(launcher, {path});
}

} // namespace orlix::desktop
