#pragma once
// Data files for the search tests, written by our own property writer.

#include <QString>

namespace orlix::test {

// A line-scan file's property set (512 wide, by "operator") with "Animal ID".
void writeSearchFile(const QString &path, const QString &animal);
// Writes one text property into path's set in place.
void setSearchProperty(const QString &path, const QString &name, const QString &value);

} // namespace orlix::test
