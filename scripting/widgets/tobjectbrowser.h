#pragma once
// The object browser of the script window: one type library at a time as a
// tree of its creatable classes, their default interfaces' members and the
// members' types. The window hands it the tree of its "Object Browser" page.

#include <QObject>
#include <QString>

class QTreeWidget;
class QWidget;

class TObjectBrowser : public QObject
{
    Q_OBJECT
public:
    // owner: the parent of the boxes and dialogs shown.
    TObjectBrowser(QTreeWidget *tree, QWidget *owner);
    ~TObjectBrowser() override;

    // The program's own library (window creation, "Load Reference").
    void LoadOwnTypeLibrary();
    // "Open Type Library...": asks for the file, then shows it.
    void OpenTypeLibrary();
    // Shows a library file; false (after the error box) when it cannot.
    bool OpenTypeLibraryFile(const QString &path);
    // Whether "Copy Definition" applies to the selected node, and the text it inserts.
    bool CanCopyDefinition() const;
    QString Definition() const;
    // Releases the library shown (the window closes).
    void ReleaseLibrary();

signals:
    // "Copy Definition" becomes available or unavailable.
    void copyDefinitionEnabledChanged(bool enabled);

private:
    struct Impl;
    Impl *d;
};
