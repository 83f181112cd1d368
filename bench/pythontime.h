#pragma once
// Times a Python peer of one of our kernels inside Python (interpreter
// start-up and imports excluded), for the benchmarks that set them side by side.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

// Runs cmd and returns the number it prints (seconds); negative when it
// prints none.
inline double SecondsFromCommand(const std::string &cmd)
{
    double seconds = -1.0;
    if (FILE *p = popen(cmd.c_str(), "r")) {
        if (std::fscanf(p, "%lf", &seconds) != 1)
            seconds = -1.0;
        pclose(p);
    }
    return seconds;
}

// Runs cmd once per iteration; the number it prints (seconds) is the
// iteration's time. Without a number the benchmark ends with failure.
inline void RunTimedCommand(benchmark::State &state, const std::string &cmd,
                            const std::string &failure)
{
    for (auto _ : state) {
        const double seconds = SecondsFromCommand(cmd);
        if (seconds < 0.0) {
            state.SkipWithError(failure.c_str());
            break;
        }
        state.SetIterationTime(seconds);
    }
}

// Runs one Python statement on a side x side frame and reports its best time:
// the frame is `f` (unsigned 16-bit) and `s` (the same bits as signed 16-bit), the
// imports may use both, the statement is timed by timeit (autorange, best of 5).
inline void TimeInPython(benchmark::State &state, const std::vector<std::uint16_t> &frame, int side,
                         const std::string &imports, const std::string &statement)
{
    const std::string dir = "/tmp/orlix_bench_imaging_" + std::to_string(getpid());
    const std::string framePath = dir + ".raw";
    const std::string scriptPath = dir + ".py";
    std::ofstream(framePath, std::ios::binary)
        .write(reinterpret_cast<const char *>(frame.data()), std::streamsize(frame.size() * 2));
    std::ofstream(scriptPath) << "import sys, timeit\nimport numpy as np\n"
                              << "f = np.fromfile(sys.argv[1], dtype='<u2').reshape(" << side
                              << ", " << side << ")\ns = f.view(np.int16)\n"
                              << imports << "\nt = timeit.Timer(lambda: " << statement << ")\n"
                              << "n = t.autorange()[0]\nprint(min(t.repeat(5, n)) / n)\n";
    const std::string cmd = "/usr/bin/python3 " + scriptPath + " " + framePath;
    RunTimedCommand(state, cmd, "python3 did not run: " + statement);
    std::remove(framePath.c_str());
    std::remove(scriptPath.c_str());
}
