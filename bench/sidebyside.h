#pragma once
// Ours beside a reference in the same run: every iteration times each side,
// the side that goes first turning from one turn to the next (across the
// iterations and repetitions of the whole program), so that all sides meet the
// load of the moment on a shared machine alike.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace orlix::bench {

// Wall-clock milliseconds of one call of work.
inline double millisecondsOf(const std::function<void()> &work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The middle value (the upper one of an even count); values must not be empty.
inline double medianOf(std::vector<double> values)
{
    const auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// One side of a comparison: its work, which returns its milliseconds (negative
// when it failed), and the error the benchmark ends with then.
struct TimedSide
{
    std::function<double()> run;
    std::string failure = "a side failed";
};

// A side whose work cannot fail: its wall-clock time.
inline TimedSide timed(std::function<void()> work)
{
    return {[work = std::move(work)] { return millisecondsOf(work); }};
}

// Runs the iterations of state. In each, every side runs `runs` times, in
// turns; a side's time for the iteration is the median of its runs, and the
// first side's (ours) is the iteration's time. Returns each side's mean over the
// iterations in milliseconds, in the order given; empty when a side failed
// (the benchmark then ends with that side's failure).
inline std::vector<double> timeSideBySide(benchmark::State &state, const std::vector<TimedSide> &sides,
                                          int runs = 1)
{
    static std::size_t turn = 0;
    std::vector<double> total(sides.size(), 0.0);
    std::int64_t iterations = 0;
    for (auto _ : state) {
        std::vector<std::vector<double>> times(sides.size());
        for (int r = 0; r < runs; ++r) {
            const std::size_t first = turn++ % sides.size();
            for (std::size_t k = 0; k < sides.size(); ++k) {
                const std::size_t i = (first + k) % sides.size();
                const double ms = sides[i].run();
                if (ms < 0) {
                    state.SkipWithError(sides[i].failure.c_str());
                    return {};
                }
                times[i].push_back(ms);
            }
        }
        for (std::size_t i = 0; i < sides.size(); ++i)
            total[i] += medianOf(times[i]);
        state.SetIterationTime(medianOf(times[0]) / 1e3);
        ++iterations;
    }
    if (iterations == 0)
        return {};
    for (double &t : total)
        t /= double(iterations);
    return total;
}

} // namespace orlix::bench
