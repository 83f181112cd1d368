/*
 * Hashing and signing primitives for the cloud clients: SHA-256 and HMAC-SHA256 through OpenSSL
 * loaded on first use, the percent-encoding and canonical query, header and request texts of
 * Signature Version 4, and the Shared Key string to sign. sigV4Authorization chains them: the
 * canonical request, its hash inside the string to sign, a signing key derived from the secret
 * through day, region and service, and a final HMAC. Both schemes depend on exact bytes, so any
 * change in sorting, trimming or encoding here makes every signature mismatch.
 */
#include "platform/cloud/signing.h"

#include "platform/cloud/systemlibrary_p.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>

#include <QCoreApplication>
#include <QMap>

#include <algorithm>

namespace orlix::cloud {
namespace {

// OpenSSL's digests, loaded at the first signature (libcurl, loaded at the
// first exchange, needs the same library).
struct CryptoLibrary
{
    // While this is non-empty, the hashing functions call no entry point and return an empty
    // value.
    QString error;
    decltype(&::SHA256) sha256;
    decltype(&::HMAC) hmac;
    decltype(&::EVP_sha256) evpSha256;
};

// Loaded once by the first caller under thread-safe static initialisation. A failed load is kept,
// and every later hash returns empty.
const CryptoLibrary &cryptoLibrary()
{
    static const CryptoLibrary loaded = [] {
        CryptoLibrary lib{};
        // The soname of the development package's libcrypto.so.
        if (void *library = openSystemLibrary("libcrypto.so.3", "OpenSSL", &lib.error)) {
            bindEntry(library, "OpenSSL", "SHA256", lib.sha256, &lib.error);
            bindEntry(library, "OpenSSL", "HMAC", lib.hmac, &lib.error);
            bindEntry(library, "OpenSSL", "EVP_sha256", lib.evpSha256, &lib.error);
        }
        return lib;
    }();
    return loaded;
}

} // namespace

// Without OpenSSL both answer an empty value: the request then carries no
// valid signature, and its exchange fails loading libcurl, which needs OpenSSL.
QByteArray sha256Hex(const QByteArray &data)
{
    const CryptoLibrary &lib = cryptoLibrary();
    if (!lib.error.isEmpty())
        return {};
    // SHA256 writes 32 bytes, returned as 64 lowercase hex characters, the form used by
    // x-amz-content-sha256 and the string to sign.
    unsigned char digest[SHA256_DIGEST_LENGTH];
    lib.sha256(reinterpret_cast<const unsigned char *>(data.constData()), size_t(data.size()), digest);
    return QByteArray(reinterpret_cast<const char *>(digest), sizeof digest).toHex();
}

QByteArray hmacSha256(const QByteArray &key, const QByteArray &data)
{
    const CryptoLibrary &lib = cryptoLibrary();
    if (!lib.error.isEmpty())
        return {};
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // The key is passed whole as HMAC's key. EVP_MAX_MD_SIZE has room for any digest, and length
    // reports how many bytes were written (32 for SHA-256).
    lib.hmac(lib.evpSha256(), key.constData(), int(key.size()),
             reinterpret_cast<const unsigned char *>(data.constData()), size_t(data.size()), out,
             &length);
    return QByteArray(reinterpret_cast<const char *>(out), int(length));
}

// Works on the UTF-8 bytes: letters, digits and - _ . ~ stay as they are, and every other byte
// becomes %XX in uppercase hex. A slash stays only with keepSlash, which paths use and query parts
// do not. Example: "a b/ü" with keepSlash gives "a%20b/%C3%BC".
QByteArray uriEncode(const QString &text, bool keepSlash)
{
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    out.reserve(utf8.size() * 3);
    for (const char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')
                                || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.'
                                || c == '~';
        if (unreserved || (keepSlash && c == '/')) {
            out.append(char(c));
        } else {
            out.append('%');
            out.append(hex[c >> 4]);
            out.append(hex[c & 15]);
        }
    }
    return out;
}

// simplified also trims both ends and turns tabs and line breaks into single spaces.
static QByteArray trimmedValue(const QByteArray &value)
{
    // Sequential spaces inside a header value count as one.
    return value.simplified();
}

// Encodes each name and value, then sorts the pairs byte for byte by encoded name and then by
// value; an empty value still yields "name=". Example: uploadId=x and partNumber=3 give
// "partNumber=3&uploadId=x".
QByteArray sigV4CanonicalQuery(const HeaderList &query)
{
    QList<QPair<QByteArray, QByteArray>> encoded;
    for (const auto &[name, value] : query)
        encoded.append({uriEncode(QString::fromUtf8(name), false),
                        uriEncode(QString::fromUtf8(value), false)});
    std::sort(encoded.begin(), encoded.end());
    QByteArray out;
    for (const auto &[name, value] : encoded) {
        if (!out.isEmpty())
            out.append('&');
        out.append(name + '=' + value);
    }
    return out;
}

// Lowercases and trims names and sorts them through QMap; values of a repeated name are joined
// with commas in input order. text gets one "name:value" line per header, and names gets the
// semicolon-separated list used as SignedHeaders.
static void canonicalHeaders(const HeaderList &headers, QByteArray &text, QByteArray &names)
{
    QMap<QByteArray, QByteArray> sorted;
    for (const auto &[name, value] : headers) {
        const QByteArray lower = name.toLower().trimmed();
        auto it = sorted.find(lower);
        if (it == sorted.end())
            sorted.insert(lower, trimmedValue(value));
        else
            it.value() += ',' + trimmedValue(value);
    }
    for (auto it = sorted.cbegin(); it != sorted.cend(); ++it) {
        text += it.key() + ':' + it.value() + '\n';
        if (!names.isEmpty())
            names += ';';
        names += it.key();
    }
}

QByteArray sigV4CanonicalRequest(const SigV4Request &r)
{
    QByteArray headers, names;
    canonicalHeaders(r.headers, headers, names);
    // An empty path is canonicalised as "/". headers already ends with a newline, so the canonical
    // request has an empty line before the signed names.
    return r.method + '\n' + (r.encodedPath.isEmpty() ? QByteArray("/") : r.encodedPath) + '\n'
           + sigV4CanonicalQuery(r.query) + '\n' + headers + '\n' + names + '\n' + r.payloadHash;
}

QByteArray sigV4Authorization(const SigV4Request &r, const QByteArray &accessKey,
                              const QString &secretKey)
{
    QByteArray headers, names;
    canonicalHeaders(r.headers, headers, names);
    // The day is taken as the first eight characters of amzDate, so amzDate must be in the
    // yyyyMMddTHHmmssZ form.
    const QByteArray day = r.amzDate.left(8);
    const QByteArray scope = day + '/' + r.region + '/' + r.service + "/aws4_request";
    const QByteArray toSign = "AWS4-HMAC-SHA256\n" + r.amzDate + '\n' + scope + '\n'
                              + sha256Hex(sigV4CanonicalRequest(r));
    // The signing key is derived by a chain of HMACs: the secret with the day, then region,
    // service and the fixed terminator, each step's raw 32-byte output keying the next.
    QByteArray key = hmacSha256("AWS4" + secretKey.toUtf8(), day);
    key = hmacSha256(key, r.region);
    key = hmacSha256(key, r.service);
    key = hmacSha256(key, "aws4_request");
    const QByteArray signature = hmacSha256(key, toSign).toHex();
    return "AWS4-HMAC-SHA256 Credential=" + accessKey + '/' + scope + ", SignedHeaders=" + names
           + ", Signature=" + signature;
}

// Returns the value of the first header whose name matches in any case, or empty when none does.
static QByteArray header(const HeaderList &headers, const char *name)
{
    for (const auto &[key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

// Writes fixed-order lines, with an empty line for each absent header and a Content-Length of "0"
// counted as absent. Then come the x-ms- headers sorted by lowercased name, then /account/path,
// then one line per lowercased query name with its sorted values joined by commas. Example:
// restype=container and comp=list give "comp:list" before "restype:container".
QByteArray sharedKeyStringToSign(const SharedKeyRequest &r)
{
    QByteArray out = r.method + '\n';
    for (const char *name : {"Content-Encoding", "Content-Language"})
        out += header(r.headers, name) + '\n';
    QByteArray length = header(r.headers, "Content-Length");
    if (length == "0")
        length.clear();
    out += length + '\n';
    for (const char *name : {"Content-MD5", "Content-Type", "Date", "If-Modified-Since",
                             "If-Match", "If-None-Match", "If-Unmodified-Since", "Range"})
        out += header(r.headers, name) + '\n';
    QMap<QByteArray, QByteArray> msHeaders;
    for (const auto &[name, value] : r.headers) {
        const QByteArray lower = name.toLower().trimmed();
        if (lower.startsWith("x-ms-"))
            msHeaders.insert(lower, trimmedValue(value));
    }
    for (auto it = msHeaders.cbegin(); it != msHeaders.cend(); ++it)
        out += it.key() + ':' + it.value() + '\n';
    out += '/' + r.account + (r.encodedPath.isEmpty() ? QByteArray("/") : r.encodedPath);
    QMap<QByteArray, QByteArrayList> params;
    for (const auto &[name, value] : r.query)
        params[name.toLower()].append(value);
    for (auto it = params.begin(); it != params.end(); ++it) {
        std::sort(it.value().begin(), it.value().end());
        out += '\n' + it.key() + ':' + it.value().join(',');
    }
    return out;
}

QByteArray sharedKeyAuthorization(const SharedKeyRequest &r, const QString &accountKey,
                                  QString &error)
{
    // AbortOnBase64DecodingErrors makes any character outside Base64 fail the decoding instead of
    // being skipped.
    const auto decoded = QByteArray::fromBase64Encoding(
        accountKey.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty()) {
        error = QCoreApplication::translate("Signing", "The account key is not valid Base64.");
        return {};
    }
    // The HMAC is keyed with the decoded bytes, and its raw output is Base64-encoded into the
    // header.
    const QByteArray signature = hmacSha256(decoded.decoded, sharedKeyStringToSign(r)).toBase64();
    return "SharedKey " + r.account + ':' + signature;
}

} // namespace orlix::cloud
