#pragma once
// Data files written by an independent writer: a short Python script lays out
// the document summary stream (an empty first section and the user-defined
// set, as another writer would) and the data streams, and gsf packs them into
// a compound file, optionally with a class id in the root entry.

#include "testsupport.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

namespace orlix::test {

struct ForeignProperty
{
    QString name; // a null QString: a property without a name in the dictionary
    QString type; // "i2", "i4", "i8", "r8", "bool", "lpstr", "lpwstr" or "clsid"
    // A "bool" given as a number is stored as that number.
    QVariant value;
};

// Part of a stream's bytes: values packed little-endian by Python's struct code
// format ("h", "i", "I", "d", "B"), format "utf16" with one text (UTF-16LE), or
// format "bytes" with one QByteArray taken as it is.
struct ForeignStreamPart
{
    QString format;
    QVariantList values;
};

// A stream of the file; storages lead its path ("Episode 1/Scanning Ch0_0").
struct ForeignStream
{
    QString path;
    QList<ForeignStreamPart> parts;
};

// Writes path with the user-defined properties in this order, ids from 2, in
// the given code page (1200 or 1252); the first section holds the code page
// and, when company is not null, the company (id 2, VT_LPSTR). Needs gsf
// (check haveProgram("gsf")). The streams are written beside the property set;
// rootClass, when not null, is the class id ("{...}") set in the root entry.
ProcessResult writeForeignPropertyFile(const QString &path, int codePage,
                                       const QList<ForeignProperty> &properties,
                                       const QString &company = {},
                                       const QList<ForeignStream> &streams = {},
                                       const QString &rootClass = {});

} // namespace orlix::test
