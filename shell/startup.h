#pragma once
// The start-up steps that come before any window: the registration switches
// and the choice between a login and an automation session.

#include "shell/tcommandline.h"

#include <functional>
#include <optional>

class QString;
class QTextStream;

namespace Startup {

// With a registration switch: registers or removes the automation server and
// returns the process's exit code; the program ends before any window exists.
// Without one: nothing, and no value. registrar does the work and returns the
// exit code, describing a failure in *error; without one the request is refused.
using Registrar = std::function<int(TRegistrationSwitch, QString *error)>;
std::optional<int> HandleRegistration(const TCommandLine &commandLine, QTextStream &err,
                                      const Registrar &registrar = {});

// "/Automation" as first argument names the session "Automation" and leaves
// the user name empty; any other start runs the login (runLogin), whose
// result is not examined.
void ChooseUser(const TCommandLine &commandLine, const std::function<void()> &runLogin);

} // namespace Startup
