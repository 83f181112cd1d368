#include "shell/startup.h"

#include "common/orlixu.h"

#include <QTextStream>

namespace Startup {

std::optional<int> HandleRegistration(const TCommandLine &commandLine, QTextStream &err,
                                      const Registrar &registrar)
{
    if (commandLine.registration == TRegistrationSwitch::None)
        return std::nullopt;
    if (registrar) {
        QString error;
        const int code = registrar(commandLine.registration, &error);
        if (code != 0) {
            err << "Orlix: " << error << "\n";
            err.flush();
        }
        return code;
    }
    // The automation classes are served on the session bus; their activation
    // file is written and removed with the automation objects. Until those
    // exist a registration request is refused rather than reported as done.
    err << "Orlix: the automation server cannot be registered or unregistered: "
           "this build has no automation classes.\n";
    err.flush();
    return 1;
}

void ChooseUser(const TCommandLine &commandLine, const std::function<void()> &runLogin)
{
    if (commandLine.automationFirst) {
        Orlixu::SetSessionName(QStringLiteral("Automation"));
        return;
    }
    runLogin();
}

} // namespace Startup
