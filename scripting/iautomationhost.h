#pragma once
// What the application object needs from the shell: the file manager's
// lists and the script window's message pane. The shell installs one host
// for the process; the requests that open or create documents go to the
// file manager as posted requests (TDocumentRequests).

#include <QString>

#include <vector>

class TJovFile;

class IAutomationHost
{
public:
    // The open-documents list, data files and workspaces in the order added.
    virtual std::vector<TJovFile *> OpenDocuments() const = 0;
    // The entries of the file manager's workspace list, in its order.
    virtual std::vector<TJovFile *> WorkspaceEntries() const = 0;
    // Adds a line to the script window's message pane; nothing without one.
    virtual void WriteMessage(const QString &msg) = 0;

protected:
    ~IAutomationHost() = default;
};
