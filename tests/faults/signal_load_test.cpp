// Fatal signals while the window thread is busy repainting: another client
// keeps the program's window flooded with Expose events, then the signal
// comes. The process must die by that signal, never hang, and leave the
// terminal exactly as it found it, run after run.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <string>

#include "expose_flood.h"
#include "lorry_rig.h"

namespace faults {

using namespace std::chrono_literals;
using test_support::LorryRig;
namespace {

using test_support::PtyProcess;

constexpr int kRuns = 100;

// NOTE: ThreadSanitizer's runtime defers an asynchronous signal to the
// program's next intercepted call and now and then loses one, so the signal
// is sent again while the process lives (as in tests/crt). Soon: a repeat
// costs nothing, while on a busy machine a death already under way can
// take more than a second to end. Returns how many were sent.
int SignalUntilGone(PtyProcess& program, int signal_number) {
    int sent = 0;
    do {
        program.Signal(signal_number);
        ++sent;
    } while (program.RunningAfter(250ms) && sent < 20);
    return sent;
}

struct FatalSignal {
    const char* name;
    int number;
};

void PrintTo(const FatalSignal& signal, std::ostream* out) { *out << signal.name; }

class SignalUnderLoad : public ::testing::TestWithParam<FatalSignal> {
protected:
    LorryRig rig_;
};

TEST_P(SignalUnderLoad, AlwaysDiesByItWithTheTerminalAsFound) {
    const int signal_number = GetParam().number;
    int sent = 0;
    for (int run = 0; run < kRuns; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        auto program = rig_.Start();
        xcb_window_t window = rig_.WaitUntilDrawn();
        ASSERT_NE(window, 0u);
        {
            ExposeFlood flood(rig_.server().display(), window);
            ASSERT_TRUE(flood.AwaitDelivered(32));
            sent += SignalUntilGone(*program, signal_number);
        }
        std::optional<int> status = program->WaitForExit(10s);
        ASSERT_TRUE(status) << "hung after the signal";
        ASSERT_TRUE(test_support::KilledBy(status, signal_number)) << "wait status " << *status;
        ASSERT_TRUE(rig_.TerminalAsFound(*program));
        // The next run must not find this run's window.
        ASSERT_TRUE(rig_.probe().WaitUntilGone(test_support::kLorryTitle));
    }
    std::printf("%s: %d runs, %d signals sent\n", GetParam().name, kRuns, sent);
}

INSTANTIATE_TEST_SUITE_P(Faults, SignalUnderLoad,
                         ::testing::Values(FatalSignal{"SIGTERM", SIGTERM}, FatalSignal{"SIGINT", SIGINT},
                                           FatalSignal{"SIGHUP", SIGHUP}),
                         [](const auto& test) { return std::string(test.param.name + 3); });

}  // namespace
}  // namespace faults
