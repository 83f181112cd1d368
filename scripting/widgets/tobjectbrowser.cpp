/*
 * Shows one COM type library as a tree. The library is the root, each visible coclass sits beneath
 * it, and the visible members of the coclass's default interface sit beneath that. Each member's
 * result and parameters appear under it with their VARIANT type texts. LoadOwnTypeLibrary,
 * OpenTypeLibrary and OpenTypeLibraryFile each get an ITypeLib, build the tree through ShowLibrary
 * and end in FinishShowing, which expands and selects the root. Impl keeps the library shown
 * alongside its tree until a new tree replaces it or ReleaseLibrary drops it. An event filter on
 * the tree reports after each key or mouse release whether the selected node's definition can be
 * copied.
 */
#include "scripting/widgets/tobjectbrowser.h"

#include "common/widgets/promptservice.h"
#include "platform/com/comptr.h"
#include "platform/com/oleauto.h"
#include "platform/com/typelib.h"
#include "platform/com/typelibload.h"
#include "common/widgets/waitcursor.h"
#include "scripting/orlixtypelib.h"

#include <QEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QTreeWidget>

using namespace orlix::com;

namespace {

// The own library's name in messages.
const QString OwnLibraryName = QStringLiteral("ORLIX.TLB");
// The file dialog matches the patterns without regard to letter case.
const QString LibraryFilter =
    QStringLiteral("Type Library files (*.TLB);;Object Library files (*.OLB)");

QString text(std::u16string_view s)
{
    return QString::fromUtf16(s.data(), qsizetype(s.size()));
}

// " (help)" when there is a help string.
QString helpPart(std::u16string_view help)
{
    // Example: help "Opens a file" gives " (Opens a file)"; empty help gives nothing rather than "
    // ()".
    return help.empty() ? QString() : QStringLiteral(" (") + text(help) + u')';
}

// Depth below the top level: the library root is 0, a coclass 1, a member 2, and a result or
// parameter 3.
int level(const QTreeWidgetItem *item)
{
    int n = 0;
    for (const QTreeWidgetItem *p = item->parent(); p; p = p->parent())
        ++n;
    return n;
}

// Known load failures get a sentence. Any other code gives an empty text, and ShowOpenError then
// adds no reason line.
QString reasonText(HRESULT hr)
{
    switch (hr) {
    case E_OUTOFMEMORY:
        return QStringLiteral("Out of memory.");
    case E_INVALIDARG:
        return QStringLiteral("One or more of the arguments is invalid.");
    case TYPE_E_IOERROR:
        return QStringLiteral("The function could not write to the file.");
    case TYPE_E_INVDATAREAD:
        return QStringLiteral("The function could not read from the file.");
    case TYPE_E_UNSUPFORMAT:
        return QStringLiteral("The type library has an unsupported format.");
    case TYPE_E_INVALIDSTATE:
        return QStringLiteral("The type library could not be opened.");
    default:
        return {};
    }
}

// Put and PutRef both read " : Property Put", as does any value outside the listed kinds.
QString memberKindText(InvokeKind kind)
{
    switch (kind) {
    case InvokeKind::Method:
        return QStringLiteral(" : Method");
    case InvokeKind::PropertyGet:
        return QStringLiteral(" : Property Get");
    case InvokeKind::PropertyPut:
    case InvokeKind::PropertyPutRef:
        break;
    }
    return QStringLiteral(" : Property Put");
}

void addMemberNodes(QTreeWidgetItem *node, const MemberInfo &m)
{
    // Only a method or a property get has a result; a result typed VT_EMPTY or VT_VOID gets no
    // node.
    const bool hasResult = m.kind == InvokeKind::Method || m.kind == InvokeKind::PropertyGet;
    // The result under the name of its retval parameter, as a parameter shows.
    if (hasResult && m.result.vt != VT_EMPTY && m.result.vt != VT_VOID)
        new QTreeWidgetItem(node, {text(m.resultName) + TObjectBrowser::VT_To_String(m.result.vt)});
    for (const ParamInfo &p : m.params) {
        // Example: a parameter Count whose type's table name is "Integer long (4 byte signed)"
        // reads "Count :Integer long (4 byte signed)". " ,Optional" is added when the parameter is
        // optional.
        QString t = text(p.name) + TObjectBrowser::VT_To_String(p.type.vt);
        if (p.isOptional())
            t += QStringLiteral(" ,Optional");
        new QTreeWidgetItem(node, {t});
    }
}

// index is the coclass's position in the library's type list and is kept in Qt::UserRole of the
// node.
QTreeWidgetItem *coclassNode(const CoClassInfo &c, int index)
{
    QString t = text(c.name);
    if (c.flags & TypeAppObject)
        t += QStringLiteral(" : Application Object");
    auto *node = new QTreeWidgetItem({t + helpPart(c.help)});
    node->setData(0, Qt::UserRole, index);
    const InterfaceInfo *itf = c.defaultInterface();
    // A coclass without a default interface shows as a leaf.
    if (!itf)
        return node;
    const auto members = itf->allMembers();
    // Restricted and hidden members are skipped. Each shown child still keeps its position i in
    // allMembers, so the stored indexes can have gaps.
    for (std::size_t i = 0; i < members.size(); ++i) {
        const MemberInfo &m = *members[i];
        if (m.flags & (MemberRestricted | MemberHidden))
            continue;
        auto *child =
            new QTreeWidgetItem(node, {text(m.name) + memberKindText(m.kind) + helpPart(m.help)});
        child->setData(0, Qt::UserRole, int(i));
        addMemberNodes(child, m);
    }
    return node;
}

} // namespace

struct TObjectBrowser::Impl
{
    QTreeWidget *tree;
    QWidget *owner;
    // The library whose tree is shown; it is replaced only when a new tree goes in and emptied by
    // ReleaseLibrary.
    ComPtr<ITypeLib> fTypeLib;
};

// The browser is a child of the tree and is deleted with it. Keys reach the tree itself and mouse
// clicks reach its viewport, so both are filtered.
TObjectBrowser::TObjectBrowser(QTreeWidget *tree, QWidget *owner)
    : QObject(tree), d(new Impl{tree, owner, {}})
{
    tree->setHeaderHidden(true);
    // Long member texts scroll sideways rather than end in an ellipsis.
    tree->setTextElideMode(Qt::ElideNone);
    tree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    tree->header()->setStretchLastSection(false);
    tree->installEventFilter(this);
    tree->viewport()->installEventFilter(this);
}

TObjectBrowser::~TObjectBrowser()
{
    delete d;
}

// Only reports; the event always goes on to its target. Releases are used because the press before
// them has already moved the current item, so CanCopyDefinition sees the new selection.
bool TObjectBrowser::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == d->tree || watched == d->tree->viewport()) &&
        (event->type() == QEvent::KeyRelease || event->type() == QEvent::MouseButtonRelease))
        emit copyDefinitionEnabledChanged(CanCopyDefinition());
    return QObject::eventFilter(watched, event);
}

void TObjectBrowser::LoadOwnTypeLibrary()
{
    ComPtr<ITypeLib> lib;
    // Unregistered, the program still has its library in code.
    if (FAILED(LoadRegTypeLib(LIBID_Orlix, 1, 0, 0, lib.put())))
        createTypeLib(orlixTypeLibrary(), lib.put());
    // If both loads leave lib null, the tree keeps what it showed and FinishShowing still runs.
    if (lib)
        ShowLibrary(lib.get(), OwnLibraryName);
    FinishShowing();
}

void TObjectBrowser::OpenTypeLibrary()
{
    QString fileName;
    // A cancelled dialog leaves the current tree and library as they are.
    if (!PromptService::openFileDialog(QStringLiteral("Open Type Library"), QString(),
                                       LibraryFilter, fileName, d->owner))
        return;
    OpenTypeLibraryFile(fileName);
}

bool TObjectBrowser::OpenTypeLibraryFile(const QString &path)
{
    ComPtr<ITypeLib> lib;
    // On failure the error box names only the file, while a library that loads gets the full path
    // for ShowLibrary's own messages.
    const HRESULT hr = LoadTypeLib(path.toStdU16String().c_str(), lib.put());
    bool shown = false;
    if (FAILED(hr))
        ShowOpenError(QFileInfo(path).fileName(), hr);
    else
        shown = ShowLibrary(lib.get(), path);
    // Runs in both cases, so after a failed open the previous tree is expanded and selected again.
    FinishShowing();
    return shown;
}

bool TObjectBrowser::ShowLibrary(ITypeLib *lib, const QString &name)
{
    // The hourglass lasts until return, covering the whole build of the tree.
    WaitCursor hourglass;
    const TypeLibraryInfo *info = lib->GetLibraryInfo();
    if (!info) {
        ShowOpenError(name, E_UNEXPECTED);
        return false;
    }
    // Libraries flagged restricted, control or hidden are refused before any node is built, so the
    // old tree stays.
    if (info->flags & (LibRestricted | LibControl | LibHidden)) {
        PromptService::messageDlg(QStringLiteral("Cannot display type library\r\n") + name +
                                      QStringLiteral("\r\nAccess is restricted."),
                                  mtError, {mbOK}, d->owner);
        return false;
    }
    auto *root = new QTreeWidgetItem({text(info->name) + helpPart(info->help)});
    // Only coclass entries that are neither hidden nor controls become nodes. i counts every
    // entry, so the index stored in a node is its position in info->types.
    for (std::size_t i = 0; i < info->types.size(); ++i) {
        const auto *c = std::get_if<const CoClassInfo *>(&info->types[i]);
        if (c && !((*c)->flags & (TypeHidden | TypeControl)))
            root->addChild(coclassNode(**c, int(i)));
    }
    // One batch: the old tree goes, the new one comes in a single insertion.
    d->tree->setUpdatesEnabled(false);
    d->tree->clear();
    d->fTypeLib = ComPtr<ITypeLib>(lib);
    d->tree->addTopLevelItem(root);
    d->tree->setUpdatesEnabled(true);
    return true;
}

void TObjectBrowser::ShowOpenError(const QString &name, HRESULT hr)
{
    QString message =
        QStringLiteral("Cannot open\r\n") + name + QStringLiteral("\r\nas a valid type library.");
    // Example for TYPE_E_UNSUPFORMAT: "Cannot open", the name, "as a valid type library." and the
    // unsupported-format sentence, each on its own line.
    if (const QString reason = reasonText(hr); !reason.isEmpty())
        message += QStringLiteral("\r\n") + reason;
    PromptService::messageDlg(message, mtError, {mbOK}, d->owner);
}

void TObjectBrowser::FinishShowing()
{
    // With no tree shown, topLevelItem(0) is null and only the signal goes out. The root sits at
    // level 0, so false agrees with CanCopyDefinition once the selection moves there.
    if (QTreeWidgetItem *root = d->tree->topLevelItem(0)) {
        root->setExpanded(true);
        d->tree->setCurrentItem(root);
    }
    emit copyDefinitionEnabledChanged(false);
}

bool TObjectBrowser::CanCopyDefinition() const
{
    const QTreeWidgetItem *item = d->tree->currentItem();
    if (!item)
        return false;
    // Levels 1 and 2 are coclasses and members. The root and the result and parameter nodes give
    // false.
    const int l = level(item);
    return l == 1 || l == 2;
}

QString TObjectBrowser::Definition() const
{
    if (!CanCopyDefinition())
        return {};
    const QString t = d->tree->currentItem()->text(0);
    // The definition is the node text up to its first blank: "Open : Method (Opens a file)" gives
    // "Open". A text without a blank is returned whole.
    const qsizetype blank = t.indexOf(u' ');
    return blank < 0 ? t : t.left(blank);
}

void TObjectBrowser::ReleaseLibrary()
{
    d->fTypeLib.reset();
}

QString TObjectBrowser::VT_To_String(unsigned vt)
{
    static const char *const names[] = {
        "Empty",
        "Null",
        "Integer short (2 byte signed)",
        "Integer long (4 byte signed)",
        "Single (4 byte floating-point)",
        "Double (8 byte floating-point)",
        "Currency",
        "Date",
        "String",
        "Automation interface",
        "Error code",
        "Boolean",
        "Variant",
        "Interface",
        "",
        "",
        "Signed Char",
        "Unsigned Char",
        "Unsigned Short",
        "Unsigned Long",
        "64-bit Integer (8 byte signed)",
        "64-bit Integer(8 byte unsigned)",
        "Signed Integer",
        "Unsigned Integer",
        "Void",
        "HResult",
        "Object or Pointer to Return Value",
        "Array",
        "C-Style Array",
        "User-Defined",
        "String",
        "Wide String",
    };
    QString t = QStringLiteral(" :");
    if (vt & VT_ARRAY)
        t += QStringLiteral("Array of ");
    // The array flag is removed before the lookup, so VT_ARRAY with base 8 gives " :Array of
    // String". A base past the table's end leaves just " :" or " :Array of ".
    const unsigned base = vt & ~unsigned(VT_ARRAY);
    if (base < std::size(names))
        t += QLatin1String(names[base]);
    return t;
}
