/*
 * Carries out one HTTP exchange through libcurl, which is loaded on first use. performHttp checks
 * the URL's scheme and host, locks a download's target, sets up an easy handle and lets curl drive
 * onHeader, onBody, onRead and onProgress, which all share one Exchange record. Headers land in
 * the response as they arrive, and each status line starts a fresh set. A 2xx body streams into
 * the DownloadTemp file when downloadTo is set; any other body goes into the capped response body.
 * After the transfer, the file replaces the target only when the status is 2xx, no write failed
 * and the byte count matches any announced length; otherwise it is discarded.
 */
#include "platform/cloud/httpclient.h"

#include <QCoreApplication>

#include "platform/cloud/cloudxml.h"
#include "platform/cloud/downloadtemp.h"
#include "platform/cloud/systemlibrary_p.h"

#include <curl/curl.h>

#include <cstring>
#include <memory>

namespace orlix::cloud {
namespace {

// libcurl, with the TLS, Kerberos, LDAP and other libraries under it, is
// loaded at the first exchange rather than at every start of the program:
// most sessions never reach the cloud.
struct CurlLibrary
{
    QString error; // why the library could not be loaded; empty when it was
    // Entry points bound by name from the loaded library. They start null from lib{}, and
    // performHttp calls none of them unless error is empty.
    CURLcode (*global_init)(long);
    CURL *(*easy_init)();
    CURLcode (*easy_setopt)(CURL *, CURLoption, ...);
    CURLcode (*easy_perform)(CURL *);
    CURLcode (*easy_getinfo)(CURL *, CURLINFO, ...);
    void (*easy_cleanup)(CURL *);
    const char *(*easy_strerror)(CURLcode);
    curl_slist *(*slist_append)(curl_slist *, const char *);
    void (*slist_free_all)(curl_slist *);
};

// The function-local static is initialised by the first caller only, and C++ makes that
// initialisation thread-safe, so concurrent first exchanges wait for a single load. A failed load
// is kept as well: every later call returns the same error without trying again.
const CurlLibrary &curlLibrary()
{
    static const CurlLibrary loaded = [] {
        CurlLibrary lib{};
        // The soname the development package's libcurl.so names; never unloaded.
        void *library = openSystemLibrary("libcurl.so.4", "libcurl", &lib.error);
        if (!library)
            return lib;
        // Each bindEntry call stands before "&& ok", so every entry point is still bound after an
        // earlier one fails; ok ends false if any of them failed.
        bool ok = bindEntry(library, "libcurl", "curl_global_init", lib.global_init, &lib.error);
        ok = bindEntry(library, "libcurl", "curl_easy_init", lib.easy_init, &lib.error) && ok;
        ok = bindEntry(library, "libcurl", "curl_easy_setopt", lib.easy_setopt, &lib.error) && ok;
        ok = bindEntry(library, "libcurl", "curl_easy_perform", lib.easy_perform, &lib.error) && ok;
        ok = bindEntry(library, "libcurl", "curl_easy_getinfo", lib.easy_getinfo, &lib.error) && ok;
        ok = bindEntry(library, "libcurl", "curl_easy_cleanup", lib.easy_cleanup, &lib.error) && ok;
        ok = bindEntry(library, "libcurl", "curl_easy_strerror", lib.easy_strerror, &lib.error) && ok;
        ok = bindEntry(library, "libcurl", "curl_slist_append", lib.slist_append, &lib.error) && ok;
        ok = bindEntry(library, "libcurl", "curl_slist_free_all", lib.slist_free_all, &lib.error) && ok;
        // Once, before any handle exists (the first call is not thread-safe).
        if (ok && lib.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
            lib.error =
                QCoreApplication::translate("HttpClient", "libcurl could not be initialised");
        return lib;
    }();
    return loaded;
}

// State shared by the curl callbacks of one performHttp call through their user pointer; it lives
// on performHttp's stack for the whole of easy_perform. status is the code from the latest status
// line, written counts bytes put into the file, sent is the upload offset into request->body, and
// the two flags record why onBody stopped the transfer.
struct Exchange
{
    const HttpRequest *request = nullptr;
    HttpResponse *response = nullptr;
    long status = 0;
    std::unique_ptr<DownloadTemp> temp; // a download's file, made once a 2xx body begins
    qint64 written = 0;
    qint64 sent = 0;
    bool writeFailed = false;
    bool bodyTooLarge = false;
};

// Called by curl once per header line, including status lines and the blank line that ends each
// block; a line with neither "HTTP/" nor a colon after its first character, such as that blank
// line, is ignored. Returning size*count tells curl the whole line was taken.
size_t onHeader(char *data, size_t size, size_t count, void *user)
{
    auto *ex = static_cast<Exchange *>(user);
    const QByteArray line = QByteArray(data, qsizetype(size * count)).trimmed();
    if (line.startsWith("HTTP/")) {
        // A new answer (after a 100 Continue, say) starts its own header set.
        ex->response->headers.clear();
        const QList<QByteArray> parts = line.split(' ');
        // For "HTTP/1.1 206 Partial Content" the second space-separated part gives status 206; a
        // line without a space, or with a non-numeric code, gives 0.
        ex->status = parts.size() > 1 ? parts.at(1).toLong() : 0;
    } else if (const int colon = line.indexOf(':'); colon > 0) {
        // Names are lowercased so that lookups such as "etag" or "x-amz-bucket-region" match
        // whatever case the server sends; a repeated header keeps only its last value, because
        // QHash::insert replaces.
        ex->response->headers.insert(line.left(colon).trimmed().toLower(),
                                     line.mid(colon + 1).trimmed());
    }
    return size * count;
}

// Picks the destination for each chunk from the status of the latest header block: a 2xx answer to
// a download streams into the temporary file, and anything else, including an error page for a
// download, collects in response.body. Returning 0 instead of n makes curl stop with a write
// error, which performHttp explains through writeFailed or bodyTooLarge.
size_t onBody(char *data, size_t size, size_t count, void *user)
{
    auto *ex = static_cast<Exchange *>(user);
    const size_t n = size * count;
    const bool toFile = !ex->request->downloadTo.isEmpty() && ex->status >= 200 && ex->status < 300;
    if (toFile) {
        // DownloadTemp::write fills transportError itself, and performHttp keeps that message
        // rather than curl's.
        if (!ex->temp->write(data, n, ex->response->transportError)) {
            ex->writeFailed = true;
            return 0;
        }
        ex->written += qint64(n);
        return n;
    }
    // With the 16 MiB cap, a body 10 bytes short of the cap followed by a 20-byte chunk is refused
    // whole; the body keeps what it already had.
    if (ex->response->body.size() + qint64(n) > kMaxAnswerBody) {
        ex->bodyTooLarge = true;
        return 0;
    }
    ex->response->body.append(data, qsizetype(n));
    return n;
}

// Feeds request->body to curl for PUT and POST, starting at offset sent and copying at most
// size*count bytes per call. Once sent reaches body.size() it returns 0, which curl takes as the
// end of the upload. Example: a 5-byte body read through a 4-byte buffer gives 4, then 1, then 0.
size_t onRead(char *buffer, size_t size, size_t count, void *user)
{
    auto *ex = static_cast<Exchange *>(user);
    const QByteArray &body = ex->request->body;
    const qint64 n = std::min<qint64>(qint64(size * count), body.size() - ex->sent);
    std::memcpy(buffer, body.constData() + ex->sent, size_t(n));
    ex->sent += n;
    return size_t(n);
}

// curl polls this during the transfer because CURLOPT_NOPROGRESS is 0. A nonzero return aborts
// with CURLE_ABORTED_BY_CALLBACK, which performHttp reports as cancelled; a null cancel pointer
// means the transfer cannot be cancelled.
int onProgress(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto *ex = static_cast<Exchange *>(user);
    return ex->request->cancel && ex->request->cancel->load() ? 1 : 0;
}

} // namespace

// Picks the most specific explanation in this order: a transport or local error, then a parsed
// service error body, then the x-ms-error-code header, and last the bare status. Example: a 404
// whose body holds code NoSuchKey and message "Not found" gives "NoSuchKey: Not found".
QString HttpResponse::statusMessage() const
{
    if (!transportError.isEmpty())
        return transportError;
    ServiceError error;
    if (parseServiceError(body, error) && !error.code.isEmpty())
        return error.message.isEmpty() ? error.code : error.code + QStringLiteral(": ") + error.message;
    if (const auto code = headers.value("x-ms-error-code"); !code.isEmpty())
        return QCoreApplication::translate("HttpClient", "HTTP %1 %2")
            .arg(status)
            .arg(QString::fromUtf8(code));
    return QCoreApplication::translate("HttpClient", "HTTP status %1").arg(status);
}

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    QString bare = host;
    if (bare.startsWith(QLatin1Char('[')) && bare.endsWith(QLatin1Char(']')))
        bare = bare.mid(1, bare.size() - 2);
    if (bare == QLatin1String("::1"))
        return true;
    // A dotted IPv4 address in 127.0.0.0/8.
    const QStringList parts = bare.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    for (const QString &part : parts) {
        bool ok = false;
        const int value = part.toInt(&ok);
        if (!ok || value < 0 || value > 255 || part.size() > 3)
            return false;
    }
    return parts.first() == QLatin1String("127");
}

HttpResponse performHttp(const HttpRequest &request)
{
    HttpResponse response;
    // StrictMode rejects a malformed encoded URL, which then fails isValid and is refused below
    // before any connection.
    const QUrl url = QUrl::fromEncoded(request.url, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("https")
                           && !(scheme == QLatin1String("http") && isLoopbackHost(url.host())))) {
        response.transportError =
            QCoreApplication::translate(
                "HttpClient",
                "Refused to connect to %1: only https, or http on this machine's loopback address")
                .arg(url.host());
        return response;
    }

    Exchange ex;
    ex.request = &request;
    ex.response = &response;
    if (!request.downloadTo.isEmpty()) {
        // A target that an open document reads is refused before anything is asked.
        ex.temp = std::make_unique<DownloadTemp>(request.downloadTo);
        if (!ex.temp->lockTarget(response.transportError))
            return response;
    }

    // This comes after the target lock, so a refused download never loads libcurl.
    const CurlLibrary &lib = curlLibrary();
    if (!lib.error.isEmpty()) {
        response.transportError = lib.error;
        return response;
    }
    CURL *curl = lib.easy_init();
    if (!curl) {
        response.transportError =
            QCoreApplication::translate("HttpClient", "Cannot start an HTTP exchange");
        return response;
    }

    // Each header is added as "Name: value". The list is freed only after easy_cleanup, because
    // curl uses it throughout the transfer.
    curl_slist *headers = nullptr;
    for (const auto &[name, value] : request.headers) {
        if (name.compare("host", Qt::CaseInsensitive) == 0)
            continue; // curl writes the Host line from the URL
        headers = lib.slist_append(headers, (name + ": " + value).constData());
    }
    // curl would otherwise add "Expect: 100-continue" and, for PUT without a
    // body, a Transfer-Encoding line: neither is signed.
    headers = lib.slist_append(headers, "Expect:");
    // A header written with nothing after the colon tells curl to leave out the header of that
    // name that it would otherwise add itself.
    headers = lib.slist_append(headers, "Content-Type:");
    headers = lib.slist_append(headers, "Accept:");

    lib.easy_setopt(curl, CURLOPT_URL, request.url.constData());
    // Only http and https are allowed and redirects are not followed, so the exchange stays with
    // the host checked above.
    lib.easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    lib.easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // An empty proxy together with a noproxy of "*" makes curl ignore any proxy set in the
    // environment.
    lib.easy_setopt(curl, CURLOPT_PROXY, "");
    lib.easy_setopt(curl, CURLOPT_NOPROXY, "*");
    lib.easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    lib.easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    lib.easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    lib.easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
    // A stalled answer ends the exchange rather than the transfer thread.
    lib.easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // The transfer is aborted once it runs slower than 1 byte per second for 120 seconds in a row.
    lib.easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 120L);
    // Large buffers: parts of 64 MiB otherwise go in many small writes.
    lib.easy_setopt(curl, CURLOPT_UPLOAD_BUFFERSIZE, 2L * 1024 * 1024);
    lib.easy_setopt(curl, CURLOPT_BUFFERSIZE, 512L * 1024);
    lib.easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    lib.easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
    lib.easy_setopt(curl, CURLOPT_HEADERDATA, &ex);
    lib.easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
    lib.easy_setopt(curl, CURLOPT_WRITEDATA, &ex);
    lib.easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
    lib.easy_setopt(curl, CURLOPT_XFERINFODATA, &ex);
    lib.easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    // GET and HEAD use curl's own options, and every other method is sent by name. Only PUT and
    // POST carry request.body, with its length announced so that curl sends a Content-Length.
    if (request.method == "GET") {
        lib.easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    } else if (request.method == "HEAD") {
        lib.easy_setopt(curl, CURLOPT_NOBODY, 1L);
    } else {
        lib.easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.constData());
        if (request.method == "PUT" || request.method == "POST") {
            lib.easy_setopt(curl, CURLOPT_UPLOAD, 1L);
            lib.easy_setopt(curl, CURLOPT_READFUNCTION, onRead);
            lib.easy_setopt(curl, CURLOPT_READDATA, &ex);
            lib.easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(request.body.size()));
        }
    }

    // Blocks the calling thread until the answer ends, fails or is cancelled; all of the callbacks
    // above run within this call.
    const CURLcode code = lib.easy_perform(curl);
    // curl's own status value overwrites the one onHeader parsed; curl reports 0 when no answer
    // arrived.
    lib.easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
    curl_off_t expected = -1;
    // Stays -1 when the answer announced no Content-Length, which skips the length check below.
    lib.easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &expected);
    lib.easy_cleanup(curl);
    lib.slist_free_all(headers);

    // A message already set by a callback, such as a failed file write, is kept; otherwise the
    // curl code is turned into one.
    if (code != CURLE_OK && response.transportError.isEmpty()) {
        if (code == CURLE_ABORTED_BY_CALLBACK)
            response.transportError =
                QCoreApplication::translate("HttpClient", "Transfer cancelled");
        else if (ex.bodyTooLarge)
            response.transportError =
                QCoreApplication::translate("HttpClient", "The answer is too large");
        else
            response.transportError = QString::fromUtf8(lib.easy_strerror(code));
    }

    // Decides whether the temporary file replaces the target. Example: an answer that announces
    // 1000 bytes but delivers only 600 gives "The download ended after 600 of 1000 bytes", and the
    // file is removed. A non-2xx status also leads to removal.
    if (!request.downloadTo.isEmpty()) {
        bool keep = response.ok() && !ex.writeFailed;
        if (keep && expected >= 0 && ex.written != qint64(expected)) {
            keep = false;
            response.transportError =
                QCoreApplication::translate("HttpClient", "The download ended after %1 of %2 bytes")
                    .arg(ex.written)
                    .arg(qint64(expected));
        }
        // An empty object makes an empty file: commit creates it.
        if (keep && !ex.temp->commit(response.transportError))
            keep = false;
        // discard removes the file and lets the target go.
        if (!keep)
            ex.temp->discard();
    }
    return response;
}

} // namespace orlix::cloud
