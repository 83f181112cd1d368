#pragma once
// The script debugger of the script window: the breakpoint list, the Debug
// menu and its commands, the break display, stepping, evaluation and
// variables, and the abort key. The window owns one and tells it about runs.

#include <QObject>

class IScriptDebugView;
class QMenu;
class QWidget;

class TScriptDebugger : public QObject
{
    Q_OBJECT
public:
    // owner: the script window (parent of the dialogs).
    TScriptDebugger(IScriptDebugView *view, QWidget *owner);
    ~TScriptDebugger() override;

    // The script thread has debugging available (the Debug menu is shown only then).
    bool Available() const;
    // Adds the Debug menu's commands to menu.
    void FillMenu(QMenu *menu);

    // A new script or a script file read.
    void ClearBreakpoints();
    // Breakpoints exist: a run starts in debugged mode.
    bool HasBreakpoints() const;
    // A run starts (after the parse the breakpoints go to the engine).
    void RunStarting();
    // A run ended: no current break, stepping disabled, editing of breakpoints enabled.
    void RunEnded();
    // End Script, closing, a language switch or quitting while stopped at a
    // break: the script resumes (End Script without further breaks, the
    // others interrupted).
    void LeaveBreak(bool interrupt);
    // Paints the current line and the breakpoints of the section shown.
    void PaintLines();
    // The abort key (Ctrl+F11), from the window's first show until the debugger goes.
    void InstallAbortKey();

    // The current break, -1 for none.
    int CurrentExecutionScripletLine() const;
    int CurrentExecutionScripletIndex() const;

    // The editor's markers that paint the lines' backgrounds.
    static constexpr int CurrentLineMarker = 20;
    static constexpr int EnabledBreakpointMarker = 21;
    static constexpr int DisabledBreakpointMarker = 22;
    // The editor's indicator that writes the text of the current line and of
    // the breakpoint lines in white on their colours.
    static constexpr int MarkedLineTextIndicator = 8;

private:
    struct Impl;
    Impl *d;
};
