#pragma once
// What the script debugger needs from the script window: the editor and the
// section it shows, the section names of the selector, the status bar, the
// call stack and message panes and the script's line maps. The window
// implements it; everything is called on the GUI thread.

#include <QString>

class QsciScintilla;
class TScriptModel;

class IScriptDebugView
{
public:
    virtual QsciScintilla *Editor() = 0;
    // The section shown in the editor, -1 for none.
    virtual int ShownSection() const = 0;
    // Selects the section in the selector and loads it into the editor (the
    // text of the section shown before goes back into the script first).
    virtual void ShowSection(int section) = 0;
    // The section's entry in the selector ("Initialization", "... Clicked code section").
    virtual QString SectionCaption(int section) const = 0;
    // Status bar fields 1 to 4.
    virtual void SetStatusText(int field, const QString &text) = 0;
    // Brings the "Call Stack" page to the front and shows the text there.
    virtual void ShowCallStack(const QString &text) = 0;
    // Adds a line to the message pane.
    virtual void WriteMessage(const QString &line) = 0;
    // The script with its line maps, its section texts up to date.
    virtual TScriptModel &Script() = 0;
    // A run is shown as running.
    virtual bool ScriptInProgress() const = 0;

protected:
    ~IScriptDebugView() = default;
};
