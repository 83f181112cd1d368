#include "platform/base/loadablemodule.h"

#include "testsupport.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <cmath>
#include <dlfcn.h>

namespace {

// The file that holds cos(), standing in for a module beside the program.
QFileInfo mathLibrary()
{
    Dl_info info{};
    double (*cosine)(double) = &std::cos;
    if (!::dladdr(reinterpret_cast<void *>(cosine), &info) || !info.dli_fname)
        return {};
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname));
}

// A module that is not there is named by its own path, and by no other name
// the loader may have tried; a module without the entry point names both; a
// system library is found by its soname.
TEST(LoadableModule, FailuresNameTheFileAndTheEntryPoint)
{
    orlix::test::ScratchDir dir;
    QString error;
    EXPECT_EQ(orlix::resolveModuleEntry(dir.path(), "liborlixmissing.so", "Entry", &error),
              nullptr);
    EXPECT_EQ(error, dir.file("liborlixmissing.so") +
                         ": cannot open shared object file: No such file or directory");

    const QFileInfo math = mathLibrary();
    ASSERT_TRUE(math.exists());
    error.clear();
    EXPECT_NE(orlix::resolveModuleEntry(math.path(), math.fileName(), "cos", &error), nullptr);
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(orlix::resolveModuleEntry(math.path(), math.fileName(), "NoSuchEntry", &error),
              nullptr);
    EXPECT_EQ(error, math.filePath() + " has no entry point NoSuchEntry");

    void *library = orlix::openLibrary(math.fileName(), &error);
    ASSERT_NE(library, nullptr) << error.toStdString();
    double (*cosine)(double) = nullptr;
    ASSERT_TRUE(orlix::bindEntry(library, "cos", cosine));
    EXPECT_EQ(cosine(0.0), 1.0);
    EXPECT_FALSE(orlix::bindEntry(library, "NoSuchEntry", cosine));
    EXPECT_EQ(cosine, nullptr);
    EXPECT_EQ(orlix::openLibrary("liborlixmissing.so.1", &error), nullptr);
    EXPECT_TRUE(error.startsWith("liborlixmissing.so.1: ")) << error.toStdString();
}

} // namespace
