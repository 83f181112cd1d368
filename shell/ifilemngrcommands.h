#pragma once
// The file manager's commands that the main window's menus run, so that the
// main window reaches the file manager through this and not its class.

class QString;
class TFileList;
class TJovFile;

class IFileMngrCommands
{
public:
    virtual ~IFileMngrCommands() = default;

    // "Open Data File": the open dialog, then the file with its viewer.
    virtual void OpenDataFileButtonClick() = 0;
    // "New Workspace" from the selected opened file.
    virtual void newWorkspaceButtonClick() = 0;
    // Saves a listed workspace as the data file fileName through the
    // open-documents list (which reports a failure) and moves its entry to
    // "Opened Files"; false when the save failed.
    virtual bool SaveWorkspaceAsDataFile(TJovFile &workspace, const QString &fileName) = 0;
    // Opens a data file with its viewer and lists it; false when it failed.
    virtual bool OpenQELFile(const QString &fileName) = 0;
    // The folder view reads its folder anew.
    virtual void UpdateFileView() = 0;
    // The open documents.
    virtual TFileList &fileList() = 0;
    // The folder selected in the folder tree, empty when none.
    virtual QString ShellTreeFolder() const = 0;
};
