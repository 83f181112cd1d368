#pragma once
// Reading a file that the user or a script named: the open never waits, and
// a FIFO, a device or a directory at that path fails at once like any other
// file that cannot be read (platform/base/regularfile.h).

class QFile;
class QString;

// Opens file (its name set) read-only; false with the reason in *error.
bool openUserFileForRead(QFile &file, QString *error = nullptr);
