// Writes that a full disk cannot take fail with STG_E_MEDIUMFULL and leave every committed
// byte readable: on a real small tmpfs filled to the last block, and under a file size limit.

#include "storagetestutil.h"
#include "testsupport.h"

#include "platform/storage/propertysetstorage.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <sys/resource.h>
#include <unistd.h>

using namespace orlix;
using namespace orlix::test;

namespace {

const std::u16string kComments = u"Comments";

// The content every case must still find after a failed change: a 100000-byte stream, a 1000-byte
// stream and the comment property. The default member initializers give every Committed the same
// bytes, so writeCommitted and expectCommitted agree.
struct Committed
{
    std::vector<std::uint8_t> kept = pattern(100000, 1);
    std::vector<std::uint8_t> small = pattern(1000, 2);
    std::u16string comment = u"first";
};

// Gives "(no set)" when the property set cannot be opened, so a lost set fails the comparison with
// the expected comment instead of stopping the test. The result of ReadMultiple is not checked, so
// an unreadable property yields whatever strVal the constructed PropVariant holds.
std::u16string readComment(const std::shared_ptr<IStorage> &root)
{
    PropertySetStorage psets(root);
    std::unique_ptr<PropertyStorage> set;
    if (FAILED(psets.Open(FMTID_UserDefinedProperties, stgm::ReadWrite, set)))
        return u"(no set)";
    PropVariant v;
    PropSpec spec = PropSpec::byName(kComments);
    set->ReadMultiple({&spec, 1}, {&v, 1});
    return v.strVal;
}

// Creates the set only when Open reports STG_E_FILENOTFOUND; any other failure is returned as it
// is. On success, the caller gets the result of the set's own Commit.
HRESULT writeComment(const std::shared_ptr<IStorage> &root, const std::u16string &text)
{
    PropertySetStorage psets(root);
    std::unique_ptr<PropertyStorage> set;
    HRESULT hr = psets.Open(FMTID_UserDefinedProperties, stgm::ReadWrite, set);
    if (hr == STG_E_FILENOTFOUND)
        hr = psets.Create(FMTID_UserDefinedProperties, stgm::ReadWrite, set);
    if (FAILED(hr))
        return hr;
    PropSpec spec = PropSpec::byName(kComments);
    const PropVariant value = PropVariant::lpwstr(text);
    if (FAILED(hr = set->WriteMultiple({&spec, 1}, {&value, 1}, PID_FIRST_USABLE)))
        return hr;
    return set->Commit(0);
}

std::shared_ptr<IStorage> openRoot(const QString &path)
{
    std::shared_ptr<IStorage> root;
    EXPECT_EQ(StgOpenStorage(u16(path), nullptr, kReadWrite, nullptr, 0, root), S_OK);
    return root;
}

// Builds the file with the committed content on a disk that has not yet been filled, ending with a
// root commit.
void writeCommitted(const QString &path, const Committed &c)
{
    std::shared_ptr<IStorage> root;
    ASSERT_EQ(StgCreateDocfile(u16(path), kCreate, 0, root), S_OK);
    ASSERT_EQ(writeWhole(*root, u"kept", c.kept), S_OK);
    ASSERT_EQ(writeWhole(*root, u"small", c.small), S_OK);
    ASSERT_EQ(writeComment(root, c.comment), S_OK);
    ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
}

void expectCommitted(const std::shared_ptr<IStorage> &root, const Committed &c)
{
    EXPECT_EQ(readWhole(*root, u"kept"), c.kept);
    EXPECT_EQ(readWhole(*root, u"small"), c.small);
    EXPECT_EQ(readComment(root), c.comment);
}

// Each change on the full disk, with the result it must give.
void runFullDiskCases(const QString &path, const std::function<void()> &fill,
                      const std::function<void()> &unfill)
{
    const Committed c;
    writeCommitted(path, c);
    struct Case
    {
        const char *what;
        std::function<HRESULT(const std::shared_ptr<IStorage> &)> change;
    };
    // Each change needs more room than the filled disk leaves, so each must give STG_E_MEDIUMFULL.
    const Case cases[] = {
        {"rewrite with the same bytes",
         [&](const std::shared_ptr<IStorage> &root) { return writeWhole(*root, u"kept", c.kept); }},
        {"rewrite a small stream larger",
         [&](const std::shared_ptr<IStorage> &root) {
             return writeWhole(*root, u"small", pattern(200000, 5));
         }},
        {"grow",
         [&](const std::shared_ptr<IStorage> &root) {
             std::shared_ptr<IStream> s;
             HRESULT hr = root->OpenStream(u"small", kReadWrite, s);
             return FAILED(hr) ? hr : s->SetSize(300000);
         }},
        {"append",
         [&](const std::shared_ptr<IStorage> &root) {
             std::shared_ptr<IStream> s;
             HRESULT hr = root->OpenStream(u"kept", kReadWrite, s);
             std::size_t done = 0;
             const auto more = pattern(300000, 3);
             return FAILED(hr) ? hr : s->WriteAt(c.kept.size(), more.data(), more.size(), &done);
         }},
        {"property set commit",
         [&](const std::shared_ptr<IStorage> &root) {
             return writeComment(root, std::u16string(60000, u'x'));
         }},
    };
    // Each case opens the file before filling, so the open itself never meets the limit. It
    // unfills before checking, so the checking reads and the reopen do not fail for lack of room.
    // The root Commit still runs while the disk is full and its result is ignored: it gives any
    // partly applied change a chance to reach the file, where expectCommitted would see it.
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        auto root = openRoot(path);
        ASSERT_TRUE(root);
        fill();
        const HRESULT hr = k.change(root);
        const HRESULT committed = root->Commit(STGC_DEFAULT);
        unfill();
        EXPECT_EQ(hr, STG_E_MEDIUMFULL);
        // The handle still reads every committed byte, and so does the file reopened.
        expectCommitted(root, c);
        (void)committed;
        // The first handle is released before reopening, so the second check reads what the file
        // holds on disk.
        root.reset();
        expectCommitted(openRoot(path), c);
    }
    // A small property set may still fit in the file's free sectors: it is written whole or
    // not at all.
    {
        // Both outcomes are accepted here, but the reopened file must hold exactly the comment
        // that matches the reported result, and "kept" must be unchanged.
        auto root = openRoot(path);
        fill();
        const HRESULT hr = writeComment(root, u"five!");
        root->Commit(STGC_DEFAULT);
        unfill();
        EXPECT_TRUE(hr == S_OK || hr == STG_E_MEDIUMFULL) << std::hex << hr;
        root.reset();
        auto reopened = openRoot(path);
        EXPECT_EQ(readComment(reopened), hr == S_OK ? u"five!" : c.comment);
        EXPECT_EQ(readWhole(*reopened, u"kept"), c.kept);
    }
}

} // namespace

TEST(DiskFull, SmallTmpfs)
{
    // The tmpfs is 2 MiB (2 << 20 = 2097152 bytes). Before each change it is filled so that no
    // free room is left, and the room is released before the checks.
    SmallDisk disk(qint64(2) << 20);
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here (" << disk.error().toStdString()
                     << "); the size-limit test covers the same cases";
    runFullDiskCases(
        disk.file("a.cfb"), [&] { ASSERT_TRUE(disk.leaveFree(0)); }, [&] { disk.release(); });
}

TEST(DiskFull, FileSizeLimit)
{
    ScratchDir dir;
    const QString path = dir.file("a.cfb");
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // SIGXFSZ is ignored because its default action ends the process when a write passes
    // RLIMIT_FSIZE. With the signal ignored, the write fails with EFBIG instead and reaches the
    // storage code as an error.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    // Files may not grow past their present size: writes beyond it fail with EFBIG.
    runFullDiskCases(
        path,
        [&] {
            struct rlimit limit = old;
            // The limit is read from the file's size at each fill, so every case is capped at the
            // size the file has at that moment, whatever earlier cases left.
            limit.rlim_cur = rlim_t(QFileInfo(path).size());
            setrlimit(RLIMIT_FSIZE, &limit);
        },
        [&] { setrlimit(RLIMIT_FSIZE, &old); });
    // Restores the handler saved before the cases, once the old limit has been put back by the
    // last unfill.
    std::signal(SIGXFSZ, oldHandler);
}
