#pragma once
// A client of the S3 REST interface: the listing, bucket, object and
// multipart operations the cloud browser needs, each signed with Signature
// Version 4. Safe to share between threads. The secret key is used only to
// sign and is never part of a message or an answer.

#include "platform/cloud/cloudendpoint.h"
#include "platform/cloud/httpclient.h"

#include <QHash>
#include <QMutex>
#include <QStringList>

namespace orlix::cloud {

class S3Client
{
public:
    S3Client(QString accessKey, QString secretKey);

    // Listings follow every continuation token; a token seen twice ends the
    // listing with an error.
    HttpResponse listBuckets(QStringList &names);
    HttpResponse listObjects(const QString &bucket, const QString &prefix, const QString &delimiter,
                             QStringList &keys, QStringList &prefixes);
    HttpResponse createBucket(const QString &bucket);
    HttpResponse deleteBucket(const QString &bucket);
    HttpResponse deleteObject(const QString &bucket, const QString &key);
    HttpResponse getObject(const QString &bucket, const QString &key, const QString &targetPath,
                           const std::atomic<bool> *cancel = nullptr);
    HttpResponse putObject(const QString &bucket, const QString &key, const QByteArray &data,
                           const std::atomic<bool> *cancel = nullptr);
    HttpResponse initiateMultipartUpload(const QString &bucket, const QString &key, QString &uploadId);
    HttpResponse uploadPart(const QString &bucket, const QString &key, const QString &uploadId,
                            int partNumber, const QByteArray &data, QByteArray &etag,
                            const std::atomic<bool> *cancel = nullptr);
    HttpResponse completeMultipartUpload(const QString &bucket, const QString &key,
                                         const QString &uploadId, const QList<QByteArray> &etags);
    HttpResponse abortMultipartUpload(const QString &bucket, const QString &key,
                                      const QString &uploadId);

    // For the tests: the request as it would be sent at amzDate.
    HttpRequest signedRequest(const QByteArray &method, const QString &bucket, const QString &key,
                              const HeaderList &query, const QByteArray &body,
                              const QByteArray &amzDate);

private:
    HttpResponse send(const QByteArray &method, const QString &bucket, const QString &key,
                      const HeaderList &query, const QByteArray &body,
                      const QString &downloadTo = {}, const std::atomic<bool> *cancel = nullptr);
    QByteArray regionOf(const QString &bucket);

    QString m_accessKey;
    QString m_secretKey;
    CloudEndpoint m_endpoint;
    QMutex m_regionLock;
    QHash<QString, QByteArray> m_regions; // buckets whose answers named another region
};

} // namespace orlix::cloud
