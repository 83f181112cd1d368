#pragma once
// The list of every open document, data file or workspace, in the order they
// were opened. It opens data files (testing them first and refusing a file
// that is already open), names new workspaces, closes documents and destroys
// a document when its last window has closed. The list owns its documents; a
// document that a running loop holds (TDocumentBusy) leaves the list at once
// and is destroyed when the loop lets it go.

#include "common/jov21.h"
#include "datafile/tdocumentbusy.h"

#include <QString>

#include <memory>
#include <vector>

class IFileListPrompts;
class IJovFileWindow;
class IJovFileWindowFactory;
class TJovFile;

class TFileList
{
public:
    TFileList(IJovFileWindowFactory &ui, IFileListPrompts &prompts);
    ~TFileList();
    TFileList(const TFileList &) = delete;
    TFileList &operator=(const TFileList &) = delete;

    int Count() const { return int(m_entries.size()); }
    // The text of entry fIndex: a data file's path or a workspace's name.
    QString Strings(int fIndex) const;
    TJovFile *JovFiles(int fIndex) const;
    // The entry of a document, -1 when it is not listed.
    int IndexOfFile(const TJovFile *jovFile) const;
    // The entry whose data file is sFilename (compared as canonical paths) or
    // whose workspace name is sFilename; -1 when none.
    int IndexOf(const QString &sFilename) const;

    // Opens a data file into the list; false with the reason shown (nothing
    // shown when reading the file raised a storage error).
    bool Open(const QString &sFilename);
    // Whether a file is a data file: feNotAJovFile, feFileDamaged,
    // feShareViolation (held open elsewhere) or feOK. A failing read of the
    // properties raises the storage error (ComError).
    static TFileErr IsJovFile(const QString &sFilename);
    // A new workspace from channel templateChIndex of templateFile; null when
    // the workspace cannot be made.
    TJovFile *NewFile(const TJovFile &templateFile, int templateChIndex);
    TJovFile *CreateWorkspace(std::int32_t frameWidth, std::int32_t frameHeight);
    // Closes the document's windows without asking and destroys it when listed.
    void CloseFile(TJovFile *jovFile);
    // A window closed: its document drops it. When no window is left the
    // document leaves the list and is handed back, so the caller removes what
    // shows it before letting it go; null when the document stays.
    TJovFilePtr OnWndClose(IJovFileWindow *wndPointer);
    // Drops a document's entry unless the program is closing; the caller
    // receives the document.
    TJovFilePtr NotifyFileClosing(TJovFile *Sender);
    // Saves a listed workspace as a data file and renames its entry; false with
    // the reason shown when the save fails, false without a message for a
    // document that is not a listed workspace.
    bool SaveFileAs(TJovFile *jovFile, const QString &newName);
    int WorkspaceCount() const;
    // The workspaces in list order (what the workspace pick lists show).
    std::vector<TJovFile *> Workspaces() const;

    // "Workspace " and the smallest number from 1 not yet the text of an entry.
    QString NewWorkspaceName() const;
    TFileErr OpenDocument(const QString &sFilename);

private:
    struct Entry
    {
        QString text;
        QString canonicalPath; // empty for a workspace
        TJovFilePtr document;
    };
    TJovFile *Append(const QString &text, std::unique_ptr<TJovFile> document);

    IJovFileWindowFactory &m_ui;
    IFileListPrompts &m_prompts;
    std::vector<Entry> m_entries;
};
