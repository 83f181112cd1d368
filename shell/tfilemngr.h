#pragma once
// TFileMngr: the file manager window. It owns the open-documents list, shows
// the open data files and workspaces, opens files from its folder view and
// its file dialog, and receives the window messages through which windows
// report that they closed and automation asks for documents to be opened,
// created or closed.

#include "common/widgets/elidedlabel.h"
#include "datafile/iorlixwindow.h"
#include "datafile/tfilelist.h"
#include "shell/ifilemngrcommands.h"
#include "shell/tfilelistpromptservice.h"
#include "viewer/torlixwindowfactory.h"

#include <QWidget>

#include <cstdint>
#include <memory>

class QFileSystemModel;
class QLabel;
class QListWidget;
class QTabWidget;
class QToolButton;
class QTreeView;
class QTreeWidget;
class QTreeWidgetItem;
class QComboBox;
class TSearchIndexer;
class TSearchPage;
class TFilerecovdlg;
class TBatchTIFFDlg;
class TMainform;

class TFileMngr : public QWidget, public IOrlixWindow, public IFileMngrCommands
{
    Q_OBJECT
public:
    explicit TFileMngr(QWidget *parent = nullptr);
    ~TFileMngr() override;

    // ---- public fields ----
    // The data file named on the command line, opened right after the first show.
    QString commandLineFile;
    // The recovery dialog that a Yes to the recovery question shows: made at
    // that first use and kept, unless one was set before.
    TFilerecovdlg *filerecovdlg = nullptr;
    // "Export Data Files As TIFF Files", made at its first use and kept.
    TBatchTIFFDlg *BatchTIFFDlg = nullptr;
    TOrlixWindowFactory &WindowFactory() { return m_factory; }
    TFileList &fileList() override { return *m_fileList; }

    // ---- public operations ----
    bool OpenQELFile(const QString &fileName) override;
    void UpdateFileView() override;
    void OnWorkspaceConverted(const QString &workspacename, const QString &fname);
    TJovFile *Workspaces(int wkIndex) const;
    void OpenDataFileButtonClick() override;
    void CloseFileBtnClick();
    void newWorkspaceButtonClick() override;
    bool SaveWorkspaceAsDataFile(TJovFile &workspace, const QString &fileName) override;
    QString ShellTreeFolder() const override;

    // ---- IOrlixWindow: the one window File > Close leaves alone ----
    bool ClosableFromMainWindow() const override { return false; }
    void NewViewerClick();
    void NewOScopeClick();
    void NewVideoWndClick();
    // "Batch Files": the batch TIFF export over the current folder.
    void TeSpeedButton1Click();
    // "File Properties": the selected data file's or workspace's properties.
    void TeSpeedButton2Click();
    // "Download": the cloud browser over the main window's account.
    void TeSpeedButton5Click();
    void SetMainform(TMainform *mainform) { m_mainform = mainform; }
    // The index the "Search For Files" page queries and the folders of opened
    // files are walked for.
    void SetSearchIndexer(TSearchIndexer *indexer);
    TSearchPage *SearchPage() const { return m_searchPage; }

signals:
    // The properties dialog wrote this data file's property set.
    void PropertiesWritten(const QString &fileName);

public:

    // ---- controls, by their design names ----
    QTabWidget *TeSPageControl1 = nullptr;
    QWidget *ShellPage = nullptr;
    QWidget *OpenedFilePage = nullptr;
    QWidget *WorkspacePage = nullptr;
    QWidget *Search = nullptr;
    QTreeView *ShellTreeView1 = nullptr;
    QTreeView *ShellListView1 = nullptr;
    QComboBox *ShellComboBox1 = nullptr;
    ElidedLabel *Label1 = nullptr;
    // "Opened Files": column 0 shows the file name without folder; the item
    // keeps the full path and its document.
    QTreeWidget *ListBox1 = nullptr;
    QListWidget *ListBox2 = nullptr;
    QToolButton *TeSpeedButton5 = nullptr;
    QToolButton *OpenDataFileButton = nullptr;
    QToolButton *TeSpeedButton2 = nullptr;
    QToolButton *TeSpeedButton3 = nullptr;
    QToolButton *newWorkspaceButton = nullptr;
    QToolButton *TeSpeedButton4 = nullptr;
    QToolButton *TeSpeedButton6 = nullptr;
    QToolButton *CloseFileBtn = nullptr;
    QToolButton *TeSpeedButton1 = nullptr;

    // The full path of a "Opened Files" item and the text of a workspace item.
    static QString ItemFileName(const QTreeWidgetItem *item);

protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void CreateControls();
    void OpenCommandLineFile();
    void SetShellFolder(const QString &folder);
    void WMCLOSEORLIXWINDOW(std::int64_t windowId);
    TJovFile *WMOPENQELFILE(const QString &fileName);
    TJovFile *WMNEWWORKSPACE(std::int64_t channel, std::int64_t templateKey);
    void WMCLOSEFILE(std::int64_t documentKey);
    TJovFile *WMCREATEWORKSPACE(std::int64_t width, std::int64_t height);
    TJovFile *CreateWorkspace(std::int32_t frameWidth, std::int32_t frameHeight);
    TJovFile *NewWorkspace(TJovFile *templateFile, int templateChIndex);
    void AddOpenedFile(const QString &name, TJovFile *document);
    void RemoveOpenedFile(const QString &name);
    void AddWorkspace(const QString &name, TJovFile *document);
    void RemoveWorkspace(const QString &name);
    void RemoveItemOf(const TJovFile *document);
    void OfferRecovery(const QString &fname);
    void OpenFromDialogOrShell(const QString &fname, bool catchErrors);
    // The listed document of a pointer value; null when no listed document has it.
    TJovFile *ListedDocument(std::int64_t key) const;
    // The selected document of the active page ("Opened Files" or "Workspaces").
    TJovFile *SelectedDocument(bool openedFilesOnly) const;
    TJovFile *LastDocument() const;

    bool bInitialized = false;
    TMainform *m_mainform = nullptr;
    TOrlixWindowFactory m_factory;
    TFileListPromptService m_prompts;
    std::unique_ptr<TFileList> m_fileList;
    std::unique_ptr<TFilerecovdlg> m_ownRecovdlg;
    QFileSystemModel *m_treeModel = nullptr;
    QFileSystemModel *m_listModel = nullptr;
    TSearchPage *m_searchPage = nullptr;
    TSearchIndexer *m_searchIndexer = nullptr;
};
