/*
 * Declares the Blob storage populator and its transfer job. The populator keeps the current
 * container and prefix and runs listings and deletes on a shared AzureBlobClient; the job moves
 * one blob with the same client.
 */
#pragma once
// The Blob storage back-end of the cloud browser and its transfer job.

#include "cloud/cloudpopulator.h"
#include "cloud/tcloudtransfermanager.h"
#include "platform/cloud/azureblobclient.h"

inline constexpr qint64 kAzureSingleLimit = 67108864; // larger files go as blocks
// Length of every block except the last when a file goes as blocks.
inline constexpr qint64 kAzureBlockSize = 4194304;

class TAzurePopulator final : public TCloudPopulator
{
public:
    explicit TAzurePopulator(const TCloudConnection &connection);

    TCloudConnectionType GetCloudType() const override { return cctAzure; }
    void LoadRootFiles(TCloudFiles &files) override;
    QString GetPath() const override { return FPath; }
    QString GetContainer() const override { return FContainer; }
    void SetPath(const QString &container, const QString &path, TCloudFiles &files) override;
    void GetCurrentFiles(TCloudFiles &files) override;
    bool UploadFile(const TLocalFile &localFile, const QString &basePath) override;
    bool DeleteFile(const TCloudFile &cloudFile) override;
    bool DownloadFile(const TCloudFile &cloudFile, const QString &directory) override;
    bool CreateContainer(const QString &containerName) override;

    // Static, so it maps an entry's empty container to the root container without needing a
    // populator.
    static QString ContainerOrRoot(const QString &container);
    // True with no container or with the root container selected; directory uploads are refused
    // then.
    bool IsRootContainer() const;

private:
    void ListFiles(const QString &container, const QString &prefix, TCloudFiles &files, bool recursive);
    void listTree(const QString &container, const QString &prefix, TCloudFiles &files) override;
    void startDownload(const TCloudFile &file, const QString &key, const QString &target) override;

    // Blob prefix inside FContainer. It is set through normalisedPath and cleared at the root.
    QString FPath;
    // Current container. Empty means the top-level listing of containers and root blobs.
    QString FContainer;
    std::shared_ptr<orlix::cloud::AzureBlobClient> FService;
};

class TAzureTransferJob final : public TCloudPopulatorJob
{
public:
    TAzureTransferJob(std::shared_ptr<orlix::cloud::AzureBlobClient> service, TTransferJobType jobType,
                   const QString &fileName, const QString &containerName,
                   const QString &localFilePath, std::shared_ptr<TCloudPopulator> populator);

protected:
    bool download(QString &message) override;
    bool upload(QFile &file, qint64 size, QString &message) override;

private:
    // The same client as the populator that created the job.
    std::shared_ptr<orlix::cloud::AzureBlobClient> FService;
};
