#pragma once
// "Export Data Files As TIFF Files": converts the data files selected in a
// folder view into multi-page TIFF files beside them, one after the other,
// with a progress bar and an abort button. The conversion is the document's
// own TIFF export; a file already open in the program is exported from its
// open document and stays open.

#include "common/widgets/elidedlabel.h"

#include <QDialog>

#include <array>

class IJovFileWindowFactory;
class QCheckBox;
class QFileSystemModel;
class QLabel;
class QProgressBar;
class QPushButton;
class QSplitter;
class QTreeView;
class TFileList;

class TBatchTIFFDlg : public QDialog
{
    Q_OBJECT

public:
    TBatchTIFFDlg(TFileList &openFiles, IJovFileWindowFactory &factory, QWidget *parent = nullptr);

    // Shows folder in the tree and its contents in the list.
    void SetFolder(const QString &folder);
    QString Folder() const;
    // While true the progress lines show and "Abort" is enabled.
    void SetSaving(bool value);
    // "Export to TIFF": every selected item of the list, in list order.
    void ExportClick();
    void AbortClick() { bAbort = true; }
    bool Aborted() const { return bAbort; }
    // One file: true when it opened as a data file (whether or not a channel
    // was exported); any failure is false.
    bool ConvertFile(const QString &path);

    QTreeView *ShellTreeView1 = nullptr;
    QTreeView *ShellListView1 = nullptr;
    std::array<QCheckBox *, 4> ChannelBoxes{}; // "Ch 1".."Ch 4"
    QLabel *HintLabel = nullptr;
    QLabel *ExportingLabel = nullptr, *ToLabel = nullptr;
    ElidedLabel *ExportingName = nullptr, *ToName = nullptr; // file names
    QPushButton *ExportBtn = nullptr, *AbortBtn = nullptr, *CloseBtn = nullptr;
    QProgressBar *ProgressBar1 = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    // "&Close", Escape and the window's close act as "Abort" while the batch
    // runs; the dialog stays up until the file in hand is done.
    void done(int result) override;

private:
    void TreeFolderChanged();
    void FitListColumns();

    TFileList &m_openFiles;
    IJovFileWindowFactory &m_factory;
    QFileSystemModel *m_treeModel = nullptr;
    QFileSystemModel *m_listModel = nullptr;
    QSplitter *m_split = nullptr;
    bool bAbort = false;
    bool bSaving = false;
};
