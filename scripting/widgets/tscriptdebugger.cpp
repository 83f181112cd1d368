#include "scripting/widgets/tscriptdebugger.h"

struct TScriptDebugger::Impl
{
};

TScriptDebugger::TScriptDebugger(IScriptDebugView *, QWidget *) : d(new Impl) {}
TScriptDebugger::~TScriptDebugger() { delete d; }
bool TScriptDebugger::Available() const { return false; }
void TScriptDebugger::FillMenu(QMenu *) {}
void TScriptDebugger::ClearBreakpoints() {}
bool TScriptDebugger::HasBreakpoints() const { return false; }
void TScriptDebugger::RunStarting() {}
void TScriptDebugger::RunEnded() {}
void TScriptDebugger::LeaveBreak(bool) {}
void TScriptDebugger::PaintLines() {}
void TScriptDebugger::InstallAbortKey() {}
int TScriptDebugger::CurrentExecutionScripletLine() const { return -1; }
int TScriptDebugger::CurrentExecutionScripletIndex() const { return -1; }
