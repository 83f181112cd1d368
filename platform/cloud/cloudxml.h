#pragma once
// Readers of the XML answers of the S3 and Blob REST services. Every reader
// caps what it keeps (entries per page, text length) and fails with a message
// on anything it cannot read: the answers come from outside.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace orlix::cloud {

inline constexpr int kMaxXmlEntries = 10000;
inline constexpr int kMaxXmlText = 4096;

// The service's error answer: its code and message (empty when the body was
// not an error document).
struct ServiceError
{
    QString code;
    QString message;
};

// One page of a listing: names of buckets, containers, objects or blobs, the
// common prefixes (virtual folders), and the token of the next page.
struct ListPage
{
    QStringList names;
    QStringList prefixes;
    QString nextToken; // empty on the last page
};

bool parseServiceError(const QByteArray &xml, ServiceError &out);
// ListAllMyBucketsResult
bool parseS3Buckets(const QByteArray &xml, ListPage &out, QString &error);
// ListBucketResult of a version 2 listing
bool parseS3Objects(const QByteArray &xml, ListPage &out, QString &error);
// InitiateMultipartUploadResult: the upload id
bool parseS3UploadId(const QByteArray &xml, QString &uploadId, QString &error);
// EnumerationResults of a container or blob listing
bool parseAzureContainers(const QByteArray &xml, ListPage &out, QString &error);
bool parseAzureBlobs(const QByteArray &xml, ListPage &out, QString &error);

} // namespace orlix::cloud
