// Compound-file speed: sequential 1 MB frames of a 1 GB stream against plain read() of the
// same file (from the page cache and from the disk), random frame reads at several stream sizes
// (the cost must not grow with the size), and appending 1000 frames of 512 x 512 16-bit samples.
// Writes beside plain write() + fsync of the same bytes: appending frames, a commit that adds
// and removes a stream in a file of 600 streams, and the first and last block of 512 frames
// of 8192 appended one at a time (appends must stay linear), and the 8192 appended and
// committed beside plain write() and fdatasync of the same 4 GiB.
// The files are made under /tmp by the benchmark and removed at its end.

#include "bench/benchfiles.h"
#include "bench/sidebyside.h"
#include "platform/storage/storage.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::uint32_t kCreate = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
constexpr std::uint32_t kRead = STGM_READ | STGM_SHARE_EXCLUSIVE;
constexpr std::size_t kMB = 1 << 20;
constexpr std::size_t kFrameBytes = 512 * 512 * 2;

std::u16string u16(const std::string &s)
{
    return std::u16string(s.begin(), s.end());
}

// Files with one stream "Scanning Ch0_0" of the given size, made once per size.
orlix::bench::ScratchFiles &files()
{
    static orlix::bench::ScratchFiles f("storage", [](const std::string &path, std::uint64_t size) {
        std::shared_ptr<IStorage> root;
        std::shared_ptr<IStream> s;
        if (FAILED(StgCreateDocfile(u16(path), kCreate, 0, root)) ||
            FAILED(root->CreateStream(u"Scanning Ch0_0", kCreate, s)))
            std::abort();
        orlix::bench::fillStream(*s, size);
    });
    return f;
}

// With the argument 1 the file's pages are dropped from the cache before each pass, so the
// disk is read; with 0 both readers copy from the page cache.
void dropCacheIf(benchmark::State &state, const std::string &path)
{
    if (state.range(0) == 0)
        return;
    state.PauseTiming();
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    fdatasync(fd);
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    close(fd);
    state.ResumeTiming();
}

// The image stream of a file made by Files (the stream keeps its file open).
std::shared_ptr<IStream> openImageStream(const std::string &path)
{
    std::shared_ptr<IStorage> root;
    std::shared_ptr<IStream> s;
    if (FAILED(StgOpenStorage(u16(path), nullptr, kRead, nullptr, 0, root)) ||
        FAILED(root->OpenStream(u"Scanning Ch0_0", kRead, s)))
        std::abort();
    return s;
}

void BM_SequentialStreamRead(benchmark::State &state)
{
    const std::string &path = files().ofSize(1024 * kMB);
    const std::shared_ptr<IStream> s = openImageStream(path);
    std::vector<std::uint8_t> frame(kMB);
    for (auto _ : state) {
        dropCacheIf(state, path);
        s->Seek(0, STREAM_SEEK_SET, nullptr);
        std::uint32_t got = 0;
        std::uint64_t total = 0;
        while (SUCCEEDED(s->Read(frame.data(), std::uint32_t(frame.size()), &got)) && got > 0)
            total += got;
        benchmark::DoNotOptimize(total);
        state.SetBytesProcessed(state.bytes_processed() + std::int64_t(total));
    }
}
BENCHMARK(BM_SequentialStreamRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(3);

void BM_SequentialPlainRead(benchmark::State &state)
{
    const std::string &path = files().ofSize(1024 * kMB);
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::vector<std::uint8_t> frame(kMB);
    for (auto _ : state) {
        dropCacheIf(state, path);
        lseek(fd, 0, SEEK_SET);
        std::uint64_t total = 0;
        ssize_t n = 0;
        while ((n = read(fd, frame.data(), frame.size())) > 0)
            total += std::uint64_t(n);
        benchmark::DoNotOptimize(total);
        state.SetBytesProcessed(state.bytes_processed() + std::int64_t(total));
    }
    close(fd);
}
BENCHMARK(BM_SequentialPlainRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(3);

// One 512 KB frame at a random frame offset; the argument is the stream size in MB.
void BM_RandomFrameRead(benchmark::State &state)
{
    const std::uint64_t size = std::uint64_t(state.range(0)) * kMB;
    const std::string &path = files().ofSize(size);
    const std::shared_ptr<IStream> s = openImageStream(path);
    std::vector<std::uint8_t> frame(kFrameBytes);
    std::mt19937_64 rng(42);
    const std::uint64_t frames = size / kFrameBytes;
    for (auto _ : state) {
        std::size_t got = 0;
        s->ReadAt((rng() % frames) * kFrameBytes, frame.data(), frame.size(), &got);
        benchmark::DoNotOptimize(got);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kFrameBytes));
}
BENCHMARK(BM_RandomFrameRead)->Arg(64)->Arg(256)->Arg(1024)->Unit(benchmark::kMicrosecond);

void BM_AppendFrames(benchmark::State &state)
{
    const std::string path = "/tmp/orlix_bench_storage_append_" + std::to_string(getpid()) + ".qyf";
    std::vector<std::uint8_t> frame(kFrameBytes, 0x5A);
    for (auto _ : state) {
        std::shared_ptr<IStorage> root;
        std::shared_ptr<IStream> s;
        if (FAILED(StgCreateDocfile(u16(path), kCreate, 0, root)) ||
            FAILED(root->CreateStream(u"Scanning Ch0_0", kCreate, s)))
            std::abort();
        for (int i = 0; i < 1000; ++i) {
            std::uint32_t done = 0;
            if (FAILED(s->Write(frame.data(), std::uint32_t(frame.size()), &done)))
                std::abort();
        }
        root->Commit(STGC_DEFAULT);
    }
    std::remove(path.c_str());
    state.SetBytesProcessed(std::int64_t(state.iterations()) * 1000 * std::int64_t(kFrameBytes));
}
BENCHMARK(BM_AppendFrames)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same bytes as BM_AppendFrames through plain write() and one fsync.
void BM_AppendFramesPlain(benchmark::State &state)
{
    const std::string path = "/tmp/orlix_bench_storage_plain_" + std::to_string(getpid()) + ".bin";
    std::vector<std::uint8_t> frame(kFrameBytes, 0x5A);
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0)
            std::abort();
        for (int i = 0; i < 1000; ++i)
            if (::write(fd, frame.data(), frame.size()) != ssize_t(frame.size()))
                std::abort();
        ::fsync(fd);
        ::close(fd);
    }
    std::remove(path.c_str());
    state.SetBytesProcessed(std::int64_t(state.iterations()) * 1000 * std::int64_t(kFrameBytes));
}
BENCHMARK(BM_AppendFramesPlain)->Unit(benchmark::kMillisecond)->Iterations(3);

// One commit in a file of 600 streams in three storages: a 5000-byte stream added, an
// older one removed (both storages' sibling trees rebuilt).
void BM_Commit600Streams(benchmark::State &state)
{
    const std::string path = "/tmp/orlix_bench_storage_600_" + std::to_string(getpid()) + ".qyf";
    std::shared_ptr<IStorage> root;
    if (FAILED(StgCreateDocfile(u16(path), kCreate, 0, root)))
        std::abort();
    std::vector<std::shared_ptr<IStorage>> episodes(3);
    std::vector<std::uint8_t> bytes(9000, 0x33);
    for (int e = 0; e < 3; ++e) {
        if (FAILED(root->CreateStorage(u16("Episode " + std::to_string(e + 1)), kCreate,
                                       episodes[std::size_t(e)])))
            std::abort();
        for (int i = 0; i < 200; ++i) {
            std::shared_ptr<IStream> s;
            std::size_t done = 0;
            if (FAILED(episodes[std::size_t(e)]->CreateStream(u16("s" + std::to_string(i)), kCreate,
                                                              s)) ||
                FAILED(s->WriteAt(0, bytes.data(), 50 + (i * 397) % 9000, &done)))
                std::abort();
        }
    }
    root->Commit(STGC_DEFAULT);
    int k = 0;
    for (auto _ : state) {
        auto &added = episodes[std::size_t(k % 3)];
        std::shared_ptr<IStream> s;
        std::size_t done = 0;
        if (FAILED(added->CreateStream(u16("n" + std::to_string(k)), kCreate, s)) ||
            FAILED(s->WriteAt(0, bytes.data(), 5000, &done)))
            std::abort();
        s.reset();
        if (k >= 3 && FAILED(episodes[std::size_t((k - 3) % 3)]->DestroyElement(
                          u16("n" + std::to_string(k - 3)))))
            std::abort();
        if (FAILED(root->Commit(STGC_DEFAULT)))
            std::abort();
        ++k;
    }
    root.reset();
    std::remove(path.c_str());
}
BENCHMARK(BM_Commit600Streams)->Unit(benchmark::kMillisecond)->MinTime(2);

// What an in-place writer of the same change does at the least: the new stream's bytes and
// the directory sectors of two storages (600 entries of 128 bytes spread over them) and a
// FAT sector written, then one fsync.
void BM_Commit600StreamsPlain(benchmark::State &state)
{
    const std::string path = "/tmp/orlix_bench_storage_600p_" + std::to_string(getpid()) + ".bin";
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        std::abort();
    std::vector<std::uint8_t> block(20 * 4096, 0x44);
    if (::pwrite(fd, block.data(), block.size(), 0) != ssize_t(block.size()))
        std::abort();
    ::fsync(fd);
    std::uint64_t end = block.size();
    for (auto _ : state) {
        // 5000 bytes of data, 2 x 100 directory entries and one FAT sector.
        if (::pwrite(fd, block.data(), 5000, off_t(end)) != 5000 ||
            ::pwrite(fd, block.data(), 2 * 100 * 128, 4096) != 2 * 100 * 128 ||
            ::pwrite(fd, block.data(), 4096, 0) != 4096)
            std::abort();
        end += 8192;
        ::fdatasync(fd);
    }
    ::close(fd);
    std::remove(path.c_str());
}
BENCHMARK(BM_Commit600StreamsPlain)->Unit(benchmark::kMillisecond)->MinTime(2);

// Appending 8192 frames one at a time, as an acquisition does: the first and the last block
// of 512 frames must cost alike. Arg 1: plain write() of the same frames.
void BM_AppendLinearity(benchmark::State &state)
{
    const bool plain = state.range(0) == 1;
    const std::string path =
        "/tmp/orlix_bench_storage_linear_" + std::to_string(getpid()) + (plain ? ".bin" : ".qyf");
    std::vector<std::uint8_t> frame(kFrameBytes, 0x5A);
    constexpr int kFrames = 8192;
    constexpr int kBlock = 512;
    double first = 0, last = 0, firstCpu = 0, lastCpu = 0;
    auto cpuNow = [] {
        timespec ts;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
    };
    for (auto _ : state) {
        std::shared_ptr<IStorage> root;
        std::shared_ptr<IStream> s;
        int fd = -1;
        if (plain)
            fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        else if (FAILED(StgCreateDocfile(u16(path), kCreate, 0, root)) ||
                 FAILED(root->CreateStream(u"Scanning Ch0_0", kCreate, s)))
            std::abort();
        auto blockStart = std::chrono::steady_clock::now();
        double cpuStart = cpuNow();
        for (int i = 0; i < kFrames; ++i) {
            if (plain) {
                if (::write(fd, frame.data(), frame.size()) != ssize_t(frame.size()))
                    std::abort();
            } else {
                std::uint32_t done = 0;
                if (FAILED(s->Write(frame.data(), std::uint32_t(frame.size()), &done)))
                    std::abort();
            }
            if ((i + 1) % kBlock == 0) {
                const auto now = std::chrono::steady_clock::now();
                const double cpu = cpuNow();
                const double ms =
                    std::chrono::duration<double, std::milli>(now - blockStart).count();
                if (i + 1 == kBlock) {
                    first = ms;
                    firstCpu = cpu - cpuStart;
                }
                last = ms;
                lastCpu = cpu - cpuStart;
                blockStart = now;
                cpuStart = cpu;
            }
        }
        if (plain)
            ::close(fd);
        s.reset();
        root.reset();
        struct stat st;
        if (::stat(path.c_str(), &st) == 0)
            state.counters["file_mb"] = double(st.st_size) / double(kMB);
        std::remove(path.c_str());
    }
    // Wall time includes the kernel's write-back throttling once gigabytes are dirty, which
    // plain write() meets alike; the processor time of the writing thread shows our own cost.
    state.counters["first_block_ms"] = first;
    state.counters["last_block_ms"] = last;
    state.counters["last_to_first"] = last / first;
    state.counters["first_block_cpu_ms"] = firstCpu;
    state.counters["last_block_cpu_ms"] = lastCpu;
    state.counters["cpu_last_to_first"] = lastCpu / firstCpu;
}
BENCHMARK(BM_AppendLinearity)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

// Appending 8192 frames of 512 x 512 (4 GiB) one at a time and committing, against plain
// write() of the same frames with one fdatasync (what a commit must wait for) and without
// one. Each iteration runs the three, the side that goes first turning from one iteration
// (or repetition) to the next; the time is ours, the counters give each side's milliseconds
// and the ratios plain / ours (with repetitions, their medians).
enum class AppendSide { Orlix, PlainSynced, Plain };

double appendMs(const std::string &path, AppendSide side)
{
    std::vector<std::uint8_t> frame(kFrameBytes, 0x5A);
    const auto start = std::chrono::steady_clock::now();
    if (side != AppendSide::Orlix) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0)
            std::abort();
        for (int i = 0; i < 8192; ++i)
            if (::write(fd, frame.data(), frame.size()) != ssize_t(frame.size()))
                std::abort();
        if (side == AppendSide::PlainSynced && ::fdatasync(fd) != 0)
            std::abort();
        ::close(fd);
    } else {
        std::shared_ptr<IStorage> root;
        std::shared_ptr<IStream> s;
        if (FAILED(StgCreateDocfile(u16(path), kCreate, 0, root)) ||
            FAILED(root->CreateStream(u"Scanning Ch0_0", kCreate, s)))
            std::abort();
        for (int i = 0; i < 8192; ++i) {
            std::uint32_t done = 0;
            if (FAILED(s->Write(frame.data(), std::uint32_t(frame.size()), &done)))
                std::abort();
        }
        if (FAILED(root->Commit(STGC_DEFAULT)))
            std::abort();
    }
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::remove(path.c_str());
    // The next side starts with nothing of this one's left to write.
    ::sync();
    return ms;
}

void BM_Append4GiBSideBySide(benchmark::State &state)
{
    const std::string path = "/tmp/orlix_bench_storage_4g_" + std::to_string(getpid()) + ".bin";
    const auto side = [&path](AppendSide which) -> orlix::bench::TimedSide {
        return {[&path, which] { return appendMs(path, which); }};
    };
    const std::vector<double> ms = orlix::bench::timeSideBySide(
        state, {side(AppendSide::Orlix), side(AppendSide::PlainSynced), side(AppendSide::Plain)});
    if (ms.empty())
        return;
    state.counters["orlix_ms"] = ms[0];
    state.counters["plain_fdatasync_ms"] = ms[1];
    state.counters["plain_ms"] = ms[2];
    // Goal: plain / ours at least 0.8.
    state.counters["plain_fdatasync_over_orlix"] = ms[1] / ms[0];
    state.counters["plain_over_orlix"] = ms[2] / ms[0];
}
BENCHMARK(BM_Append4GiBSideBySide)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
