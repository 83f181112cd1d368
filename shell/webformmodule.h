#pragma once
// The blog window's browser lives in a module of its own beside the program
// (liborlixwebform.so), loaded at the window's first use: the web engine and
// the many libraries under it are then neither loaded nor relocated at every
// start of the program.

class QString;
class QWidget;

namespace WebFormModule {

// The browser engine's process settings: GL contexts that share their
// resources (the engine's views need them) and no sandbox when running as root
// (where the engine refuses to start with it). Create makes them before it
// loads the engine; a program linking the engine makes them before its
// application object.
void PrepareProcess();

// The blog window ("Lab Notebook Blog") made by the module in folder and owned
// by owner; its Home opens what homeAddress answers at the time. Null, with
// the reason in *error, when the module cannot be loaded or make the window.
// Made on the GUI thread.
QWidget *Create(const QString &folder, QWidget *owner, QString (*homeAddress)(), QString *error);

} // namespace WebFormModule

// The module's one entry point, OrlixCreateWebForm.
using OrlixCreateWebFormFunction = QWidget *(QWidget *owner, QString (*homeAddress)());
