#pragma once
// Times a Python peer of one of our kernels inside Python (interpreter
// start-up and imports excluded), for the benchmarks that set them side by side.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <span>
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

// A Python script that times one statement on a side x side frame, and the
// frame beside it (both removed when the object goes): the frame is `f`
// (unsigned 16-bit) and `s` (the same bits as signed 16-bit), the imports may
// use both. The script prints the statement's seconds: with medianOfRuns 0 the
// best of 5 timeit repeats (autorange), otherwise the median of that many
// single runs.
class PythonTimer
{
public:
    PythonTimer(std::span<const std::uint16_t> frame, int side, const std::string &imports,
                const std::string &statement, int medianOfRuns = 0)
    {
        std::ofstream(m_framePath, std::ios::binary)
            .write(reinterpret_cast<const char *>(frame.data()), std::streamsize(frame.size() * 2));
        std::ofstream script(m_scriptPath);
        script << "import sys, timeit, statistics\nimport numpy as np\n"
               << "f = np.fromfile(sys.argv[1], dtype='<u2').reshape(" << side << ", " << side
               << ")\ns = f.view(np.int16)\n"
               << imports << "\nt = timeit.Timer(lambda: " << statement << ")\n";
        if (medianOfRuns > 0)
            script << "print(statistics.median(t.repeat(" << medianOfRuns << ", 1)))\n";
        else
            script << "n = t.autorange()[0]\nprint(min(t.repeat(5, n)) / n)\n";
        m_command = "/usr/bin/python3 " + m_scriptPath + " " + m_framePath;
    }
    ~PythonTimer()
    {
        std::remove(m_framePath.c_str());
        std::remove(m_scriptPath.c_str());
    }
    PythonTimer(const PythonTimer &) = delete;
    PythonTimer &operator=(const PythonTimer &) = delete;

    const std::string &command() const { return m_command; }
    // The statement's seconds; negative when Python failed.
    double seconds() const { return SecondsFromCommand(m_command); }

private:
    const std::string m_base = "/tmp/orlix_bench_python_" + std::to_string(getpid());
    const std::string m_framePath = m_base + ".raw";
    const std::string m_scriptPath = m_base + ".py";
    std::string m_command;
};

// Runs one Python statement on a side x side frame (as PythonTimer has it) and
// reports its best time.
inline void TimeInPython(benchmark::State &state, std::span<const std::uint16_t> frame, int side,
                         const std::string &imports, const std::string &statement)
{
    const PythonTimer timer(frame, side, imports, statement);
    RunTimedCommand(state, timer.command(), "python3 did not run: " + statement);
}
