// Feeds arbitrary bytes to the ROI file reader; every ROI it accepts must
// answer its pixel count, average a small frame and draw into a small bitmap
// without reading or writing outside them.

#include "datafile/timagingframe.h"
#include "datafile/troilist.h"

#include "../datafile/fakeframedocument.h"

#include <QBuffer>
#include <QImage>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QBuffer buffer;
    buffer.setData(reinterpret_cast<const char *>(data), qsizetype(size));
    buffer.open(QIODevice::ReadOnly);
    TROIList list;
    list.LoadROIs(buffer);

    static FakeFrameDocument doc;
    doc.width = 16;
    doc.height = 12;
    auto frame = TImagingFrame::CreateWithoutAutoObject(&doc, 0, 0);
    frame->data.assign(16 * 12, 1);
    QImage bitmap(3 * 16 + 2, 12, QImage::Format_BGR888);
    for (int i = 0; i < list.Count(); ++i) {
        const TSimpleROI &roi = *list.GetROIs(i);
        const double average = ROIAverage(frame.get(), roi);
        if (average != 0.0 && average != 1.0)
            __builtin_trap();
        if (roi.PixelCount() > 0)
            (void)roi.GetPixels(roi.PixelCount() - 1);
        roi.Draw(bitmap, 17, i % 2 ? pmXor : pmCopy, false, i, 0);
    }
    return 0;
}
