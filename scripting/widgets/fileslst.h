#pragma once
// The recently used script files: full paths kept as numbered values of a
// settings section and shown as numbered items at the end of a menu. Read
// when made; written back by Save(), and when destroyed unless saved since
// the last change.

#include "platform/settings/tregistryinifile.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QAction;
class QMenu;

namespace Fileslst {

class TFileList
{
public:
    using ClickHandler = std::function<void(QAction *menuClicked)>;

    // Reads the values fileType followed by 1 to 5 of section (the non-empty
    // ones, in this order) and appends their items to fileMenu.
    TFileList(TRegistryIniFile iniFile, const QString &section, const QString &fileType,
              QMenu *fileMenu, ClickHandler onClickFileName);
    // Saves what was not saved yet; a failure here reaches nobody.
    ~TFileList();
    TFileList(const TFileList &) = delete;
    TFileList &operator=(const TFileList &) = delete;

    const QString &Section() const { return fSection; }
    int MaxFiles() const { return fMaxFiles; }
    void SetMaxFiles(int maxFiles)
    {
        fMaxFiles = maxFiles;
        fSaved = false;
    }
    const QStringList &Files() const { return fFiles; }
    // Writes the entries as the values 1 to n and clears the values above n;
    // false when the settings file could not be written (IniFile().lastError()
    // says why, and the next Save() or the destructor tries again).
    bool Save();
    const TRegistryIniFile &IniFile() const { return fIniFile; }

    // A script file was read: it goes first unless it is listed already.
    void OnFileOpened(const QString &sFileName);
    // The path shown by menuClicked; empty when the item is none of the list's.
    QString GetFileName(const QAction *menuClicked) const;
    // The list's items (the separator not included), in order.
    const std::vector<QAction *> &Items() const { return fItems; }

private:
    void BuildMenu();
    void ClearMenu();

    QString fSection;
    TRegistryIniFile fIniFile;
    QString fFileType;
    ClickHandler fOnClickFileName;
    int fMaxFiles = 5;
    QAction *fSeparator = nullptr;
    QMenu *fFileMenu = nullptr;
    QStringList fFiles;
    std::vector<QAction *> fItems;
    bool fSaved = false;
};

// The key a path is compared by: its canonical form when the file exists,
// else its cleaned absolute form.
QString CanonicalPath(const QString &path);
// A menu caption showing text as it stands ("&" doubled).
QString MenuText(const QString &text);

} // namespace Fileslst
