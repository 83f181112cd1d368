#pragma once
// A trace of the program's top-level windows for timing the start from
// outside (bench/bench_startup). With ORLIX_TRACE_WINDOWS set in the
// environment, one line goes to stderr when a top-level window is first
// exposed and one when it is hidden:
//   orlix-window <CLOCK_MONOTONIC in ns> exposed|hidden <window title>
// The monotonic clock is the one the starting process reads, so it can tell
// the time from its fork. Without the variable nothing is installed.

class QCoreApplication;

namespace WindowTrace {

void InstallIfAsked(QCoreApplication &app);

} // namespace WindowTrace
