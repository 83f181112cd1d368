/*
 * Makes data files for the search tests. writeSearchFile creates a new storage at the path, adds
 * its user-defined property set, and writes line-scan properties and an "Animal ID" into it.
 * setSearchProperty reopens that set in an existing file and writes one text property, so it needs
 * a file that writeSearchFile made.
 */
#include "searchfiles.h"

#include "datafile/tqyfproperties.h"
#include "platform/storage/newstorage.h"
#include "platform/storage/propertysetstorage.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace orlix::test {

void writeSearchFile(const QString &path, const QString &animal)
{
    // The parent folder is made first, so creating a file in a new subfolder can work.
    QDir().mkpath(QFileInfo(path).path());
    TQYFProperties p;
    p.fScanMode = SM_LINESCAN;
    p.fFrameWidth = 512;
    p.fFrameHeight = 2;
    p.fMagnification = 1.5;
    p.fSymmetricYScan = true;
    std::shared_ptr<IStorage> root;
    // A failed ASSERT only returns from this function, so callers must check HasFatalFailure
    // themselves.
    ASSERT_EQ(NewCreateStorage(path.toStdU16String(), 0x1012, root), S_OK);
    PropertySetStorage sets(root);
    std::unique_ptr<PropertyStorage> set;
    ASSERT_EQ(sets.Create(FMTID_UserDefinedProperties, 0x1012, set), S_OK);
    ASSERT_EQ(p.WriteProperties(*set, "operator"), S_OK);
    ASSERT_TRUE(TQYFProperties::WriteProperty(*set, "Animal ID", animal));
}

void setSearchProperty(const QString &path, const QString &name, const QString &value)
{
    std::shared_ptr<IStorage> root;
    ASSERT_EQ(NewOpenStorage(path.toStdU16String(), 0x12, root), S_OK);
    std::unique_ptr<PropertyStorage> set;
    ASSERT_EQ(PropertySetStorage(root).Open(FMTID_UserDefinedProperties, 0x12, set), S_OK);
    ASSERT_TRUE(TQYFProperties::WriteProperty(*set, name, value));
}

} // namespace orlix::test
