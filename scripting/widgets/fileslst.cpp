/*
 * Keeps a list of recently used paths in numbered settings values and mirrors it as numbered
 * actions after a separator in a menu. The constructor reads the values and builds the menu;
 * OnFileOpened changes the list and rebuilds the menu; Save writes the values back. BuildMenu
 * makes one action per entry in the same order, which is how GetFileName maps an action back to
 * its path.
 */
#include "scripting/widgets/fileslst.h"

#include "common/u16text.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>

namespace Fileslst {

QString CanonicalPath(const QString &path)
{
    return orlix::canonicalPath(path);
}

QString MenuText(const QString &text)
{
    // Doubling "&" stops Qt from reading it as a mnemonic marker; for example "a&b.qsc" becomes
    // "a&&b.qsc".
    QString out = text;
    out.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return out;
}

TFileList::TFileList(TRegistryIniFile iniFile, const QString &section, const QString &fileType,
                     QMenu *fileMenu, ClickHandler onClickFileName)
    : fSection(section), fIniFile(std::move(iniFile)), fFileType(fileType),
      fOnClickFileName(std::move(onClickFileName)), fFileMenu(fileMenu)
{
    for (int i = 1; i <= fMaxFiles; ++i) {
        const QString path = fIniFile.ReadString(fSection, fFileType + QString::number(i), {});
        // Empty values are skipped, so the list closes up any gaps among the numbered values.
        if (!path.isEmpty())
            fFiles << path;
    }
    BuildMenu();
}

TFileList::~TFileList()
{
    if (!fSaved)
        Save();
    ClearMenu();
}

bool TFileList::Save()
{
    // Values 1..n hold the entries in order; the higher ones are cleared, so
    // that an entry dropped from the list does not come back at the next start.
    for (int i = 0; i < fFiles.size(); ++i)
        fIniFile.WriteString(fSection, fFileType + QString::number(i + 1), fFiles[i]);
    // With 3 entries and fMaxFiles 5, values 4 and 5 are deleted.
    for (int i = int(fFiles.size()) + 1; i <= std::max(fMaxFiles, 5); ++i)
        fIniFile.DeleteKey(fSection, fFileType + QString::number(i));
    // Staying false on a failed write lets the destructor try again.
    fSaved = fIniFile.UpdateFile();
    return fSaved;
}

void TFileList::ClearMenu()
{
    for (QAction *item : fItems) {
        if (fFileMenu)
            fFileMenu->removeAction(item);
        delete item;
    }
    fItems.clear();
    if (fSeparator) {
        if (fFileMenu)
            fFileMenu->removeAction(fSeparator);
        delete fSeparator;
        fSeparator = nullptr;
    }
}

void TFileList::BuildMenu()
{
    // Without a menu no actions exist, so GetFileName then always returns empty.
    if (!fFileMenu || fFiles.isEmpty())
        return;
    fSeparator = fFileMenu->addSeparator();
    for (int i = 0; i < fFiles.size(); ++i) {
        const QString caption = QStringLiteral("&%1 %2").arg(i + 1).arg(
            MenuText(QFileInfo(fFiles[i]).fileName()));
        QAction *item = fFileMenu->addAction(caption);
        item->setEnabled(fFileMenu->isEnabled());
        // Using the item as the connection's context ends the connection when ClearMenu deletes
        // the item.
        QObject::connect(item, &QAction::triggered, item, [this, item] {
            if (fOnClickFileName)
                fOnClickFileName(item);
        });
        fItems.push_back(item);
    }
}

void TFileList::OnFileOpened(const QString &sFileName)
{
    ClearMenu();
    const QString key = CanonicalPath(sFileName);
    const bool listed = std::any_of(fFiles.cbegin(), fFiles.cend(), [&](const QString &f) {
        return CanonicalPath(f) == key;
    });
    // A path that is already listed keeps its place rather than moving to the front.
    if (!listed)
        fFiles.prepend(sFileName);
    // Trimming drops entries from the end, the oldest first.
    while (fFiles.size() > fMaxFiles)
        fFiles.removeLast();
    fSaved = false;
    BuildMenu();
}

QString TFileList::GetFileName(const QAction *menuClicked) const
{
    for (std::size_t i = 0; i < fItems.size(); ++i)
        if (fItems[i] == menuClicked)
            return fFiles[int(i)];
    return {};
}

} // namespace Fileslst
