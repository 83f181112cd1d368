// The program's entry point: registration switches, the login or the
// automation session, the main window and the message loop.
#include "common/orlixsettings.h"
#include "common/orlixu.h"
#include "common/widgets/modalscope.h"
#include "common/widgets/torlixapplication.h"
#include "datafile/guithreadcall.h"
#include "scripting/autoserver.h"
#include "shell/qelwlw.h"
#include "shell/startup.h"
#include "shell/tloginform.h"
#include "shell/tsearchindexer.h"
#include "shell/tsearchpage.h"
#include "shell/tshellwindows.h"
#include "shell/webformmodule.h"
#include "shell/windowtrace.h"

#include <QTextStream>

#include <cstdio>

int main(int argc, char *argv[])
{
    Orlixu::SetProgramName(QStringLiteral("Orlix"));

    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const TCommandLine commandLine = TCommandLine::parse(arguments);
    // Registration ends the program before any window (or display) is needed.
    QTextStream err(stderr);
    const auto registrar = [](TRegistrationSwitch which, QString *error) {
        const bool perUser = which == TRegistrationSwitch::RegServerPerUser ||
                             which == TRegistrationSwitch::UnregServerPerUser;
        if (which == TRegistrationSwitch::RegServer ||
            which == TRegistrationSwitch::RegServerPerUser)
            return TAutomationServer::Register(perUser, TAutomationServer::ProgramFile(), error);
        return TAutomationServer::Unregister(perUser, error);
    };
    if (const std::optional<int> exitCode =
            Startup::HandleRegistration(commandLine, err, registrar))
        return *exitCode;

    TOrlixApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orlix"));
    QApplication::setApplicationDisplayName(QStringLiteral("Orlix"));
    WindowTrace::InstallIfAsked(app);

    // The blog bridge beside the program must be startable by the bus.
    if (QString bridgeError; !RefreshQELWLWActivation(QCoreApplication::applicationDirPath(),
                                                      &bridgeError))
        err << "Orlix: the blog bridge cannot be registered: " << bridgeError << "\n";

    // The class objects are served from here on; calls wait until the login is
    // over and the windows are up.
    TAutomationServer automation;
    QString automationError;
    if (!automation.Start(&automationError))
        err << "Orlix: automation is not served: " << automationError << "\n";
    automation.SetHeld(true);
    Startup::ChooseUser(commandLine, [] {
        TOrlixSettings settings(QString{});
        TLoginForm loginForm(settings);
        execGuarded(loginForm);
    });

    // An automation start ends with its last client's last reference.
    if (commandLine.automationStart)
        QObject::connect(&automation, &TAutomationServer::LastClientGone, &app,
                         [] { QCoreApplication::exit(0); });

    TSearchIndexer searchIndexer;
    QString indexError;
    const bool indexOpen = searchIndexer.Open(TSearchIndexer::DefaultIndexFile(), indexError);
    int exitCode = 0;
    {
        TShellWindows windows(commandLine);
        // The main window's closing ends the program, even while viewers are
        // open: once it is over, so that a failure to write the settings is
        // shown before the program goes.
        QObject::connect(&windows.mainform, &TMainform::Closed, &app,
                         [] { QCoreApplication::quit(); });
        windows.mainform.SetOutsideReferences([&automation] { return automation.OutsideReferences(); });
        windows.mainform.SetWebFormCreator([](QWidget *owner, QString *error) {
            return WebFormModule::Create(QCoreApplication::applicationDirPath(), owner,
                                         &Orlixu::BlogURL, error);
        });
        if (indexOpen) {
            searchIndexer.SetFolders({TOrlixSettings::CreateDefaultFolders().dataFolder,
                                      Orlixu::DataDirectory()});
            windows.SetSearchIndexer(&searchIndexer);
        } else {
            windows.fileMngr.SearchPage()->ShowIndexUnavailable(indexError);
        }
        windows.Show();
        // Calls waiting since the start reach the file manager now.
        automation.SetHeld(false);
        if (indexOpen)
            searchIndexer.StartWalk();
        exitCode = app.exec();
        // Script and client calls still waiting for the GUI thread fail now.
        orlix::EndGuiThreadCalls();
    }
    // The documents are released now: the rows of the files edited during the
    // run are read again; the rest wait for the next walk.
    if (indexOpen)
        searchIndexer.RefreshStale(indexError);
    return exitCode;
}
