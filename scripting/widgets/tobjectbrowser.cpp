#include "scripting/widgets/tobjectbrowser.h"

struct TObjectBrowser::Impl
{
};

TObjectBrowser::TObjectBrowser(QTreeWidget *, QWidget *) : d(new Impl) {}
TObjectBrowser::~TObjectBrowser() { delete d; }
void TObjectBrowser::LoadOwnTypeLibrary() {}
void TObjectBrowser::OpenTypeLibrary() {}
bool TObjectBrowser::OpenTypeLibraryFile(const QString &) { return false; }
bool TObjectBrowser::CanCopyDefinition() const { return false; }
QString TObjectBrowser::Definition() const { return {}; }
void TObjectBrowser::ReleaseLibrary() {}
