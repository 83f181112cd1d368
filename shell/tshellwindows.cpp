#include "shell/tshellwindows.h"

#include "datafile/tjovfile.h"

TShellWindows::TShellWindows(const TCommandLine &commandLine) : fileMngr(&mainform)
{
    mainform.commandLineFile = commandLine.dataFile;
    // Created hidden; the main window's first show shows it.
    fileMngr.commandLineFile = commandLine.dataFile;
    mainform.SetFileManager(&fileMngr);
    // The first step of closing: the search index learns of the edited files.
    mainform.AddCloseStep([this] { mainform.NotifySearchIndexer(); });
    // Once closing has begun, closing windows leave the documents' lists alone;
    // then every document's windows close while the documents still stand.
    mainform.AddCloseStep([this] {
        fileMngr.WindowFactory().SetAppTerminates(true);
        TFileList &list = fileMngr.fileList();
        for (int i = list.Count() - 1; i >= 0; --i)
            list.JovFiles(i)->CloseAll();
    });
}

void TShellWindows::SetSearchIndexer(TSearchIndexer *indexer)
{
    mainform.SetSearchIndexer(indexer);
    fileMngr.SetSearchIndexer(indexer);
}
