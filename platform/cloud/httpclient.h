#pragma once
// One HTTP exchange over libcurl for the cloud clients: certificates always
// checked, no proxy, plain http only to the loopback address. A download
// goes to a new hidden file of its own beside the target (DownloadTemp) and
// replaces the target only after a complete 2xx answer; any other end removes
// that file and leaves the target, and every other file, as it was.

#include "platform/cloud/signing.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QUrl>

#include <atomic>

namespace orlix::cloud {

inline constexpr qint64 kMaxAnswerBody = 16 * 1024 * 1024;

struct HttpRequest
{
    QByteArray method = "GET";
    QByteArray url;               // fully encoded
    HeaderList headers;
    QByteArray body;              // sent as is (one part at most)
    QString downloadTo;           // when set, a 2xx body goes to this file
    const std::atomic<bool> *cancel = nullptr;
};

struct HttpResponse
{
    long status = 0;
    QHash<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;                       // capped; empty for a completed download
    QString transportError;                // connection, TLS, cancel or local file failure

    bool ok() const { return transportError.isEmpty() && status >= 200 && status < 300; }
    // "Code: Message" of the service's error answer, else the transport error or
    // the HTTP status. Never holds request headers (and so never a credential).
    QString statusMessage() const;
};

// The host part is checked here: http only to 127.0.0.0/8, ::1 or localhost.
bool isLoopbackHost(const QString &host);
HttpResponse performHttp(const HttpRequest &request);

} // namespace orlix::cloud
