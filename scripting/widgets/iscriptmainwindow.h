#pragma once
// What the script window needs from the main window, which lives in a tier
// above it: the scripting status, the Run Script action, the script buttons'
// captions, the recently used scripts, the active window and whether the
// program is closing.

#include "scripting/tscriptingstatus.h"

#include <QString>

#include <array>

class QWidget;
class TAutoOrlix;

class IScriptMainWindow
{
public:
    // The application object, the site of the script engine.
    virtual TAutoOrlix *AutoApp() = 0;
    virtual TScriptingStatus ScriptingStatus() const = 0;
    virtual void SetScriptingStatus(TScriptingStatus status) = 0;
    // The main window's Run Script action (it calls the window's BeginScript).
    virtual void StartScriptBtnClick() = 0;
    // The main window's End Script action: the run is stopped.
    virtual void StopScriptBtnClick() = 0;
    // Captions of the ten script buttons and their Scripting menu items (1..10).
    virtual void SetButtonNames(const std::array<QString, 11> &names) = 0;
    // A script file was read: it goes to the recently used list.
    virtual void ScriptFileOpened(const QString &path) = 0;
    // The window makes itself the one the File menu applies to, or gives that up.
    virtual void SetActiveWindow(QWidget *window) = 0;
    virtual QWidget *ActiveWindow() const = 0;
    // "Scripting Language Help...": the scripting help file, opened by the desktop.
    virtual void ScriptingHelpClick() = 0;
    // The main window has begun to close.
    virtual bool AppTerminates() const = 0;
    // The script window closed on its own: "&Scripting IDE..." is unchecked.
    virtual void ScriptWindowClosed() = 0;

protected:
    ~IScriptMainWindow() = default;
};
