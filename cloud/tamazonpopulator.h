/*
 * Declares the S3 populator and its transfer job. The populator keeps the current bucket and
 * prefix and runs listings and deletes on a shared S3Client; the job moves one object with the
 * same client.
 */
#pragma once
// The S3 back-end of the cloud browser and its transfer job.

#include "cloud/cloudpopulator.h"
#include "cloud/tcloudtransfermanager.h"
#include "platform/cloud/s3client.h"

// This is also the length of every part except the last in a multipart upload.
inline constexpr qint64 kAmazonPartSize = 67108864; // larger files go as multipart uploads

class TAmazonPopulator final : public TCloudPopulator
{
public:
    explicit TAmazonPopulator(const TCloudConnection &connection);

    TCloudConnectionType GetCloudType() const override { return cctAmazon; }
    void LoadRootFiles(TCloudFiles &files) override;
    QString GetPath() const override { return FPath; }
    QString GetContainer() const override { return FContainer; }
    void SetPath(const QString &container, const QString &path, TCloudFiles &files) override;
    void GetCurrentFiles(TCloudFiles &files) override;
    bool UploadFile(const TLocalFile &localFile, const QString &basePath) override;
    bool DeleteFile(const TCloudFile &cloudFile) override;
    bool DownloadFile(const TCloudFile &cloudFile, const QString &directory) override;
    bool CreateContainer(const QString &containerName) override;

    // Hands out the client that this populator's jobs share.
    const std::shared_ptr<orlix::cloud::S3Client> &service() const { return FService; }

private:
    void ListFiles(const QString &bucket, const QString &prefix, TCloudFiles &files, bool recursive);
    void listTree(const QString &container, const QString &prefix, TCloudFiles &files) override;
    void startDownload(const TCloudFile &file, const QString &key, const QString &target) override;

    // Key prefix inside FContainer. SetPath sets it through normalisedPath, and it is cleared at
    // the root.
    QString FPath;
    // Current bucket. Empty means the bucket list is shown and uploads are refused.
    QString FContainer;
    std::shared_ptr<orlix::cloud::S3Client> FService;
};

class TAmazonTransferJob final : public TCloudPopulatorJob
{
public:
    TAmazonTransferJob(std::shared_ptr<orlix::cloud::S3Client> service, TTransferJobType jobType,
                   const QString &fileName, const QString &containerName,
                   const QString &localFilePath, std::shared_ptr<TCloudPopulator> populator);

protected:
    bool download(QString &message) override;
    bool upload(QFile &file, qint64 size, QString &message) override;

private:
    // The same client as the populator that created the job.
    std::shared_ptr<orlix::cloud::S3Client> FService;
};
