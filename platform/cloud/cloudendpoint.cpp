/*
 * Reads an endpoint override from an environment variable and splits it into scheme, host with
 * port, and base path. An unset, invalid, hostless or non-http(s) value returns a default endpoint
 * with overridden false.
 */
#include "platform/cloud/cloudendpoint.h"

#include <QUrl>

namespace orlix::cloud {

CloudEndpoint endpointOverride(const char *variable)
{
    CloudEndpoint endpoint;
    const QByteArray text = qgetenv(variable);
    if (text.isEmpty())
        return endpoint;
    const QUrl url(QString::fromUtf8(text));
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return endpoint;
    endpoint.scheme = scheme.toLatin1();
    endpoint.host = url.host(QUrl::FullyEncoded).toLatin1();
    if (url.port() > 0)
        endpoint.host += ':' + QByteArray::number(url.port());
    endpoint.basePath = url.path(QUrl::FullyEncoded).toLatin1();
    while (endpoint.basePath.endsWith('/'))
        endpoint.basePath.chop(1);
    endpoint.overridden = true;
    return endpoint;
}

} // namespace orlix::cloud
