#pragma once
// The settings file's text, read and written in memory with the rules of
// QSettings' INI format on this platform, so that a file it wrote reads the
// same and a file we write is the one it would have written: sections in the
// order of their names ([General] first), names in that order within each,
// names %-escaped ("/" as "\"), values escaped and quoted, lists joined with
// ", ", other kinds as "@Variant(...)" and its relatives; comments are not kept.
// Two characters are written as escapes where QSettings would write a form
// that loses them: a U+FEFF in front of all of a value's text (which its
// reader drops as a byte-order mark) and half a surrogate pair (which UTF-8
// cannot hold). Every character of a value reads back, wherever it stands.

#include <QByteArray>
#include <QByteArrayView>
#include <QMap>
#include <QString>
#include <QVariant>

namespace orlix::settings {

// The values of a file by their keys: "section/name", or "name" for those of
// the [General] section.
using IniValues = QMap<QString, QVariant>;

// Reads the values of data into values (emptied first); false when a line
// could not be read, whose neighbours are read all the same.
bool readIni(QByteArrayView data, IniValues &values);

// The file's text for values.
QByteArray writeIni(const IniValues &values);

// A key as QSettings takes it from a caller: without leading, trailing or
// doubled slashes.
QString normalizedKey(const QString &key);

} // namespace orlix::settings
