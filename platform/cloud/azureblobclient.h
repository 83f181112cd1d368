#pragma once
// A client of the Blob storage REST interface: the container, listing, blob
// and block operations the cloud browser needs, each signed with the
// account's Shared Key at a fixed service version. Safe to share between
// threads. The account key is used only to sign.

#include "platform/cloud/cloudendpoint.h"
#include "platform/cloud/httpclient.h"

#include <QStringList>

namespace orlix::cloud {

inline constexpr char kAzureRootContainer[] = "$root";

class AzureBlobClient
{
public:
    AzureBlobClient(QString accountName, QString accountKey);

    // Listings follow every marker; a marker seen twice ends with an error.
    // rootExists tells whether the account has the root container.
    HttpResponse listContainers(QStringList &names, bool &rootExists);
    HttpResponse listBlobs(const QString &container, const QString &prefix,
                           const QString &delimiter, QStringList &blobs, QStringList &prefixes);
    HttpResponse createContainer(const QString &container);
    HttpResponse deleteContainer(const QString &container);
    HttpResponse deleteBlob(const QString &container, const QString &blob);
    HttpResponse getBlob(const QString &container, const QString &blob, const QString &targetPath,
                         const std::atomic<bool> *cancel = nullptr);
    HttpResponse putBlockBlob(const QString &container, const QString &blob, const QByteArray &data,
                              const std::atomic<bool> *cancel = nullptr);
    // blockId: the id as made (not yet URL-encoded).
    HttpResponse putBlock(const QString &container, const QString &blob, const QByteArray &blockId,
                          const QByteArray &data, const std::atomic<bool> *cancel = nullptr);
    HttpResponse putBlockList(const QString &container, const QString &blob,
                              const QList<QByteArray> &blockIds);

private:
    HttpResponse send(const QByteArray &method, const QString &container, const QString &blob,
                      const HeaderList &query, const QByteArray &body, HeaderList extraHeaders = {},
                      const QString &downloadTo = {}, const std::atomic<bool> *cancel = nullptr);

    QString m_account;
    QString m_accountKey;
    CloudEndpoint m_endpoint;
};

} // namespace orlix::cloud
