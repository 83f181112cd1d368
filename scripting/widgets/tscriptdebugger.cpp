/*
 * Runs the script window's debugger side. Impl owns the breakpoints, the debug actions and the
 * state of the shown break. It registers itself with ScriptDebug as the window that receives
 * breaks and debug output from the script thread. A break maps the combined-script line back to a
 * section and line, shows that section, paints markers and enables stepping, evaluation and
 * variables; resuming or ending the run clears that state. TScriptDebugger forwards the window's
 * calls to Impl, and InstallAbortKey adds an application-wide Ctrl+F11 filter that offers to abort
 * the running script.
 */
#include "scripting/widgets/tscriptdebugger.h"

#include "common/u16text.h"
#include "common/widgets/modalscope.h"
#include "common/widgets/promptservice.h"
#include "scripting/autoappu.h"
#include "scripting/iscriptdebugwindow.h"
#include "scripting/tbreakpoints.h"
#include "scripting/tscriptdebugclient.h"
#include "scripting/tscriptmodel.h"
#include "scripting/tscriptthread.h"
#include "scripting/widgets/iscriptdebugview.h"
#include "scripting/widgets/tscriptdebugforms.h"

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>

using orlix::fromU16;

namespace {

// The line colours (the class library's 0xFF0000, 0x0000FF and 0x008080).
const QColor CurrentLineColor(0, 0, 255);
const QColor EnabledBreakpointColor(255, 0, 0);
const QColor DisabledBreakpointColor(128, 128, 0);

} // namespace

struct TScriptDebugger::Impl final : public QObject, public IScriptDebugWindow
{
    IScriptDebugView *view;
    QWidget *owner;
    TBreakpoints breakpoints;
    // Both are -1 while no break is shown; the line is 0-based within the section.
    int fCurrentExecutionScripletLine = -1;
    int fCurrentExecutionScripletIndex = -1;
    unsigned currentBreak = 0; // serial of the break shown, 0 for none
    std::vector<ScriptStackFrame> frames;
    bool running = false;
    // Tells the destructor to remove the application-wide filter.
    bool abortKeyInstalled = false;
    bool askingAbort = false;
    // The editor whose markers were last defined. The QPointer turns null when that editor is
    // deleted, which forces redefinition.
    QPointer<QsciScintilla> markedEditor;

    QAction *addRemove, *clearAll, *enableDisable;
    QAction *stepOver, *traceInto, *resume, *evaluate, *variables;

    // ScriptDebug gets this window only after all actions exist, since OnBreak and UpdateActions
    // use them.
    Impl(IScriptDebugView *v, QWidget *o) : view(v), owner(o)
    {
        addRemove =
            action(tr("&Add/Remove Breakpoint..."), Qt::Key_F5, [this] { ToggleBreakpoint(); });
        clearAll = action(tr("Clear All Breakpoints"), {}, [this] { ClearAll(); });
        enableDisable =
            action(tr("Enabled/Disable Breakpoints..."), {}, [this] { EnableDisable(); });
        stepOver =
            action(tr("Step &Over"), Qt::Key_F8, [this] { Resume(ScriptResumeAction::StepOver); });
        traceInto =
            action(tr("Trace &Into"), Qt::Key_F7, [this] { Resume(ScriptResumeAction::StepInto); });
        resume =
            action(tr("Continue"), Qt::Key_F9, [this] { Resume(ScriptResumeAction::Continue); });
        evaluate =
            action(tr("Evaluate..."), QKeySequence(Qt::CTRL | Qt::Key_F7), [this] { Evaluate(); });
        variables = action(tr("Variables..."), {}, [this] { Variables(); });
        UpdateActions();
        ScriptDebug::SetWindow(this);
    }
    ~Impl() override
    {
        // Unregisters only while still the registered window, so a newer one is not dropped.
        if (ScriptDebug::Window() == this)
            ScriptDebug::SetWindow(nullptr);
        if (abortKeyInstalled && qApp)
            qApp->removeEventFilter(this);
    }

    template <class Slot> QAction *action(const QString &text, QKeySequence key, Slot slot)
    {
        // Actions are children of Impl and are deleted with it.
        auto *a = new QAction(text, this);
        a->setShortcut(key);
        connect(a, &QAction::triggered, this, slot);
        return a;
    }

    bool AtBreak() const { return currentBreak != 0; }

    // Adding and clearing breakpoints are locked during a run, while enabling and disabling is
    // not. The five stepping and inspection actions need a shown break.
    void UpdateActions()
    {
        const bool any = breakpoints.GetEnabled();
        addRemove->setEnabled(!running);
        clearAll->setEnabled(!running && any);
        enableDisable->setEnabled(any);
        for (QAction *a : {stepOver, traceInto, resume, evaluate, variables})
            a->setEnabled(AtBreak());
    }

    // Forgets the shown break and repaints, so the current-line highlight goes and the stepping
    // actions are disabled.
    void ClearBreak()
    {
        fCurrentExecutionScripletLine = -1;
        fCurrentExecutionScripletIndex = -1;
        currentBreak = 0;
        frames.clear();
        UpdateActions();
        PaintLines();
    }

    void ToggleBreakpoint()
    {
        QsciScintilla *editor = view->Editor();
        const int section = view->ShownSection();
        // No toggling during a run or without a shown section. The line is the cursor's 0-based
        // line in the shown section.
        if (running || !editor || section < 0)
            return;
        int line = 0, index = 0;
        editor->getCursorPosition(&line, &index);
        breakpoints.SetResetBreakpoint(section, line);
        PaintLines();
        UpdateActions();
    }

    void ClearAll()
    {
        breakpoints.Clear();
        UpdateActions();
        PaintLines();
        // A run going on (a new script refused while it runs) stops at them no more.
        if (running)
            ScriptDebug::UpdateBreakpoints();
    }

    void EnableDisable()
    {
        // When GetEnabled is false, a box says there is no breakpoint instead of opening the
        // dialog.
        if (!breakpoints.GetEnabled()) {
            PromptService::messageDlg(tr("No breakpoint in source code."), mtInformation, {mbOK},
                                      owner);
            return;
        }
        std::vector<QString> captions;
        // Captions are indexed by section, so the dialog can name each breakpoint's section.
        for (int s = 0; s < TScriptModel::SectionCount; ++s)
            captions.push_back(view->SectionCaption(s));
        TBreakpointDlg dialog(breakpoints, captions, owner);
        if (execGuarded(owner, dialog) != QDialog::Accepted)
            return;
        dialog.Apply(breakpoints);
        PaintLines();
        // A running script gets the new enabled set at once.
        if (ScriptDebug::ScriptRunning())
            ScriptDebug::UpdateBreakpoints();
    }

    void Resume(ScriptResumeAction action)
    {
        if (!AtBreak())
            return;
        // Cleared before resuming, so the markers and stepping actions are off before the script
        // thread runs on.
        ClearBreak();
        view->SetStatusText(1, tr("Script running"));
        ScriptDebug::Resume(action);
    }

    void Evaluate()
    {
        if (!AtBreak())
            return;
        TEvalForm form(owner);
        execGuarded(owner, form);
    }

    void Variables()
    {
        if (!AtBreak())
            return;
        // The combined text without touching the run's line maps.
        TScriptModel copy = view->Script();
        TVariablesForm form(frames, copy.GetScript(), owner);
        execGuarded(owner, form);
    }

    void PaintLines()
    {
        QsciScintilla *editor = view->Editor();
        if (!editor)
            return;
        // Markers and the indicator are defined once per editor. A new or deleted editor makes the
        // pointer differ, and they are defined again.
        if (markedEditor != editor) {
            markedEditor = editor;
            const std::pair<int, QColor> markers[] = {
                {CurrentLineMarker, CurrentLineColor},
                {EnabledBreakpointMarker, EnabledBreakpointColor},
                {DisabledBreakpointMarker, DisabledBreakpointColor},
            };
            for (const auto &[marker, color] : markers) {
                editor->markerDefine(QsciScintilla::Background, marker);
                editor->setMarkerBackgroundColor(color, marker);
            }
            // The marked lines' text in white: coloured words would vanish on
            // the blue of the current line or the red of a breakpoint.
            editor->indicatorDefine(QsciScintilla::TextColorIndicator, MarkedLineTextIndicator);
            editor->setIndicatorForegroundColor(Qt::white, MarkedLineTextIndicator);
        }
        // Every repaint starts from no markers and no white text over the whole document.
        for (int marker : {CurrentLineMarker, EnabledBreakpointMarker, DisabledBreakpointMarker})
            editor->markerDeleteAll(marker);
        editor->SendScintilla(QsciScintillaBase::SCI_SETINDICATORCURRENT, MarkedLineTextIndicator);
        editor->SendScintilla(QsciScintillaBase::SCI_INDICATORCLEARRANGE, 0,
                              editor->SendScintilla(QsciScintillaBase::SCI_GETLENGTH));
        // Adds the background marker and makes the text white from the line's start to its end,
        // not counting the line end.
        const auto mark = [editor](int line, int marker) {
            editor->markerAdd(line, marker);
            const long start = editor->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, line);
            const long end = editor->SendScintilla(QsciScintillaBase::SCI_GETLINEENDPOSITION, line);
            editor->SendScintilla(QsciScintillaBase::SCI_INDICATORFILLRANGE, start, end - start);
        };
        const int section = view->ShownSection();
        // The current line shows only when its section is the one shown.
        const bool currentShown = section >= 0 && section == fCurrentExecutionScripletIndex &&
                                  fCurrentExecutionScripletLine >= 0;
        for (int i = 0; i < breakpoints.Count(); ++i) {
            const int line = breakpoints.GetBkptLineIndex(i);
            // Breakpoints of other sections are not drawn. One on the current line is skipped, so
            // the current-line marker stands alone there.
            if (breakpoints.GetBkptScripletIndex(i) != section ||
                (currentShown && line == fCurrentExecutionScripletLine))
                continue;
            mark(line,
                 breakpoints.GetBkEnabled(i) ? EnabledBreakpointMarker : DisabledBreakpointMarker);
        }
        if (currentShown)
            mark(fCurrentExecutionScripletLine, CurrentLineMarker);
    }

    static QString CallStackText(const std::vector<ScriptStackFrame> &frames)
    {
        QStringList lines;
        for (size_t i = 0; i < frames.size(); ++i) {
            // Numbered from the outermost frame, the global code.
            const unsigned number = unsigned(frames.size() - 1 - i);
            const QString name =
                frames[i].procedure.empty() ? tr("Global code") : fromU16(frames[i].procedure);
            lines << QStringLiteral("%1 - %2").arg(number, 8, 16, QLatin1Char(' ')).arg(name);
        }
        return lines.join(QLatin1Char('\n'));
    }

    // IScriptDebugWindow
    std::vector<unsigned> BreakpointLines() override
    {
        // Returns the enabled breakpoints as lines of the combined script the thread runs.
        return breakpoints.EnabledCombinedLines(view->Script());
    }

    void OnBreak(const TScriptBreak &brk) override
    {
        int section = -1, line = -1;
        // A line that maps to no section leaves the state unchanged, so nothing of this break is
        // shown.
        if (!view->Script().CombinedLineToScriplet(int(brk.line), &section, &line))
            return;
        fCurrentExecutionScripletIndex = section;
        fCurrentExecutionScripletLine = line;
        // A non-zero serial marks a break as shown for AtBreak.
        currentBreak = brk.serial;
        frames = brk.frames;
        // Any stop but a step's (a breakpoint, JScript's debugger statement)
        // shows as a breakpoint.
        const bool step = brk.reason == ScriptBreakReason::Step;
        // Status slot 1 gets the mode and slot 4 the place, with the 0-based line shown 1-based.
        view->SetStatusText(1, step ? tr("STEP MODE") : tr("BREAKPOINT HIT"));
        view->SetStatusText(4, (step ? tr("Stepping in section code %1, line %2")
                                     : tr("Breakpoint in section code %1, line %2"))
                                   .arg(view->SectionCaption(section))
                                   .arg(line + 1));
        // Switches sections before painting, because PaintLines draws only the shown section.
        if (view->ShownSection() != section)
            view->ShowSection(section);
        if (QsciScintilla *editor = view->Editor())
            editor->ensureLineVisible(line);
        PaintLines();
        UpdateActions();
        // Only non-step stops show the call stack; steps leave it as it was.
        if (!step)
            view->ShowCallStack(CallStackText(frames));
    }

    void OnDebugOutput(const std::u16string &text) override
    {
        QString line = fromU16(text);
        // Example: "x = 1\r\n" is written as "x = 1"; line breaks inside the text stay.
        while (line.endsWith(QLatin1Char('\n')) || line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        view->WriteMessage(line);
    }

    // The abort key, Ctrl+F11, for the whole application.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        const auto *key = static_cast<QKeyEvent *>(event);
        // Other keys, and Ctrl+F11 without a running script, go on unfiltered.
        if (key->key() != Qt::Key_F11 || !(key->modifiers() & Qt::ControlModifier))
            return false;
        if (!ScriptDebug::ScriptRunning())
            return false; // no script: the key goes on
        // messageDlg runs its own event loop, where this filter sees further key presses, and
        // askingAbort swallows them.
        if (askingAbort)
            return true; // asked once, however often the key comes
        askingAbort = true;
        const int answer = PromptService::messageDlg(tr("Do you want to abort the running script?"),
                                                     mtInformation, {mbYes, mbNo}, owner);
        askingAbort = false;
        // An abort at a break first clears the break's display and actions.
        if (answer == mrYes) {
            if (AtBreak())
                ClearBreak();
            AutoAppu::AbortScript();
        }
        // Ctrl+F11 with a running script is consumed whatever the answer.
        return true;
    }
};

// Impl is not a Qt child of this object, so the destructor deletes it and Impl's destructor
// unregisters the window.
TScriptDebugger::TScriptDebugger(IScriptDebugView *view, QWidget *owner)
    : QObject(owner), d(new Impl(view, owner))
{
}

TScriptDebugger::~TScriptDebugger()
{
    delete d;
}

bool TScriptDebugger::Available() const
{
    TScriptThread *thread = AutoAppu::ScriptThread();
    // A missing script thread reads as debugging unavailable.
    return thread && thread->DebuggingAvailable();
}

void TScriptDebugger::FillMenu(QMenu *menu)
{
    // The menu shares Impl's actions, so their enabled states follow UpdateActions.
    menu->addAction(d->addRemove);
    menu->addAction(d->clearAll);
    menu->addAction(d->enableDisable);
    menu->addSeparator();
    menu->addAction(d->stepOver);
    menu->addAction(d->traceInto);
    menu->addAction(d->resume);
    menu->addSeparator();
    menu->addAction(d->evaluate);
    menu->addAction(d->variables);
}

void TScriptDebugger::ClearBreakpoints()
{
    // Same as the menu's Clear All, including the update sent to a running script.
    d->ClearAll();
}

bool TScriptDebugger::HasBreakpoints() const
{
    return d->breakpoints.GetEnabled();
}

void TScriptDebugger::RunStarting()
{
    // running is set before ClearBreak, so UpdateActions already locks breakpoint editing.
    d->running = true;
    d->ClearBreak();
}

void TScriptDebugger::RunEnded()
{
    d->running = false;
    d->ClearBreak();
}

void TScriptDebugger::LeaveBreak(bool interrupt)
{
    // Resumes when a break is shown, and also when the thread reports a stop that the window never
    // showed. interrupt chooses Abort, otherwise ContinueNoBreaks is sent.
    const bool stopped = d->AtBreak() || ScriptDebug::Stopped();
    d->ClearBreak();
    if (stopped)
        ScriptDebug::Resume(interrupt ? ScriptResumeAction::Abort
                                      : ScriptResumeAction::ContinueNoBreaks);
}

void TScriptDebugger::PaintLines()
{
    d->PaintLines();
}

void TScriptDebugger::InstallAbortKey()
{
    // Installs once; any later call does nothing.
    if (d->abortKeyInstalled || !qApp)
        return;
    qApp->installEventFilter(d);
    d->abortKeyInstalled = true;
}

int TScriptDebugger::CurrentExecutionScripletLine() const
{
    // Returns -1 when no break is shown.
    return d->fCurrentExecutionScripletLine;
}

int TScriptDebugger::CurrentExecutionScripletIndex() const
{
    return d->fCurrentExecutionScripletIndex;
}
