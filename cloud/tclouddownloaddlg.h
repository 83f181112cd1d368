#pragma once
// The cloud browser: the local disk and the cloud account side by side,
// downloads, uploads, deletes, new buckets or containers, the running
// transfers and a log. Transfers started here go on after it closes; work
// that transfer threads produce for it reaches it only by queued calls.

#include "cloud/cloudpopulator.h"
#include "cloud/tcloudtransfermanager.h"

#include <QDialog>
#include <QListWidget>

#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QTabWidget;
class QTimer;
class QToolButton;

// A file list that reports drags and drops to its dialog.
class TCloudFileListWidget : public QListWidget
{
    Q_OBJECT
public:
    using QListWidget::QListWidget;
    std::function<bool(QObject *source)> accepts;
    std::function<void()> dropped;

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
};

class TCloudDownloadDlg : public QDialog
{
    Q_OBJECT
public:
    TCloudDownloadDlg(const QString &sessionName, const QString &accountName,
                      const QString &accountKey, const QString &serviceName,
                      QWidget *parent = nullptr);
    ~TCloudDownloadDlg() override;

    static TCloudConnectionType StringToCloudType(const QString &name);

    // The local folder at the last log call, without its trailing "/".
    QString lastDownloadFolder;

    // Set-up at every activation: both panes back at the drive list and the root.
    void FormActivate();

    // Operations behind the buttons, popups and keys (tests call them too).
    void ShowDriveList();
    void OpenLocalPath(QString path);
    void OpenCloudPath(const QString &container, const QString &path);
    void RefreshLocalFiles();
    void RefreshCloudFiles();
    void DownloadSelectedFiles();
    void UploadSelected();
    void DeleteSelected();
    void CreateContainerAsked();
    void LocalHome() { ShowDriveList(); }
    void LocalBack();
    void CloudHome();
    void CloudBack();
    void LocalPathEntered();
    void CloudPathEntered();
    void LocalDoubleClicked();
    void CloudDoubleClicked();
    void CreateLocalFolder();
    void updateCloudPopup();
    bool cloudAcceptsDrag(QObject *source) const;

    const QString &localPath() const { return FLocalPath; }
    TCloudPopulator *populator() const { return FPopulator.get(); }

    // Controls
    QToolButton *ManageButton = nullptr;
    QLabel *Label1 = nullptr;
    QTabWidget *PageControl1 = nullptr;
    QToolButton *LocalHomeButton = nullptr;
    QToolButton *LocalBackButton = nullptr;
    QLineEdit *LocalPathField = nullptr;
    TCloudFileListWidget *LocalFilesList = nullptr;
    QToolButton *CloudHomeButton = nullptr;
    QToolButton *CloudBackButton = nullptr;
    QLineEdit *CloudPathField = nullptr;
    TCloudFileListWidget *CloudFilesList = nullptr;
    QTableWidget *TransferGrid = nullptr;
    QPlainTextEdit *LogMemo = nullptr;
    QCheckBox *EnableErrorLoggingCheck = nullptr;
    QCheckBox *EnableInfoLoggingCheck = nullptr;
    QPushButton *ClearLogButton = nullptr;
    QPushButton *Button1 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QPushButton *BitBtn2 = nullptr;
    QPushButton *BitBtn1 = nullptr;
    QMenu *LocalPopup = nullptr;
    QMenu *cloudPopup = nullptr;
    QAction *CloudDownloadItem = nullptr;
    QAction *DeleteItem = nullptr;
    QAction *CreateContainerItem = nullptr;
    QAction *RefreshCloudItem = nullptr;

protected:
    bool event(QEvent *event) override;

private:
    void buildForm();
    void InitPopulator();
    void UpdateLocalFilesList();
    void UpdateCloudFilesList();
    QList<TLocalFile> GetSelectedLocalFiles() const;
    QList<TCloudFile> GetSelectedCloudFiles() const;
    void InitTransferTable();
    void TransferJobUpdated(TCloudTransferJob *job);
    void LogHook(const QString &msg, TCloudLoggerType type);

    std::unique_ptr<TCloudConnection> currentConnection;
    std::shared_ptr<TCloudLogger> FLogger;
    std::shared_ptr<TCloudPopulator> FPopulator;
    QString FLocalPath;
    TLocalFiles FLocalFiles;
    TCloudFiles FCloudFiles;
    TTransferJobUpdateListener m_listener;
    QTimer *m_delayedRefresh = nullptr;
};
