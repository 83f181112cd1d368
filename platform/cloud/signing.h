#pragma once
// Request signing of the two cloud services: Signature Version 4 of S3 and
// the Shared Key scheme of Blob storage. Pure functions of their inputs, so
// the tests can hold them against published examples and outside signers.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace orlix::cloud {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

QByteArray sha256Hex(const QByteArray &data);
QByteArray hmacSha256(const QByteArray &key, const QByteArray &data);

// RFC 3986 percent-encoding of UTF-8 text: unreserved characters stay, every
// other byte becomes %XX (upper-case hex). keepSlash leaves "/" as it is.
QByteArray uriEncode(const QString &text, bool keepSlash);

struct SigV4Request
{
    QByteArray method;
    QByteArray encodedPath;        // already encoded, as sent: "/bucket/my%20key"
    HeaderList query;              // decoded names and values
    HeaderList headers;            // every header sent, "host" included
    QByteArray payloadHash;        // hex SHA-256 of the body, as in x-amz-content-sha256
    QByteArray amzDate;            // 20130524T000000Z
    QByteArray region;             // us-east-1
    QByteArray service = "s3";
};

// The canonical request, the string to sign and the Authorization value.
QByteArray sigV4CanonicalRequest(const SigV4Request &request);
QByteArray sigV4Authorization(const SigV4Request &request, const QByteArray &accessKey,
                              const QString &secretKey);
// The canonical query text: encoded names and values, sorted.
QByteArray sigV4CanonicalQuery(const HeaderList &query);

struct SharedKeyRequest
{
    QByteArray method;
    QByteArray account;
    QByteArray encodedPath; // as sent, the account's segment included on path-style hosts
    HeaderList query;       // decoded
    HeaderList headers;     // every header sent
};

QByteArray sharedKeyStringToSign(const SharedKeyRequest &request);
// Empty with an error when the account key is not Base64.
QByteArray sharedKeyAuthorization(const SharedKeyRequest &request, const QString &accountKey,
                                  QString &error);

} // namespace orlix::cloud
