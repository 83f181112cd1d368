#include "platform/desktop/desktoplauncher.h"

#include "platform/base/childprocess.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <memory>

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

void openFile(const QString &path, QObject *context, std::chrono::milliseconds patience,
              std::function<void(bool shown, const QString &reason)> done)
{
    const QString launcher = findSystemProgram(QStringLiteral("xdg-open"));
    if (launcher.isEmpty()) {
        QMetaObject::invokeMethod(
            context,
            [done] { done(false, QStringLiteral("the desktop has no launcher (xdg-open)")); },
            Qt::QueuedConnection);
        return;
    }
    // The first of the launcher's answer and the end of patience is reported;
    // what comes after is not.
    auto pending = std::make_shared<std::function<void(bool, const QString &)>>(std::move(done));
    const auto report = [pending](bool shown, const QString &reason) {
        if (!*pending)
            return;
        const auto once = std::move(*pending);
        *pending = nullptr;
        once(shown, reason);
    };
    auto *process = new QProcess(context);
    // The launcher and the program it starts run in the home folder, not in
    // whatever folder this one was started from; the file is named by its
    // absolute path, so that no name is taken for one of the launcher's options.
    process->setWorkingDirectory(QDir::homePath());
    // The program it starts may outlive this one: it gets no pipe of ours,
    // whose closing would end it.
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::errorOccurred, context,
                     [process, report](QProcess::ProcessError error) {
                         if (error != QProcess::FailedToStart)
                             return; // a crash also ends in finished
                         report(false, QStringLiteral("the desktop's launcher cannot start: %1")
                                           .arg(process->errorString()));
                         process->deleteLater();
                     });
    QObject::connect(process, &QProcess::finished, context,
                     [process, report](int code, QProcess::ExitStatus status) {
                         if (status != QProcess::NormalExit)
                             report(false, QStringLiteral("the desktop's launcher crashed"));
                         else
                             report(code == 0, code == 0 ? QString() : launcherFailure(code));
                         process->deleteLater();
                     });
    if (patience.count() > 0)
        QTimer::singleShot(patience, process, [report] {
            report(false, QStringLiteral("the desktop's launcher found no program in time"));
        });
    process->start(launcher, {QFileInfo(path).absoluteFilePath()});
}

} // namespace orlix::desktop
