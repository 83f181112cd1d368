// Feeds arbitrary bytes to every reader of the cloud services' XML answers.
// The first byte picks the reader; whatever it accepts must stay within the
// caps on entries and text length.

#include "platform/cloud/cloudxml.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace orlix::cloud;

static void check(bool condition)
{
    if (!condition)
        std::abort();
}

static void checkPage(const ListPage &page)
{
    check(page.names.size() <= kMaxXmlEntries && page.prefixes.size() <= kMaxXmlEntries);
    for (const QString &name : page.names)
        check(name.size() <= kMaxXmlText);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray xml(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    ListPage page;
    QString error, uploadId;
    ServiceError serviceError;
    switch (data[0] % 6) {
    case 0:
        if (parseS3Buckets(xml, page, error))
            checkPage(page);
        break;
    case 1:
        if (parseS3Objects(xml, page, error))
            checkPage(page);
        break;
    case 2:
        if (parseS3UploadId(xml, uploadId, error))
            check(!uploadId.isEmpty() && uploadId.size() <= kMaxXmlText);
        break;
    case 3:
        if (parseAzureContainers(xml, page, error))
            checkPage(page);
        break;
    case 4:
        if (parseAzureBlobs(xml, page, error))
            checkPage(page);
        break;
    default:
        parseServiceError(xml, serviceError);
        break;
    }
    return 0;
}
