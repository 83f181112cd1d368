#pragma once
// Where the cloud clients send their requests: the services' https endpoints,
// or, for the tests, a local emulator named by ORLIX_S3_ENDPOINT or
// ORLIX_AZURE_BLOB_ENDPOINT ("http://127.0.0.1:port", the Blob one with the
// account as its path). An override always addresses buckets by path.

#include <QByteArray>
#include <QString>

namespace orlix::cloud {

struct CloudEndpoint
{
    QByteArray scheme;   // "https", or "http" for a loopback override
    QByteArray host;     // host[:port] as sent in the Host line
    QByteArray basePath; // "" or "/account" for a path-style Blob emulator
    bool overridden = false;
};

// The endpoint override of the environment variable, if any; empty scheme
// when the variable is unset or not a usable URL.
CloudEndpoint endpointOverride(const char *variable);

} // namespace orlix::cloud
