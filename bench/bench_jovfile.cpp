// Document speed: opening a data file reads its properties and frame 0 only, so the time to
// open must not grow with the file (a 20 MB and a 2 GB file); loading the frames one after
// another must come close to reading the same image stream through IStream::ReadAt in
// frame-sized chunks, and to plain read() of the file; the data control's ReadFrame, called
// through libqelx.so as an outside program calls it, must come close to the document. Both files are XY movies of 512 x 512
// samples made under /tmp by the benchmark and removed at its end.

#include "bench/benchnoui.h"
#include "activex/iqelx.h"
#include "bench/benchdatafile.h"
#include "bench/benchfiles.h"
#include "datafile/ijovfilewindowfactory.h"
#include "datafile/qyfcontainer.h"
#include "datafile/timagingframegroup.h"
#include "datafile/tjovfile.h"
#include "platform/com/bstr.h"
#include "platform/com/comptr.h"
#include "platform/com/safearray.h"
#include "platform/storage/propertysetstorage.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <dlfcn.h>
#include <fcntl.h>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::int32_t kSide = 512;
constexpr std::size_t kFrameBytes = std::size_t(kSide) * kSide * 2;
constexpr std::uint64_t kMB = 1 << 20;

using orlix::bench::NoUi;

// Data files of one 512 x 512 channel with an image stream of the given size, made once per size.
orlix::bench::ScratchFiles &files()
{
    static orlix::bench::ScratchFiles f("jovfile", [](const std::string &path, std::uint64_t size) {
        orlix::bench::writeFilledMovie(path, kSide, size);
    });
    return f;
}

std::uint64_t sizeArg(const benchmark::State &state)
{
    return std::uint64_t(state.range(0)) * kMB;
}

void BM_OpenDataFile(benchmark::State &state)
{
    const QString path = QString::fromStdString(files().ofSize(sizeArg(state)));
    NoUi ui;
    for (auto _ : state) {
        auto doc = TJovFile::CreateFromFile(path, ui);
        if (!doc->OpenedOK())
            std::abort();
        benchmark::DoNotOptimize(doc->ImagingFrameGroup()->channels[0]->data[0]);
    }
    state.counters["frames"] = double(sizeArg(state) / kFrameBytes);
}
BENCHMARK(BM_OpenDataFile)->Arg(20)->Arg(2048)->Unit(benchmark::kMicrosecond);

// What opening costs below the document: the compound file and its image stream.
void BM_OpenStorageAndStream(benchmark::State &state)
{
    const QString path = QString::fromStdString(files().ofSize(sizeArg(state)));
    for (auto _ : state) {
        std::shared_ptr<IStorage> root;
        std::shared_ptr<IStream> s;
        bool readOnly = false;
        if (FAILED(QYFOpenFile(path, root, readOnly)) ||
            FAILED(QYFOpenStream(*root, QYFImagingStreamName(0), s)))
            std::abort();
        benchmark::DoNotOptimize(s.get());
    }
}
BENCHMARK(BM_OpenStorageAndStream)->Arg(20)->Arg(2048)->Unit(benchmark::kMicrosecond);

constexpr std::int64_t kStreamMB = 2048;

// Every frame of the 2 GB file in order, through the document's frame group.
void BM_LoadFramesInSequence(benchmark::State &state)
{
    NoUi ui;
    auto doc =
        TJovFile::CreateFromFile(QString::fromStdString(files().ofSize(kStreamMB * kMB)), ui);
    if (!doc->OpenedOK())
        std::abort();
    const std::int32_t n = doc->FrameCount();
    for (auto _ : state) {
        for (std::int32_t f = 0; f < n; ++f)
            doc->ForceLoadFrame(f);
        benchmark::DoNotOptimize(doc->ImagingFrameGroup()->channels[0]->data[0]);
        state.SetBytesProcessed(state.bytes_processed() + std::int64_t(n) * kFrameBytes);
    }
}
BENCHMARK(BM_LoadFramesInSequence)->Unit(benchmark::kMillisecond)->MinTime(3);

// Every frame of the same file through the data control: libqelx.so loaded with dlopen, the
// control made by its class factory, ReadFrame called on its interface; each frame's array is
// destroyed as a caller would.
void BM_ControlReadFrames(benchmark::State &state)
{
    void *library = dlopen(ORLIX_QELX_PATH, RTLD_NOW | RTLD_LOCAL);
    if (!library)
        std::abort();
    auto getClassObject = reinterpret_cast<HRESULT (*)(REFCLSID, REFIID, void **)>(
        dlsym(library, "DllGetClassObject"));
    {
        orlix::com::ComPtr<IClassFactory> factory;
        orlix::com::ComPtr<IQELX> control;
        HRESULT openResult = E_FAIL;
        const std::string path = files().ofSize(kStreamMB * kMB);
        if (!getClassObject ||
            FAILED(getClassObject(CLSID_Data, IClassFactory::iid, factory.putVoid())) ||
            FAILED(factory->CreateInstance(nullptr, IQELX::iid, control.putVoid())) ||
            FAILED(control->OpenQELFile(
                orlix::com::BStr(QString::fromStdString(path).toStdU16String()).get(),
                &openResult)) ||
            FAILED(openResult))
            std::abort();
        const LONG n = LONG(kStreamMB * kMB / kFrameBytes);
        for (auto _ : state) {
            for (LONG f = 1; f <= n; ++f) {
                orlix::com::SafeArray frame;
                if (FAILED(control->ReadFrame(1, f, frame.put())) || !frame)
                    std::abort();
                benchmark::DoNotOptimize(frame.get()->pvData);
            }
            state.SetBytesProcessed(state.bytes_processed() + std::int64_t(n) * kFrameBytes);
        }
    }
    dlclose(library);
}
BENCHMARK(BM_ControlReadFrames)->Unit(benchmark::kMillisecond)->MinTime(3);

// The same stream through the storage library, frame by frame.
void BM_StreamReadAtFrames(benchmark::State &state)
{
    std::shared_ptr<IStorage> root;
    std::shared_ptr<IStream> s;
    bool readOnly = false;
    if (FAILED(
            QYFOpenFile(QString::fromStdString(files().ofSize(kStreamMB * kMB)), root, readOnly)) ||
        FAILED(QYFOpenStream(*root, QYFImagingStreamName(0), s)))
        std::abort();
    std::vector<std::uint8_t> frame(kFrameBytes);
    for (auto _ : state) {
        std::uint64_t total = 0;
        std::size_t got = 0;
        while (SUCCEEDED(s->ReadAt(total, frame.data(), frame.size(), &got)) && got > 0)
            total += got;
        benchmark::DoNotOptimize(frame[0]);
        state.SetBytesProcessed(state.bytes_processed() + std::int64_t(total));
    }
}
BENCHMARK(BM_StreamReadAtFrames)->Unit(benchmark::kMillisecond)->MinTime(3);

// The whole file with read(), frame-sized chunks.
void BM_PlainReadFrames(benchmark::State &state)
{
    const int fd = open(files().ofSize(kStreamMB * kMB).c_str(), O_RDONLY | O_CLOEXEC);
    std::vector<std::uint8_t> frame(kFrameBytes);
    for (auto _ : state) {
        std::int64_t total = 0;
        ssize_t got = 0;
        lseek(fd, 0, SEEK_SET);
        while ((got = read(fd, frame.data(), frame.size())) > 0)
            total += got;
        benchmark::DoNotOptimize(frame[0]);
        state.SetBytesProcessed(state.bytes_processed() + total);
    }
    close(fd);
}
BENCHMARK(BM_PlainReadFrames)->Unit(benchmark::kMillisecond)->MinTime(3);

} // namespace
