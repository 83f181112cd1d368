/*
 * Writes a 255 by 3, three-frame uncompressed movie with AviFile in both DIB row orders, checks it
 * with ffprobe and ffmpeg as outside readers, then scans the raw bytes for frame chunks, index
 * entries and the RIFF size. WriteMovie calls Open, CreateStream, SetFormat, one Write per frame
 * and Release in that order, and stops at the first failing step, returning its code.
 */
#include "platform/avi/avifile.h"

#include "testsupport.h"

#include <QFile>
#include <QtEndian>

#include <gtest/gtest.h>

using namespace orlix::avi;
using namespace orlix::test;

namespace {

// Width 255: rows of 765 bytes, padded to 768 in the file.
constexpr int W = 255, H = 3, Frames = 3;

// Pixel (x, y) of frame f as red, green, blue.
std::array<std::uint8_t, 3> Rgb(int f, int x, int y)
{
    // Each channel fits a byte: red 0..254 from x, green at most 40*2+2 = 82, blue 198..200; the
    // frame number shifts green and blue so the three frames differ.
    return {std::uint8_t(x), std::uint8_t(40 * y + f), std::uint8_t(200 - f)};
}

HRESULT WriteMovie(const QString &path, bool topDown)
{
    AviFile avi;
    HRESULT hr = avi.Open(path.toStdU16String());
    AVIStreamInfo info;
    info.fccType = FourCC("vids");
    info.dwRate = 25;
    info.dwSuggestedBufferSize = W * H;
    info.rcFrame = {0, 0, W - 1, H - 1};
    info.szName = u"Jov movie";
    if (SUCCEEDED(hr))
        hr = avi.CreateStream(info);
    BitmapInfoHeader format;
    format.biWidth = W;
    // A negative height marks a top-down DIB, whose first stored row is the picture's top.
    format.biHeight = topDown ? -H : H;
    if (SUCCEEDED(hr))
        hr = avi.SetFormat(format);
    std::vector<std::uint8_t> frame(std::size_t(W) * H * 3);
    for (int f = 0; SUCCEEDED(hr) && f < Frames; ++f) {
        for (int row = 0; row < H; ++row) {
            // The DIB's row order: bottom row first unless top-down.
            const int y = topDown ? row : H - 1 - row;
            for (int x = 0; x < W; ++x) {
                const auto rgb = Rgb(f, x, y);
                // The buffer holds rows of exactly 765 bytes with no padding; the 768-byte rows
                // found in the file must come from the writer.
                std::uint8_t *p = &frame[(std::size_t(row) * W + x) * 3];
                // Bytes go blue, green, red, the DIB order, which ffmpeg's rgb24 output turns back
                // into Rgb's order.
                p[0] = rgb[2];
                p[1] = rgb[1];
                p[2] = rgb[0];
            }
        }
        hr = avi.Write(f, frame.data(), frame.size(), AVIIF_KEYFRAME);
    }
    return SUCCEEDED(hr) ? avi.Release() : hr;
}

TEST(AviFile, BothRowOrdersDecodeToTheSamePicturesWithPaddedChunks)
{
    ScratchDir dir;
    QByteArray expected;
    for (int f = 0; f < Frames; ++f)
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                for (std::uint8_t b : Rgb(f, x, y))
                    expected.append(char(b));
    for (bool topDown : {true, false}) {
        const QString path = dir.file(topDown ? "down.avi" : "up.avi");
        ASSERT_EQ(WriteMovie(path, topDown), S_OK);
        const auto probe =
            runProgram("ffprobe", {"-v", "error", "-count_frames", "-show_entries",
                                   "stream=codec_name,width,height,r_frame_rate,nb_read_frames",
                                   "-of", "csv=p=0", path});
        EXPECT_EQ(probe.out.trimmed(), "rawvideo,255,3,25/1,3") << probe.err.toStdString();
        const auto pixels = runProgram(
            "ffmpeg", {"-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
        ASSERT_EQ(pixels.exitCode, 0) << pixels.err.toStdString();
        EXPECT_TRUE(pixels.out == expected) << (topDown ? "top-down" : "bottom-up");

        // Every frame chunk holds padded rows; the index marks each a key frame.
        const QByteArray bytes = readFile(path);
        int chunks = 0;
        // The id 00db also opens each index entry, so the size word after a match tells them
        // apart: 768*3 = 2304 for a frame chunk, otherwise the entry's flags.
        for (qsizetype at = bytes.indexOf("00db"); at >= 0; at = bytes.indexOf("00db", at + 4)) {
            const quint32 size = qFromLittleEndian<quint32>(bytes.constData() + at + 4);
            if (size == 768u * H)
                ++chunks;
            else
                EXPECT_EQ(size, 0x10u) << "an index entry's flags follow its id";
        }
        EXPECT_EQ(chunks, Frames);
        EXPECT_EQ(qFromLittleEndian<quint32>(bytes.constData() + 4), quint32(bytes.size() - 8));
    }
}

TEST(AviFile, TheSizeLimitRefusesTheFrameThatWouldPassIt)
{
    ScratchDir dir;
    // The limit is below even three 2304-byte frame chunks alone, so some Write must cross it.
    AviFile::SetSizeLimitForTest(4000);
    const HRESULT hr = WriteMovie(dir.file("limit.avi"), true);
    // Restored at once, before any check, because the limit is set for the whole process and later
    // tests expect the ordinary bound.
    AviFile::SetSizeLimitForTest(0x7FFFFFFF);
    EXPECT_EQ(hr, AVIERR_FILEWRITE);
    // Nothing was put in place.
    EXPECT_FALSE(QFile::exists(dir.file("limit.avi")));
}

} // namespace
