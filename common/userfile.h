#pragma once
// Reading a file that the user or a script named: the open never waits, and
// a FIFO, a device or a directory at that path fails at once like any other
// file that cannot be read (platform/base/regularfile.h). Writing one whole:
// the file holds either its old bytes or all the new ones.

class QByteArray;
class QFile;
class QString;

// Opens file (its name set) read-only; false with the reason in *error.
bool openUserFileForRead(QFile &file, QString *error = nullptr);

// Replaces the file at path by exactly bytes (orlix::writeWholeFile);
// false with the reason in words in *error ("No space left on device."), the
// file then as it was.
bool writeUserFile(const QString &path, const QByteArray &bytes, QString *error = nullptr);

// The reason in words of an errno value, as a sentence.
QString fileErrorText(int err);
// 'Cannot create file "<path>": <the reason in words>'
QString cannotCreateFileText(const QString &path, int err);
