#pragma once
// The program's windows after the user is chosen: the main window and the
// file manager, which opens the command line's data file at its first show.

#include "shell/tcommandline.h"
#include "shell/tfilemngr.h"
#include "shell/tmainform.h"

class TSearchIndexer;

class TShellWindows
{
public:
    explicit TShellWindows(const TCommandLine &commandLine);
    TShellWindows(const TShellWindows &) = delete;
    TShellWindows &operator=(const TShellWindows &) = delete;

    // Shows the main window; its first show shows the file manager.
    void Show() { mainform.show(); }
    // The search index the main window notifies and the file manager queries;
    // it must outlive the windows, so that the rows of edited files are
    // reread once the documents are released.
    void SetSearchIndexer(TSearchIndexer *indexer);

    // Declared in this order: the file manager goes before the main window.
    TMainform mainform;
    TFileMngr fileMngr;
};
