// Request signing against the published worked examples and the outside signer.
#include "platform/cloud/cloudxml.h"
#include "platform/cloud/httpclient.h"
#include "platform/cloud/s3client.h"
#include "platform/cloud/signing.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

using namespace orlix::cloud;

namespace {
const QByteArray kExampleAccess = "AKIAIOSFODNN7EXAMPLE";
const QString kExampleSecret = QStringLiteral("wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY");
const QByteArray kEmptyHash = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
} // namespace

// The worked examples of the S3 Signature Version 4 documentation.
TEST(SigV4, WorkedExamples)
{
    struct Case
    {
        QByteArray method, path;
        HeaderList query, extra;
        QByteArray payloadHash, signature;
    };
    const Case cases[] = {
        {"GET", "/test.txt", {}, {{"range", "bytes=0-9"}}, kEmptyHash,
         "f0e8bdb87c964420e857bd35b5d6ed310bd44f0170aba48dd91039c6036bdb41"},
        {"GET", "/", {{"max-keys", "2"}, {"prefix", "J"}}, {}, kEmptyHash,
         "34b48302e7b5fa45bde8084f4b7868a86f0a534bc59db6670ed5711ef69dc6f7"},
        {"GET", "/", {{"lifecycle", ""}}, {}, kEmptyHash,
         "fea454ca298b7da1c68078a5d1bdbfbbe0d65c699e0f91ac7a200a0136783543"},
    };
    for (const Case &c : cases) {
        SigV4Request r;
        r.method = c.method;
        r.encodedPath = c.path;
        r.query = c.query;
        r.payloadHash = c.payloadHash;
        r.amzDate = "20130524T000000Z";
        r.region = "us-east-1";
        r.headers = {{"Host", "examplebucket.s3.amazonaws.com"},
                     {"x-amz-date", "20130524T000000Z"},
                     {"x-amz-content-sha256", c.payloadHash}};
        r.headers += c.extra;
        const QByteArray auth = sigV4Authorization(r, kExampleAccess, kExampleSecret);
        EXPECT_TRUE(auth.endsWith("Signature=" + c.signature)) << auth.constData();
        EXPECT_TRUE(auth.startsWith("AWS4-HMAC-SHA256 Credential=AKIAIOSFODNN7EXAMPLE/20130524/us-east-1/s3/aws4_request"));
    }
}

TEST(SigV4, UriEncodingKeepsOnlyUnreserved)
{
    EXPECT_EQ(uriEncode(QStringLiteral("a b+c~d%e/f"), true), QByteArray("a%20b%2Bc~d%25e/f"));
    EXPECT_EQ(uriEncode(QStringLiteral("a/b"), false), QByteArray("a%2Fb"));
    EXPECT_EQ(uriEncode(QStringLiteral("\u00e9"), true), QByteArray("%C3%A9"));
}

// Our actual requests, signed again by botocore from the same inputs: both
// signatures must agree for keys that stress the encoding.
TEST(SigV4, AgreesWithBotocore)
{
    if (QProcess::execute(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import botocore.auth")}) != 0)
        GTEST_SKIP() << "python3-botocore is not installed";
    qputenv("ORLIX_S3_ENDPOINT", "http://127.0.0.1:9");
    S3Client client(QString::fromLatin1(kExampleAccess), kExampleSecret);
    const QString keys[] = {QStringLiteral("exp/my data.qyf"), QStringLiteral("exp/\u00fcber \u6570\u636e.qyf"),
                            QStringLiteral("a+b~c%d.qyf"), QStringLiteral("run 1/x=y&z.qyf")};
    const char *script = R"(
import sys
from botocore.auth import S3SigV4Auth
from botocore.awsrequest import AWSRequest
from botocore.credentials import Credentials
import datetime
from unittest import mock
method, url, amzdate, body = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4].encode()
req = AWSRequest(method=method, url=url, data=body)
import hashlib
req.headers['x-amz-content-sha256'] = hashlib.sha256(body).hexdigest()
creds = Credentials('AKIAIOSFODNN7EXAMPLE', 'wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY')
signer = S3SigV4Auth(creds, 's3', 'us-east-1')
fixed = datetime.datetime.strptime(amzdate, '%Y%m%dT%H%M%SZ')
with mock.patch('botocore.auth.datetime') as dt:
    dt.datetime.utcnow.return_value = fixed
    dt.datetime.now.return_value = fixed
    signer.add_auth(req)
print(req.headers['Authorization'])
)";
    for (const QString &key : keys) {
        const QByteArray body = "payload of " + key.toUtf8();
        const HttpRequest request = client.signedRequest("PUT", QStringLiteral("bucket"), key,
                                                         {{"partNumber", "3"}, {"uploadId", "a b+c"}},
                                                         body, "20240102T030405Z");
        QByteArray ours;
        for (const auto &[name, value] : request.headers)
            if (name == "Authorization")
                ours = value;
        QProcess python;
        python.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral("-c"), QString::fromUtf8(script), QStringLiteral("PUT"),
                      QString::fromUtf8(request.url), QStringLiteral("20240102T030405Z"),
                      QString::fromUtf8(body)});
        ASSERT_TRUE(python.waitForFinished(30000));
        const QByteArray theirs = python.readAllStandardOutput().trimmed();
        EXPECT_EQ(ours, theirs) << key.toStdString() << "\n" << python.readAllStandardError().constData();
    }
    qunsetenv("ORLIX_S3_ENDPOINT");
}

TEST(SharedKey, RejectsKeyThatIsNotBase64)
{
    SharedKeyRequest r;
    r.method = "GET";
    r.account = "acct";
    r.encodedPath = "/c";
    QString error;
    EXPECT_TRUE(sharedKeyAuthorization(r, QStringLiteral("not base64!"), error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(error.contains(QStringLiteral("not base64!")));
}

TEST(SharedKey, StringToSignLayout)
{
    SharedKeyRequest r;
    r.method = "PUT";
    r.account = "acct";
    r.encodedPath = "/acct/c/my%20blob";
    r.query = {{"comp", "block"}, {"blockid", "C30mC30m"}};
    r.headers = {{"x-ms-version", "2020-10-02"}, {"x-ms-date", "Sun, 01 Jan 2023 00:00:00 GMT"},
                 {"Content-Length", "0"}};
    EXPECT_EQ(sharedKeyStringToSign(r),
              QByteArray("PUT\n\n\n\n\n\n\n\n\n\n\n\nx-ms-date:Sun, 01 Jan 2023 00:00:00 GMT\n"
                         "x-ms-version:2020-10-02\n/acct/acct/c/my%20blob\nblockid:C30mC30m\ncomp:block"));
}

TEST(HttpClient, RefusesPlainHttpBeyondLoopback)
{
    const struct
    {
        const char *url;
        bool refused;
    } cases[] = {{"http://example.com/x", true},  {"http://10.0.0.1/x", true},
                 {"http://127.0.0.1:9/x", false}, {"http://localhost:9/x", false},
                 {"ftp://127.0.0.1/x", true},     {"http://127.0.0.1.evil.com/x", true}};
    for (const auto &c : cases) {
        HttpRequest request;
        request.url = c.url;
        const HttpResponse response = performHttp(request);
        EXPECT_FALSE(response.ok());
        EXPECT_EQ(response.transportError.startsWith(QStringLiteral("Refused")), c.refused) << c.url;
    }
}

// Keys come back with entities and in pieces: each element's whole text counts.
TEST(CloudXml, ElementTextInPieces)
{
    using namespace orlix::cloud;
    ListPage page;
    QString error;
    ASSERT_TRUE(parseS3Objects("<ListBucketResult><Contents><Key>run 1/x=y&amp;z.qyf</Key></Contents>"
                               "<Contents><Key>a<![CDATA[<b>]]>c</Key></Contents></ListBucketResult>",
                               page, error)) << error.toStdString();
    EXPECT_EQ(page.names, (QStringList{QStringLiteral("run 1/x=y&z.qyf"), QStringLiteral("a<b>c")}));
    EXPECT_FALSE(parseAzureBlobs("<!DOCTYPE x [<!ENTITY a \"b\">]><EnumerationResults><Blobs><Blob><Name>&a;</Name></Blob></Blobs></EnumerationResults>",
                                 page, error));
    QString id;
    EXPECT_FALSE(parseS3UploadId("<InitiateMultipartUploadResult><Bucket>b</Bucket></InitiateMultipartUploadResult>", id, error));
}
