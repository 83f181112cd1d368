// Opens arbitrary bytes as a data file with its windows and reads what the
// windows would read: every frame of every channel, analog samples, a video frame,
// another episode. A damaged file may be refused or raise a storage error,
// never crash or allocate without bound.

#include "datafile/ijovfilewindow.h"
#include "datafile/ijovfilewindowfactory.h"
#include "datafile/tjovfile.h"
#include "platform/com/comerror.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

class Window : public IJovFileWindow
{
public:
    void SetCurrentFrameIndex(std::int32_t) override {}
    void SetEpisodeAndFrameIndice(std::int32_t, std::int32_t) override {}
    void SelectEpisode(std::int32_t) override {}
    void Close() override {}
};

class Ui : public IJovFileWindowFactory
{
public:
    IJovFileWindow *NewViewer(TJovFile &, std::int32_t) override { return &window; }
    IJovFileWindow *NewScope(TJovFile &, std::int32_t) override { return &window; }
    IJovFileWindow *NewVideoWnd(TJovFile &, std::int32_t) override { return &window; }
    bool AppTerminates() const override { return false; }
    void ShowErrorBox(const QString &) override {}
    Window window;
};

// The input as a file, removed when the input has been read.
class ScratchFile
{
public:
    ScratchFile(const uint8_t *data, size_t size)
        : path("/tmp/orlix_jovfile_fuzz_" + std::to_string(::getpid()) + ".qyf")
    {
        if (FILE *f = std::fopen(path.c_str(), "wb")) {
            written = std::fwrite(data, 1, size, f) == size;
            written = std::fclose(f) == 0 && written;
        }
    }
    ~ScratchFile() { std::remove(path.c_str()); }
    const std::string path;
    bool written = false;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const ScratchFile file(data, size);
    if (!file.written)
        return 0;
    Ui ui;
    try {
        auto doc = TJovFile::CreateFromFile(QString::fromStdString(file.path), ui);
        if (!doc->OpenedOK())
            return 0;
        // Every frame of a small file, so that damage deep inside a stream is reached.
        const std::int64_t frameBytes = std::max<std::int64_t>(doc->FrameSize(), 1) * 2;
        const std::int32_t frames =
            std::int32_t(std::min<std::int64_t>(doc->FrameCount(), (64 << 20) / frameBytes));
        for (std::int32_t f = 1; f <= frames; ++f)
            for (std::int32_t c = 1; c <= 4; ++c)
                doc->GetFrame(c, f);
        for (std::int32_t c = 1; c <= 8; ++c)
            doc->GetAnalogData(c, 0, std::min(doc->AnalogSampleCount(), 64));
        std::vector<std::uint8_t> video;
        doc->ReadVideoFrame(0, video);
        doc->SetEpisode(1);
        doc->ForceLoadFrame(0);
    } catch (const orlix::com::ComError &) {
        // A failing stream read is reported to the caller.
    }
    return 0;
}
