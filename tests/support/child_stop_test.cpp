// Ending the servers tests start: within a bound whatever they do with
// SIGTERM, and saying so when SIGKILL was needed.
#include "child_stop.h"
#include "child_process.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace {

using namespace std::chrono_literals;
using test_support::StopChild;
using test_support::WaitForChild;

// A shell running the script, a stand-in for a server; returns once the
// script has written its first line (after it has set its traps), or -1
// when it does not within 20 s.
pid_t StartShell(const char* script) {
    int ready[2];
    if (pipe(ready) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(ready[1], STDOUT_FILENO);
        close(ready[0]);
        close(ready[1]);
        execl("/bin/sh", "sh", "-c", script, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(ready[1]);
    pollfd line{ready[0], POLLIN, 0};
    bool started = poll(&line, 1, 20000) == 1;
    close(ready[0]);
    if (started) return pid;
    test_support::KillChild(pid);
    return -1;
}

struct StopCase {
    const char* name;
    const char* script;
    int ended_by;          // the signal the wait status shows
    bool says_it_killed;   // a line on standard error
};

void PrintTo(const StopCase& c, std::ostream* out) { *out << c.name; }

// "misses one": like an X server that takes SIGTERM just before it goes
// to sleep, it acts on the first one only at an event that never comes.
const StopCase kStopCases[] = {
    {"EndsOnSigterm", "echo ready; exec sleep 60", SIGTERM, false},
    {"MissesOneSigterm", "trap 'trap - TERM' TERM; echo ready; while :; do sleep 0.01; done", SIGTERM, false},
    {"IgnoresSigterm", "trap '' TERM; echo ready; while :; do sleep 0.01; done", SIGKILL, true},
};

class StopChildTest : public ::testing::TestWithParam<StopCase> {};

TEST_P(StopChildTest, EndsWithinTheBound) {
    const StopCase& c = GetParam();
    pid_t pid = StartShell(c.script);
    ASSERT_GT(pid, 0) << "the stand-in did not start within 20 s";
    ::testing::internal::CaptureStderr();
    auto start = std::chrono::steady_clock::now();
    int status = StopChild(pid, "the stand-in", 1s);
    auto took = std::chrono::steady_clock::now() - start;
    std::string said = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(WIFSIGNALED(status)) << "wait status " << status;
    EXPECT_EQ(WTERMSIG(status), c.ended_by);
    EXPECT_LT(took, 5s) << "a grace of 1 s, and SIGKILL after it";
    EXPECT_EQ(said.empty(), !c.says_it_killed) << said;
    if (c.says_it_killed) {
        EXPECT_EQ(said, "the stand-in (pid " + std::to_string(pid) +
                            ") did not end within 1000 ms of SIGTERM: killed with SIGKILL\n");
    }
    EXPECT_EQ(kill(pid, 0), -1) << "reaped";
}

INSTANTIATE_TEST_SUITE_P(Servers, StopChildTest, ::testing::ValuesIn(kStopCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(WaitForChildTest, GivesTheStatusOnceItEndsAndNothingWhileItRuns) {
    pid_t sleeper = StartShell("echo ready; exec sleep 60");
    ASSERT_GT(sleeper, 0) << "the stand-in did not start within 20 s";
    EXPECT_FALSE(WaitForChild(sleeper, 50ms));
    EXPECT_EQ(kill(sleeper, 0), 0) << "still running, not reaped";
    test_support::KillChild(sleeper);

    pid_t quitter = StartShell("echo ready; exit 3");
    ASSERT_GT(quitter, 0) << "the stand-in did not start within 20 s";
    std::optional<int> status = WaitForChild(quitter, 10s);
    ASSERT_TRUE(status) << "sh -c 'exit 3' did not end within 10 s";
    ASSERT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 3);
}

TEST(HangGuardTest, AHangingTestEndsSayingWhatItWaitedFor) {
    test_support::ChildResult result =
        test_support::ChildProcess({HANGING_TEST}, {{"LORRY_TEST_TIME_LIMIT", "1"}}).Wait(30s);
    ASSERT_TRUE(result.exited) << "the guard did not end it";
    EXPECT_EQ(result.status, 124);
    EXPECT_NE(result.error_output.find("hang guard: Hanging.WaitsForGodot is still running after the test "
                                       "time limit; it was waiting for Godot\n"),
              std::string::npos)
        << result.error_output;
}

}  // namespace
