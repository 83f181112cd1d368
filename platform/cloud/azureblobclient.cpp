/*
 * Sends the Blob storage operations of AzureBlobClient through one private send(), which builds
 * the request path, adds the date, version and length headers, signs the request with the
 * account's Shared Key and hands it to performHttp. The public operations only choose the method,
 * container, blob, query, body and extra headers. The two listing methods request one page after
 * another, read each page with the cloudxml readers and follow NextMarker until it is empty. The
 * endpoint is read once in the constructor, from the ORLIX_AZURE_BLOB_ENDPOINT override when set.
 */
#include "platform/cloud/azureblobclient.h"

#include "platform/cloud/cloudxml.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>
#include <QSet>

namespace orlix::cloud {
namespace {

// Sent as x-ms-version on every request, and so included in what the Shared Key signs.
const QByteArray kServiceVersion = "2020-10-02";

// QLocale::c() keeps the day and month names in English whatever the user's locale is, as the
// x-ms-date header needs.
QByteArray rfc1123Now()
{
    return QLocale::c()
        .toString(QDateTime::currentDateTimeUtc(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"))
        .toLatin1();
}

} // namespace

AzureBlobClient::AzureBlobClient(QString accountName, QString accountKey)
    : m_account(std::move(accountName)), m_accountKey(std::move(accountKey)),
      m_endpoint(endpointOverride("ORLIX_AZURE_BLOB_ENDPOINT"))
{
    // Without an override the host is "<account>.blob.core.windows.net" over https and basePath
    // stays empty. With an override, the emulator's scheme, host and account path are used
    // unchanged.
    if (!m_endpoint.overridden) {
        m_endpoint.scheme = "https";
        m_endpoint.host = uriEncode(m_account, false) + ".blob.core.windows.net";
    }
}

HttpResponse AzureBlobClient::send(const QByteArray &method, const QString &container,
                                   const QString &blob, const HeaderList &query,
                                   const QByteArray &body, HeaderList headers,
                                   const QString &downloadTo, const std::atomic<bool> *cancel)
{
    // Container names are letters, digits and "-", or "$root": sent as they are.
    QByteArray path = m_endpoint.basePath + '/' + uriEncode(container, false).replace("%24", "$");
    // An empty blob name addresses the container itself, which the container and listing calls
    // rely on.
    if (!blob.isEmpty())
        path += '/' + uriEncode(blob, true);

    headers.append({"x-ms-date", rfc1123Now()});
    headers.append({"x-ms-version", kServiceVersion});
    // An empty body still gets "0", as createContainer's PUT does.
    if (method == "PUT" || method == "POST")
        headers.append({"Content-Length", QByteArray::number(body.size())});

    SharedKeyRequest sig;
    sig.method = method;
    sig.account = m_account.toUtf8();
    sig.encodedPath = path;
    sig.query = query;
    sig.headers = headers;
    QString error;
    const QByteArray authorization = sharedKeyAuthorization(sig, m_accountKey, error);
    // An empty authorization means the signing failed. No request is sent, and the response
    // carries only the reason.
    if (authorization.isEmpty()) {
        HttpResponse response;
        response.transportError = error;
        return response;
    }

    HttpRequest request;
    request.method = method;
    request.url = m_endpoint.scheme + "://" + m_endpoint.host + path;
    QByteArray queryText;
    // Builds the query in the list's order: the first pair gets '?' and the rest '&'. For example,
    // {{"restype","container"},{"comp","list"}} becomes "?restype=container&comp=list".
    for (const auto &[name, value] : query) {
        queryText += queryText.isEmpty() ? '?' : '&';
        queryText += uriEncode(QString::fromUtf8(name), false) + '='
                     + uriEncode(QString::fromUtf8(value), false);
    }
    request.url += queryText;
    request.headers = headers;
    // Appended after signing, so Authorization is not among the signed headers.
    request.headers.append({"Authorization", authorization});
    request.body = body;
    request.downloadTo = downloadTo;
    request.cancel = cancel;
    return performHttp(request);
}

HttpResponse AzureBlobClient::listContainers(QStringList &names, bool &rootExists)
{
    // Both outputs are reset first. After a failure partway through, names may already hold the
    // pages read before it.
    names.clear();
    rootExists = false;
    QSet<QString> seen;
    QString marker;
    for (;;) {
        HeaderList query = {{"comp", "list"}};
        if (!marker.isEmpty())
            query.append({"marker", marker.toUtf8()});
        // An empty container and blob address the account itself, which is the path the
        // account-level listing uses.
        HttpResponse response = send("GET", {}, {}, query, {});
        if (!response.ok())
            return response;
        ListPage page;
        QString error;
        // A page that cannot be read comes back as the response with the parser's message in
        // transportError.
        if (!parseAzureContainers(response.body, page, error)) {
            response.transportError = error;
            return response;
        }
        for (const QString &name : std::as_const(page.names)) {
            // "$root" is reported only through rootExists and never appears in names.
            if (name == QLatin1String(kAzureRootContainer))
                rootExists = true;
            else
                names.append(name);
        }
        if (page.nextToken.isEmpty())
            return response;
        // Without this set, a service that returned a marker again would make the loop run
        // forever. Only exact repeats are caught.
        if (seen.contains(page.nextToken)) {
            response.transportError = QCoreApplication::translate(
                "AzureBlobClient", "The container listing repeats a marker");
            return response;
        }
        seen.insert(page.nextToken);
        marker = page.nextToken;
    }
}

HttpResponse AzureBlobClient::listBlobs(const QString &container, const QString &prefix,
                                        const QString &delimiter, QStringList &blobs,
                                        QStringList &prefixes)
{
    blobs.clear();
    prefixes.clear();
    QSet<QString> seen;
    QString marker;
    for (;;) {
        HeaderList query = {{"restype", "container"}, {"comp", "list"}};
        if (!prefix.isEmpty())
            query.append({"prefix", prefix.toUtf8()});
        if (!delimiter.isEmpty())
            query.append({"delimiter", delimiter.toUtf8()});
        if (!marker.isEmpty())
            query.append({"marker", marker.toUtf8()});
        // The variable's value is passed unchanged as maxresults, so tests can force short pages.
        if (qEnvironmentVariableIsSet("ORLIX_CLOUD_PAGE_SIZE"))
            query.append({"maxresults", qgetenv("ORLIX_CLOUD_PAGE_SIZE")});
        HttpResponse response = send("GET", container, {}, query, {});
        if (!response.ok())
            return response;
        ListPage page;
        QString error;
        if (!parseAzureBlobs(response.body, page, error)) {
            response.transportError = error;
            return response;
        }
        // Results from every page are accumulated; a delimiter makes the service report virtual
        // folders in prefixes.
        blobs += page.names;
        prefixes += page.prefixes;
        if (page.nextToken.isEmpty())
            return response;
        if (seen.contains(page.nextToken)) {
            response.transportError =
                QCoreApplication::translate("AzureBlobClient", "The listing of %1 repeats a marker")
                    .arg(container);
            return response;
        }
        seen.insert(page.nextToken);
        marker = page.nextToken;
    }
}

HttpResponse AzureBlobClient::createContainer(const QString &container)
{
    // restype=container is what makes this PUT, and the DELETE below, address the container rather
    // than a blob.
    return send("PUT", container, {}, {{"restype", "container"}}, {});
}

HttpResponse AzureBlobClient::deleteContainer(const QString &container)
{
    return send("DELETE", container, {}, {{"restype", "container"}}, {});
}

HttpResponse AzureBlobClient::deleteBlob(const QString &container, const QString &blob)
{
    return send("DELETE", container, blob, {}, {});
}

HttpResponse AzureBlobClient::getBlob(const QString &container, const QString &blob,
                                      const QString &targetPath, const std::atomic<bool> *cancel)
{
    // The body goes to targetPath through downloadTo, and the transfer can be stopped through
    // cancel.
    return send("GET", container, blob, {}, {}, {}, targetPath, cancel);
}

HttpResponse AzureBlobClient::putBlockBlob(const QString &container, const QString &blob,
                                           const QByteArray &data, const std::atomic<bool> *cancel)
{
    // A single-request upload of the whole blob; x-ms-blob-type is one of the signed headers.
    return send("PUT", container, blob, {}, data, {{"x-ms-blob-type", "BlockBlob"}}, {}, cancel);
}

HttpResponse AzureBlobClient::putBlock(const QString &container, const QString &blob,
                                       const QByteArray &blockId, const QByteArray &data,
                                       const std::atomic<bool> *cancel)
{
    // The raw block id goes into the query here and is URL-encoded only once, by send's query
    // loop.
    return send("PUT", container, blob, {{"comp", "block"}, {"blockid", blockId}}, data, {}, {},
                cancel);
}

HttpResponse AzureBlobClient::putBlockList(const QString &container, const QString &blob,
                                           const QList<QByteArray> &blockIds)
{
    // The block ids are listed in the order given, and that order sets the order of the blocks in
    // the committed blob. send adds Content-Length for this PUT.
    QByteArray body = "<?xml version=\"1.0\" encoding=\"utf-8\"?><BlockList>";
    for (const QByteArray &id : blockIds)
        body += "<Uncommitted>" + id + "</Uncommitted>";
    body += "</BlockList>";
    return send("PUT", container, blob, {{"comp", "blocklist"}}, body);
}

} // namespace orlix::cloud
