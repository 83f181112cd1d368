#pragma once
// The process-wide folder and address strings of the program, empty until set.
// Any thread may read or set them.

#include <QString>

namespace Orlixu {

// The program's name ("Orlix"), set first at start-up; the script host names
// the debugged application after it.
QString ProgramName();
void SetProgramName(const QString &name);

// "Automation" for a start with "/Automation" as first argument, else empty;
// the cloud browser names its connection after it.
QString SessionName();
void SetSessionName(const QString &name);

// The chosen user name; the name of the per-user settings section (empty: the
// values lie directly in the settings key).
QString UserName();
void SetUserName(const QString &name);

// Folder of data files: initial folder of the file dialogs, the file manager's
// tree and the notebook's temporary pictures.
QString DataDirectory();
void SetDataDirectory(const QString &folder);

// Folder of script files.
QString ScriptDirectory();
void SetScriptDirectory(const QString &folder);

// Home address of the blog window and the lab notebook's posts.
QString BlogURL();
void SetBlogURL(const QString &url);

// The scripting language's help file as the setting names it, relative
// names as stored.
QString VBScriptHelpPath();
void SetVBScriptHelpPath(const QString &path);
// The file that help setting names: a relative name is taken in the
// program's own folder, where such a file is installed, never in the folder
// the program was started from. An empty name stays empty.
QString VBScriptHelpFile(const QString &setting = VBScriptHelpPath());

// The preference "Verbose TIFF file conversion": the TIFF exports tell of
// negative samples, success and file counts in message boxes.
bool VerboseTIFF();
void SetVerboseTIFF(bool on);

} // namespace Orlixu
