#pragma once
// The object browser of the script window: one type library at a time as a
// tree of its creatable classes, their default interfaces' members and the
// members' types. The window hands it the tree of its "Object Browser" page.

#include "platform/base/hresult.h"

#include <QObject>
#include <QString>

class ITypeLib;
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

    // The type text of a VARIANT type number: " :", "Array of " for the array
    // flag, then the base type's name (none above 31).
    static QString VT_To_String(unsigned vt);

signals:
    // Whether "Copy Definition" applies: after each key or mouse release in
    // the tree, and false after a library was loaded or opened.
    void copyDefinitionEnabledChanged(bool enabled);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool ShowLibrary(ITypeLib *lib, const QString &name);
    void ShowOpenError(const QString &name, HRESULT hr);
    void FinishShowing();

    struct Impl;
    Impl *d;
};
