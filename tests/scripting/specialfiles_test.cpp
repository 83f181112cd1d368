// Paths the user or a script chooses to read from may name a FIFO without a
// writer, a device, a directory or a dangling link: every such read fails at
// once with its usual error instead of waiting for ever (script files, type
// libraries, ROI files, data and template files, the settings file and the
// class registry, any file read for upload).

#include "common/userfile.h"
#include "datafile/troilist.h"
#include "platform/com/classregistry.h"
#include "platform/com/comptr.h"
#include "platform/com/oleauto.h"
#include "platform/settings/tregistryinifile.h"
#include "platform/storage/storage.h"
#include "scripting/tscriptmodel.h"

#include "testsupport.h"
#include "tests/platform/base/nowait.h"

#include <gtest/gtest.h>

#include <QFile>

#include <functional>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

struct ReadPath
{
    const char *name;
    // True when the read succeeded.
    std::function<bool(const QString &path)> read;
};

const ReadPath readPaths[] = {
    {"script file",
     [](const QString &p) {
         TScriptModel script;
         QString message;
         const TFileErr err = ReadScriptFile(p, &script, &message);
         EXPECT_FALSE(message.isEmpty());
         return err == feOK;
     }},
    {"type library",
     [](const QString &p) {
         orlix::com::ComPtr<ITypeLib> lib;
         return SUCCEEDED(LoadTypeLib(p.toStdU16String().c_str(), lib.put()));
     }},
    {"ROI file", [](const QString &p) { return TROIList().LoadROIs(p); }},
    {"data or template file",
     [](const QString &p) {
         std::shared_ptr<IStorage> root;
         const std::u16string name = p.toStdU16String();
         return StgIsStorageFile(name) == S_OK ||
                SUCCEEDED(StgOpenStorage(name, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr,
                                         0, root));
     }},
    {"class registry",
     [](const QString &p) { return !orlix::com::ClassRegistry(p.toStdString()).classes().empty(); }},
    {"settings file",
     [](const QString &p) { return !TRegistryIniFile::atPath(p).ReadSections().isEmpty(); }},
    {"file read by name",
     [](const QString &p) {
         QFile file(p);
         QString error;
         const bool ok = openUserFileForRead(file, &error);
         EXPECT_EQ(ok, error.isEmpty());
         return ok;
     }},
};

TEST(SpecialFiles, EveryUserChosenReadRefusesAFifoADeviceADirectoryAndADanglingLinkAtOnce)
{
    orlix::test::ScratchDir dir;
    const QString fifo = dir.file("fifo"), folder = dir.file("folder"), link = dir.file("link");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_EQ(::mkdir(QFile::encodeName(folder).constData(), 0700), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(dir.file("gone")).constData(),
                        QFile::encodeName(link).constData()),
              0);
    const QString specials[] = {fifo, QStringLiteral("/dev/zero"), folder, link};

    for (const ReadPath &r : readPaths)
        for (const QString &path : specials) {
            SCOPED_TRACE(std::string(r.name) + " at " + path.toStdString());
            const std::optional<bool> read = orlix::test::withoutWaiting<bool>(
                [read = r.read, path] { return read(path); }, fifo);
            ASSERT_TRUE(read.has_value()) << "the read is still waiting";
            EXPECT_FALSE(*read);
        }
}

} // namespace
