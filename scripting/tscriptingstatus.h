#pragma once
// The scripting status the main window shows and the script host sets, and
// how a run was started.

#include <cstdint>

enum TScriptingStatus : std::uint8_t {
    scsNoEngine,
    scsNoScript,
    scsReady,
    scsStarting,
    scsRunning,
    scsAborted,
    scsStopped,
};

enum TScriptMode : int {
    SM_NORMAL_SCRIPT = 0,
    SM_DEBUGGED_SCRIPT = 1,
    SM_CONSOLE_CMD = 2,
};
