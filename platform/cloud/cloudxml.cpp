/*
 * Reads the services' XML answers through one template walk() that streams the document, keeps the
 * stack of open element names and gives each finished element's path and text to a visitor lambda.
 * Each public reader names the root it expects and keeps only the paths it knows; add() caps every
 * list. The S3 object reader checks the truncation flag against the continuation token. The Blob
 * readers share parseAzure, which builds its paths from the item name.
 */
#include "platform/cloud/cloudxml.h"

#include <QCoreApplication>
#include <QXmlStreamReader>

namespace orlix::cloud {
namespace {

// Walks the document and hands every element's path ("A/B/C") and its text to
// the visitor. Only leaf texts are reported; nesting beyond a sane depth, a
// text over the cap, or a broken document ends the walk with an error.
template<typename Visit>
bool walk(const QByteArray &xml, const QString &root, Visit visit, QString &error)
{
    // path holds the names of the open elements, from the root down.
    QXmlStreamReader reader(xml);
    QStringList path;
    QString text; // an element's text, which may come in several pieces (entities, CDATA)
    bool sawRoot = false;
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            // Only the first start element is checked. A different root fails, and at most 64
            // characters of its name go into the message.
            if (path.isEmpty()) {
                if (reader.name() != root) {
                    error = QCoreApplication::translate("CloudXml", "unexpected answer <%1>")
                                .arg(reader.name().left(64));
                    return false;
                }
                sawRoot = true;
            }
            path.append(reader.name().toString());
            text.clear();
            // Checked after the push, so the root counts as level 1 and a 17th level fails.
            if (path.size() > 16) {
                error = QCoreApplication::translate("CloudXml", "answer nested too deeply");
                return false;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            // Empty texts are never reported. A visitor returning false stops the walk with
            // whatever error it set. For example,
            // <EnumerationResults><Containers><Container><Name>a</Name> produces
            // visit("EnumerationResults/Containers/Container/Name", "a").
            if (!text.isEmpty() && !visit(path.join(QLatin1Char('/')), text))
                return false;
            text.clear();
            if (!path.isEmpty())
                path.removeLast();
        } else if (token == QXmlStreamReader::Characters) {
            // Checked before appending, so an element's text, summed over its pieces, never goes
            // beyond kMaxXmlText characters.
            if (text.size() + reader.text().size() > kMaxXmlText) {
                error = QCoreApplication::translate("CloudXml", "answer holds an over-long text");
                return false;
            }
            text += reader.text();
        } else if (token == QXmlStreamReader::EntityReference || token == QXmlStreamReader::DTD) {
            // Answers of these services declare no entities: refuse any that do.
            error = QCoreApplication::translate("CloudXml", "answer declares entities");
            return false;
        }
    }
    // A malformed or cut-off document ends the loop with the reader's error set, and this turns it
    // into a message.
    if (reader.hasError()) {
        error = QCoreApplication::translate("CloudXml", "unreadable answer: %1")
                    .arg(reader.errorString());
        return false;
    }
    // A body with no element at all, such as an empty one, is refused.
    if (!sawRoot) {
        error = QCoreApplication::translate("CloudXml", "empty answer");
        return false;
    }
    return true;
}

bool add(QStringList &list, const QString &value, QString &error)
{
    // The cap of kMaxXmlEntries applies to each list on its own, within one page.
    if (list.size() >= kMaxXmlEntries) {
        error = QCoreApplication::translate("CloudXml", "answer lists too many entries");
        return false;
    }
    list.append(value);
    return true;
}

} // namespace

bool parseServiceError(const QByteArray &xml, ServiceError &out)
{
    QString ignored;
    // out is reset, so a body that is not an error document leaves code and message empty. The
    // walk's error message is dropped; only success or failure is returned.
    out = {};
    return walk(
        xml, QStringLiteral("Error"),
        [&](const QString &path, const QString &text) {
            if (path == QLatin1String("Error/Code"))
                out.code = text;
            else if (path == QLatin1String("Error/Message"))
                out.message = text;
            return true;
        },
        ignored);
}

bool parseS3Buckets(const QByteArray &xml, ListPage &out, QString &error)
{
    out = {};
    return walk(
        xml, QStringLiteral("ListAllMyBucketsResult"),
        [&](const QString &path, const QString &text) {
            // Only the bucket names are kept. nextToken stays empty, so the bucket listing is read
            // as a single page.
            if (path == QLatin1String("ListAllMyBucketsResult/Buckets/Bucket/Name"))
                return add(out.names, text, error);
            return true;
        },
        error);
}

bool parseS3Objects(const QByteArray &xml, ListPage &out, QString &error)
{
    out = {};
    bool truncated = false;
    const bool ok = walk(
        xml, QStringLiteral("ListBucketResult"),
        [&](const QString &path, const QString &text) {
            if (path == QLatin1String("ListBucketResult/Contents/Key"))
                return add(out.names, text, error);
            if (path == QLatin1String("ListBucketResult/CommonPrefixes/Prefix"))
                return add(out.prefixes, text, error);
            if (path == QLatin1String("ListBucketResult/IsTruncated"))
                truncated = text == QLatin1String("true");
            else if (path == QLatin1String("ListBucketResult/NextContinuationToken"))
                out.nextToken = text;
            return true;
        },
        error);
    if (!ok)
        return false;
    // A token is kept only when IsTruncated is exactly "true". A truncated page without a token
    // fails instead of ending the listing early.
    if (!truncated)
        out.nextToken.clear();
    else if (out.nextToken.isEmpty()) {
        error = QCoreApplication::translate("CloudXml", "a truncated listing names no next page");
        return false;
    }
    return true;
}

bool parseS3UploadId(const QByteArray &xml, QString &uploadId, QString &error)
{
    uploadId.clear();
    const bool ok = walk(
        xml, QStringLiteral("InitiateMultipartUploadResult"),
        [&](const QString &path, const QString &text) {
            if (path == QLatin1String("InitiateMultipartUploadResult/UploadId"))
                uploadId = text;
            return true;
        },
        error);
    // A readable answer that lacks the id still fails, so a caller never starts an upload with an
    // empty id.
    if (ok && uploadId.isEmpty()) {
        error = QCoreApplication::translate("CloudXml", "the answer names no upload id");
        return false;
    }
    return ok;
}

static bool parseAzure(const QByteArray &xml, const QString &item, ListPage &out, QString &error)
{
    out = {};
    // For item "Blob" the paths are "EnumerationResults/Blobs/Blob/Name" and
    // "EnumerationResults/Blobs/BlobPrefix/Name".
    const QString name = QStringLiteral("EnumerationResults/%1s/%1/Name").arg(item);
    const QString prefix = QStringLiteral("EnumerationResults/%1s/%1Prefix/Name").arg(item);
    return walk(
        xml, QStringLiteral("EnumerationResults"),
        [&](const QString &path, const QString &text) {
            if (path == name)
                return add(out.names, text, error);
            if (path == prefix)
                return add(out.prefixes, text, error);
            // An empty <NextMarker/> has no text and is never reported, so nextToken stays empty
            // and marks the last page.
            if (path == QLatin1String("EnumerationResults/NextMarker"))
                out.nextToken = text;
            return true;
        },
        error);
}

bool parseAzureContainers(const QByteArray &xml, ListPage &out, QString &error)
{
    return parseAzure(xml, QStringLiteral("Container"), out, error);
}

bool parseAzureBlobs(const QByteArray &xml, ListPage &out, QString &error)
{
    return parseAzure(xml, QStringLiteral("Blob"), out, error);
}

} // namespace orlix::cloud
