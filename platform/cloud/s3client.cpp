/*
 * Builds and sends S3 requests. signedRequest works out the host and path for a bucket and key
 * (configured endpoint, virtual-hosted or path-style), signs them with Signature Version 4 and
 * returns an HttpRequest. send stamps the current time, performs the request, and retries once in
 * another region when the answer names one. Each operation passes its method, query and body to
 * send and parses any XML answer; a parse failure becomes a transport error, so ok() turns false.
 * m_regions, guarded by m_regionLock, is the only state that changes after construction.
 */
#include "platform/cloud/s3client.h"

#include "platform/cloud/cloudxml.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QSet>

namespace orlix::cloud {
namespace {

const QByteArray kDefaultRegion = "us-east-1";

// UTC time to the second in the form yyyyMMddTHHmmssZ; its first eight characters are the day used
// in the signing scope.
QByteArray amzNow()
{
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")).toLatin1();
}

// Names that may stand in a host name: virtual-hosted addressing for them,
// path-style for the rest (dotted names break the certificate's wildcard).
bool hostableBucket(const QString &bucket)
{
    // Only lowercase letters, digits and hyphens, up to 63 characters, pass. So "my-bucket" is
    // virtual-hosted, while "my.bucket" and "MyBucket" go path-style.
    if (bucket.isEmpty() || bucket.size() > 63)
        return false;
    for (const QChar c : bucket)
        if (!((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-'))
            return false;
    return true;
}

} // namespace

S3Client::S3Client(QString accessKey, QString secretKey)
    : m_accessKey(std::move(accessKey)), m_secretKey(std::move(secretKey)),
      m_endpoint(endpointOverride("ORLIX_S3_ENDPOINT"))
{
}

// Unknown buckets get the default region. The lock is needed because send may record a region from
// another thread.
QByteArray S3Client::regionOf(const QString &bucket)
{
    QMutexLocker lock(&m_regionLock);
    return m_regions.value(bucket, kDefaultRegion);
}

HttpRequest S3Client::signedRequest(const QByteArray &method, const QString &bucket,
                                    const QString &key, const HeaderList &query,
                                    const QByteArray &body, const QByteArray &amzDate)
{
    // Requests with no bucket, such as the bucket listing, are always signed for the default
    // region.
    const QByteArray region = bucket.isEmpty() ? kDefaultRegion : regionOf(bucket);
    QByteArray scheme = "https", host, path;
    const QByteArray encodedKey = key.isEmpty() ? QByteArray() : uriEncode(key, true);
    // With an overridden endpoint the bucket always goes into the path, whatever its name.
    if (m_endpoint.overridden) {
        scheme = m_endpoint.scheme;
        host = m_endpoint.host;
        path = m_endpoint.basePath;
        if (!bucket.isEmpty())
            path += '/' + uriEncode(bucket, false);
    } else {
        // Example: bucket "photos" in eu-west-1 gives host photos.s3.eu-west-1.amazonaws.com;
        // bucket "my.photos" gives host s3.eu-west-1.amazonaws.com with the path starting
        // /my.photos.
        const QByteArray regional = region == kDefaultRegion ? QByteArray("s3.amazonaws.com")
                                                             : "s3." + region + ".amazonaws.com";
        if (!bucket.isEmpty() && hostableBucket(bucket)) {
            host = bucket.toLatin1() + '.' + regional;
        } else {
            host = regional;
            if (!bucket.isEmpty())
                path = '/' + uriEncode(bucket, false);
        }
    }
    // A key adds /key. With no key, an empty path becomes "/", so a virtual-hosted bucket request
    // asks for "/" while a path-style one stays "/bucket".
    if (!encodedKey.isEmpty() || path.isEmpty())
        path += '/' + encodedKey;

    SigV4Request sig;
    sig.method = method;
    sig.encodedPath = path;
    sig.query = query;
    // The whole body is hashed and signed through x-amz-content-sha256, so the body sent must be
    // exactly this one.
    sig.payloadHash = sha256Hex(body);
    sig.amzDate = amzDate;
    sig.region = region;
    // Exactly these three headers are signed and sent. performHttp drops host and lets curl write
    // Host from the URL, so host must equal the URL's host.
    sig.headers = {{"host", host}, {"x-amz-content-sha256", sig.payloadHash},
                   {"x-amz-date", amzDate}};

    HttpRequest request;
    request.method = method;
    request.url = scheme + "://" + host + path;
    // The query in the URL is the same canonical text the signature covered, so the server
    // rebuilds identical bytes.
    const QByteArray queryText = sigV4CanonicalQuery(query);
    if (!queryText.isEmpty())
        request.url += '?' + queryText;
    request.headers = sig.headers;
    request.headers.append({"Authorization", sigV4Authorization(sig, m_accessKey.toUtf8(), m_secretKey)});
    request.body = body;
    return request;
}

HttpResponse S3Client::send(const QByteArray &method, const QString &bucket, const QString &key,
                            const HeaderList &query, const QByteArray &body,
                            const QString &downloadTo, const std::atomic<bool> *cancel)
{
    // There are at most two attempts, because the retry happens only on attempt 0. Each attempt is
    // signed anew with the current time and whatever region regionOf gives at that moment.
    for (int attempt = 0;; ++attempt) {
        HttpRequest request = signedRequest(method, bucket, key, query, body, amzNow());
        request.downloadTo = downloadTo;
        request.cancel = cancel;
        HttpResponse response = performHttp(request);
        // An answer that names the bucket's region is asked again there, once.
        const QByteArray named = response.headers.value("x-amz-bucket-region");
        // Example: a bucket taken to be in us-east-1 answers 301 with x-amz-bucket-region
        // eu-central-1; the region is stored and the request is signed and sent again there. A
        // failed first download leaves the target as it was, so the retry starts clean. Transport
        // errors, and answers naming the region already used, are returned as they are.
        if (attempt == 0 && !response.ok() && !bucket.isEmpty() && !named.isEmpty()
            && named != regionOf(bucket) && response.transportError.isEmpty()) {
            QMutexLocker lock(&m_regionLock);
            m_regions.insert(bucket, named);
            continue;
        }
        return response;
    }
}

HttpResponse S3Client::listBuckets(QStringList &names)
{
    names.clear();
    HttpResponse response = send("GET", {}, {}, {}, {});
    ListPage page;
    QString error;
    // names is cleared first and filled only from a parsed 2xx answer; a parse failure sets
    // transportError, which also makes ok() false.
    if (response.ok() && !parseS3Buckets(response.body, page, error))
        response.transportError = error;
    if (response.ok())
        names = page.names;
    return response;
}

HttpResponse S3Client::listObjects(const QString &bucket, const QString &prefix,
                                   const QString &delimiter, QStringList &keys,
                                   QStringList &prefixes)
{
    keys.clear();
    prefixes.clear();
    QSet<QString> seenTokens;
    QString token;
    // One request per page, each carrying the previous page's continuation token, with keys and
    // prefixes added up across pages. A token seen before ends the loop with an error instead of
    // asking for the same page again.
    for (;;) {
        HeaderList query = {{"list-type", "2"}, {"prefix", prefix.toUtf8()}};
        if (!delimiter.isEmpty())
            query.append({"delimiter", delimiter.toUtf8()});
        if (!token.isEmpty())
            query.append({"continuation-token", token.toUtf8()});
        // ORLIX_CLOUD_PAGE_SIZE, when set, is passed as max-keys as it stands, which lets tests
        // force small pages.
        if (qEnvironmentVariableIsSet("ORLIX_CLOUD_PAGE_SIZE"))
            query.append({"max-keys", qgetenv("ORLIX_CLOUD_PAGE_SIZE")});
        HttpResponse response = send("GET", bucket, {}, query, {});
        // A failed page returns at once; keys and prefixes then hold only the pages before it.
        if (!response.ok())
            return response;
        ListPage page;
        QString error;
        if (!parseS3Objects(response.body, page, error)) {
            response.transportError = error;
            return response;
        }
        keys += page.names;
        prefixes += page.prefixes;
        if (page.nextToken.isEmpty())
            return response;
        if (seenTokens.contains(page.nextToken)) {
            response.transportError =
                QCoreApplication::translate("S3Client",
                                            "The listing of %1 repeats a continuation token")
                    .arg(bucket);
            return response;
        }
        seenTokens.insert(page.nextToken);
        token = page.nextToken;
    }
}

HttpResponse S3Client::createBucket(const QString &bucket)
{
    return send("PUT", bucket, {}, {}, {});
}

HttpResponse S3Client::deleteBucket(const QString &bucket)
{
    return send("DELETE", bucket, {}, {}, {});
}

HttpResponse S3Client::deleteObject(const QString &bucket, const QString &key)
{
    return send("DELETE", bucket, key, {}, {});
}

HttpResponse S3Client::getObject(const QString &bucket, const QString &key,
                                 const QString &targetPath, const std::atomic<bool> *cancel)
{
    return send("GET", bucket, key, {}, {}, targetPath, cancel);
}

HttpResponse S3Client::putObject(const QString &bucket, const QString &key, const QByteArray &data,
                                 const std::atomic<bool> *cancel)
{
    return send("PUT", bucket, key, {}, data, {}, cancel);
}

HttpResponse S3Client::initiateMultipartUpload(const QString &bucket, const QString &key,
                                               QString &uploadId)
{
    // The "uploads" query with an empty value starts a multipart upload. The id parsed from the
    // answer is needed by every later part, completion and abort.
    HttpResponse response = send("POST", bucket, key, {{"uploads", ""}}, {});
    QString error;
    if (response.ok() && !parseS3UploadId(response.body, uploadId, error))
        response.transportError = error;
    return response;
}

HttpResponse S3Client::uploadPart(const QString &bucket, const QString &key,
                                  const QString &uploadId, int partNumber, const QByteArray &data,
                                  QByteArray &etag, const std::atomic<bool> *cancel)
{
    HttpResponse response = send("PUT", bucket, key,
                                 {{"partNumber", QByteArray::number(partNumber)},
                                  {"uploadId", uploadId.toUtf8()}},
                                 data, {}, cancel);
    // The ETag header is copied even from a failed answer. A 2xx answer without one is made an
    // error, because completion needs the ETag of every part.
    etag = response.headers.value("etag");
    if (response.ok() && etag.isEmpty())
        response.transportError =
            QCoreApplication::translate("S3Client", "The part's answer names no ETag");
    return response;
}

// toHtmlEscaped turns quotes, angle brackets and ampersands into entities, so a quoted ETag keeps
// the XML well-formed.
static QByteArray xmlEscaped(const QByteArray &text)
{
    return QString::fromUtf8(text).toHtmlEscaped().toUtf8();
}

HttpResponse S3Client::completeMultipartUpload(const QString &bucket, const QString &key,
                                               const QString &uploadId,
                                               const QList<QByteArray> &etags)
{
    // Parts are numbered by their position in etags, so etags[0] must belong to part 1 and no part
    // may be left out.
    QByteArray body = "<CompleteMultipartUpload>";
    for (int i = 0; i < etags.size(); ++i)
        body += "<Part><PartNumber>" + QByteArray::number(i + 1) + "</PartNumber><ETag>"
                + xmlEscaped(etags.at(i)) + "</ETag></Part>";
    body += "</CompleteMultipartUpload>";
    HttpResponse response = send("POST", bucket, key, {{"uploadId", uploadId.toUtf8()}}, body);
    // The service may report a failure inside a 200 answer.
    ServiceError error;
    if (response.ok() && parseServiceError(response.body, error) && !error.code.isEmpty())
        response.transportError = error.code + QStringLiteral(": ") + error.message;
    return response;
}

HttpResponse S3Client::abortMultipartUpload(const QString &bucket, const QString &key,
                                            const QString &uploadId)
{
    return send("DELETE", bucket, key, {{"uploadId", uploadId.toUtf8()}}, {});
}

} // namespace orlix::cloud
