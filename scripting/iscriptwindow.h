#pragma once
// What the script host needs from the script window and, through it, from
// the main window. The shell's script window implements it; the host calls
// it on the GUI thread only (the script thread hands its calls over).

#include "scripting/tscriptingstatus.h"

#include <string>

class IScriptWindow
{
public:
    // The combined script text of all sections, assembled at a run's start.
    virtual std::u16string ScriptText() = 0;
    // The end of a run; a run that had an error or was aborted is unsuccessful.
    virtual void EndScript() = 0;
    virtual void SetScriptSuccess(bool success) = 0;
    // An error of a run: the combined line from 0, the column (always 1),
    // the error's source, the line's text and the description.
    virtual void OnScriptError(unsigned line, unsigned column, const std::u16string &source,
                               const std::u16string &lineText,
                               const std::u16string &description) = 0;
    // A console evaluation's result text (empty: no result line).
    virtual void EndConsoleCommand(const std::u16string &result) = 0;
    virtual unsigned long long WindowHandle() = 0;

    // The main window's scripting status.
    virtual TScriptingStatus ScriptingStatus() = 0;
    virtual void SetScriptingStatus(TScriptingStatus status) = 0;

    // The boxes a script shows, through the prompt service. buttons and the
    // result use the language's box constants (vbOKOnly ..., vbOK 1 ... vbNo 7).
    virtual int MsgBox(const std::u16string &prompt, int buttons, const std::u16string &title) = 0;
    // False when cancelled.
    virtual bool InputBox(const std::u16string &prompt, const std::u16string &title,
                          const std::u16string &defaultText, std::u16string *result) = 0;

protected:
    ~IScriptWindow() = default;
};
