// The class registry on a nearly full disk: the file holds its old entries or all the new
// ones, and the change says whether it was written.

#include "platform/com/classregistry.h"

#include "testsupport.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace orlix::com;

namespace {

ClassEntry entry(unsigned n)
{
    ClassEntry e;
    e.clsid = GUID{0x12345678u + n, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    const std::string number = std::to_string(n);
    e.progId = u"Test.Class" + std::u16string(number.begin(), number.end());
    e.description = std::u16string(200, u'd');
    e.libraryPath = "/opt/test/libclass.so";
    e.threadingModel = u"Apartment";
    return e;
}

} // namespace

TEST(ClassRegistry, ASmallDiskKeepsTheOldRegistryOrWritesTheNewOne)
{
    orlix::test::SmallDisk disk;
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here (" << disk.error().toStdString() << ")";
    // About 100 KiB of entries, and the registry as one more registration leaves it.
    orlix::test::ScratchDir scratch;
    const std::string model = QFile::encodeName(scratch.file("classes.ini")).toStdString();
    for (unsigned n = 0; n < 300; ++n)
        ASSERT_EQ(ClassRegistry(model).registerClass(entry(n)), S_OK);
    const QByteArray old = orlix::test::readFile(scratch.file("classes.ini"));
    ASSERT_EQ(ClassRegistry(model).registerClass(entry(300)), S_OK);
    const QByteArray registered = orlix::test::readFile(scratch.file("classes.ini"));
    ASSERT_GT(old.size(), 65536);

    const std::string path = QFile::encodeName(disk.file("classes.ini")).toStdString();
    // The registry's lock file is made once, beside it.
    ASSERT_EQ(ClassRegistry(path).unregisterClass(entry(999).clsid), S_FALSE);
    orlix::test::runSaveTable(disk, "classes.ini", old, registered,
                              [&](const QString &, QString *message) {
                                  const HRESULT hr = ClassRegistry(path).registerClass(entry(300));
                                  *message = QString::number(quint32(hr), 16);
                                  return hr == S_OK;
                              });
}
