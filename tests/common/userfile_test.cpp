// Whole files the user names, written through the one replacing writer: a bitmap export
// and a plain file keep their old bytes on a full disk and say why in words.

#include "common/bmpfile.h"
#include "common/userfile.h"

#include "testsupport.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cerrno>

namespace {

QByteArray bitmapBytes(const QImage &image, const QString &scratch)
{
    QString error;
    EXPECT_TRUE(SaveBitmapFile(image, scratch, &error)) << error.toStdString();
    return orlix::test::readFile(scratch);
}

} // namespace

TEST(UserFile, WholeFilesOnASmallDiskAreOldOrNew)
{
    orlix::test::SmallDisk disk;
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here (" << disk.error().toStdString() << ")";
    orlix::test::ScratchDir scratch;
    QImage image(150, 100, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    const QByteArray picture = bitmapBytes(image, scratch.file("expected.bmp"));
    ASSERT_EQ(picture.size(), 54 + 452 * 100);

    const QString path = disk.file("frame.bmp");
    orlix::test::runSaveTable(
        disk, "frame.bmp", QByteArray(5000, 'o'), picture,
        [&](const QString &target, QString *message) {
            return SaveBitmapFile(image, target, message);
        },
        [&](const orlix::test::SaveOutcome &out) {
            if (!out.reported) {
                EXPECT_EQ(out.message,
                          QStringLiteral("Cannot create file \"%1\": No space left on device.")
                              .arg(path));
            }
        });

    const QByteArray text = QByteArray(20000, 't');
    orlix::test::runSaveTable(disk, "notes.txt", "old notes", text,
                              [&](const QString &target, QString *message) {
                                  return writeUserFile(target, text, message);
                              });
}

TEST(UserFile, ReasonsAreWords)
{
    EXPECT_EQ(fileErrorText(ENOSPC), QStringLiteral("No space left on device."));
    EXPECT_EQ(fileErrorText(EISDIR), QStringLiteral("This is not a regular file."));
    orlix::test::ScratchDir dir;
    QString error;
    EXPECT_FALSE(writeUserFile(dir.file("missing/x.txt"), "x", &error));
    EXPECT_EQ(error, QStringLiteral("No such file or directory."));
    EXPECT_FALSE(SaveBitmapFile(QImage(2, 2, QImage::Format_RGB32), dir.path(), &error));
    EXPECT_EQ(
        error,
        QStringLiteral("Cannot create file \"%1\": This is not a regular file.").arg(dir.path()));
}
