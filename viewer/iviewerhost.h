#pragma once
// What the viewer's windows ask of the program around them: the list of open
// documents, the main window that owns the tool windows, and whether the
// binary frame operation window is open, and the file manager's commands
// the viewer's operations end with. The main window provides it; the
// MATLAB connection is reached through common/matlabconnection.h.

#include <QString>

class QWidget;
class TFileList;

class IViewerHost
{
public:
    // The open documents, in list order; null when there is no list.
    virtual TFileList *OpenDocuments() const = 0;
    // The owner of the program's tool windows.
    virtual QWidget *HostWindow() const = 0;
    // The main window's bBinaryOp flag.
    virtual bool BinaryOpOpen() const = 0;
    virtual void SetBinaryOpOpen(bool open) = 0;
    // The main window's File > New > Workspace (the file manager makes one).
    virtual void NewWorkspace() {}
    // The file manager opens a data file with its viewer; false when it did not.
    virtual bool OpenDataFile(const QString &fileName) { return false; }
    // The file manager's folder view reads its folder anew.
    virtual void UpdateFileView() {}
    // The folder the file manager's folder tree shows, empty when none.
    virtual QString FileManagerFolder() const { return {}; }

protected:
    ~IViewerHost() = default;
};

namespace ViewerHost {

// The main window installs itself at creation and withdraws at its end.
void setHost(IViewerHost *host);
void withdrawHost(IViewerHost *host); // only when it is the current one
// Null when no main window is installed.
IViewerHost *host();

} // namespace ViewerHost
