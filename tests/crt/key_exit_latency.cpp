// Measures the time from a key written to a program's terminal to the
// program's exit, for two programs in turn (A B A B ...), and prints each
// median and the ratio of B to A.
//   key_exit_latency RUNS BASELINE PROGRAM [ARGS...]
// Each program is started on a fresh pseudo-terminal; the key is written once
// the terminal is in non-canonical mode and the program has had a moment to
// reach its polling loop. The clock stops when the process has ended.
#include <termios.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "pty.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using test_support::PtyProcess;

bool AwaitKeyboardMode(const PtyProcess& child) {
    auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline) {
        if ((child.Settings().c_lflag & ICANON) == 0) return true;
        std::this_thread::sleep_for(milliseconds(1));
    }
    return false;
}

// One run, in microseconds; negative when the program misbehaved.
double KeyToExit(const std::vector<std::string>& argv) {
    PtyProcess::Options options;
    options.argv = argv;
    PtyProcess child(options);
    if (!AwaitKeyboardMode(child)) return -1;
    std::this_thread::sleep_for(milliseconds(20));
    auto start = Clock::now();
    child.Write("k");
    std::optional<int> status = child.WaitForExit(std::chrono::seconds(10));
    auto end = Clock::now();
    if (!status || *status != 0) return -1;
    return std::chrono::duration<double, std::micro>(end - start).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s RUNS BASELINE PROGRAM [ARGS...]\n", argv[0]);
        return 2;
    }
    int runs = std::atoi(argv[1]);
    std::vector<std::string> baseline{argv[2]};
    std::vector<std::string> program(argv + 3, argv + argc);
    std::vector<double> baseline_times;
    std::vector<double> program_times;
    for (int run = 0; run < runs; ++run) {
        baseline_times.push_back(KeyToExit(baseline));
        program_times.push_back(KeyToExit(program));
        if (baseline_times.back() < 0 || program_times.back() < 0) {
            std::fprintf(stderr, "run %d: a program did not end with status 0 on a key\n", run);
            return 1;
        }
    }
    double baseline_median = Median(baseline_times);
    double program_median = Median(program_times);
    std::printf("runs %d\nbaseline median %.0f us\nprogram  median %.0f us\nratio %.3f\n", runs,
                baseline_median, program_median, program_median / baseline_median);
    return 0;
}
