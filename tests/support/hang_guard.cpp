/*
 * A gtest listener arms alarm() when a test starts and cancels it when the test ends; if SIGALRM
 * arrives first, its handler reports the test and its step on standard error and exits with 124.
 * Handler and test code share two static buffers. The listener sets the test's name and clears the
 * step, while Step objects overwrite the step and later put the earlier one back, so they must end
 * in reverse order of creation.
 */
#include "hang_guard.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace test_support {
namespace {

constexpr const char* kNoStep = "in the test's own code (no step named)";

// Read by the signal handler, so plain buffers: a step half written when
// the guard fires costs a garbled line, nothing worse.
char current_test[256];
char current_step[512];

// Longer text is cut to size - 1 characters plus the terminator: a step keeps at most 511.
void Copy(char* buffer, std::size_t size, const std::string& text) {
    std::snprintf(buffer, size, "%s", text.c_str());
}

void WriteAll(const char* text) {
    std::size_t left = std::strlen(text);
    while (left > 0) {
        // write() may take only part of the text, so the loop goes on from where it stopped.
        ssize_t written = write(STDERR_FILENO, text, left);
        if (written <= 0) return;
        text += written;
        left -= static_cast<std::size_t>(written);
    }
}

// Async-signal-safe: write() and _exit() only. The servers the test
// started end with it (they are started with PR_SET_PDEATHSIG).
void OnTimeLimit(int) {
    WriteAll("\nhang guard: ");
    WriteAll(current_test);
    WriteAll(" is still running after the test time limit; it was ");
    WriteAll(current_step[0] ? current_step : kNoStep);
    WriteAll("\n");
    _exit(124);
}

unsigned TimeLimitSeconds() {
    const char* set = std::getenv("LORRY_TEST_TIME_LIMIT");
    // Unset, non-numeric, zero or negative values all fall back to kTestLimit; alarm(0) would arm
    // nothing.
    int seconds = set ? std::atoi(set) : 0;
    return seconds > 0 ? static_cast<unsigned>(seconds) : static_cast<unsigned>(kTestLimit.count());
}

class GuardEachTest : public ::testing::EmptyTestEventListener {
public:
    explicit GuardEachTest(unsigned seconds) : seconds_(seconds) {}

private:
    void OnTestStart(const ::testing::TestInfo& test) override {
        Copy(current_test, sizeof current_test, std::string(test.test_suite_name()) + "." + test.name());
        current_step[0] = '\0';
        alarm(seconds_);
    }
    void OnTestEnd(const ::testing::TestInfo&) override { alarm(0); }

    unsigned seconds_;
};

}  // namespace

Step::Step(const std::string& what) : previous_(current_step) {
    Copy(current_step, sizeof current_step, what);
}

Step::~Step() { Copy(current_step, sizeof current_step, previous_); }

std::string CurrentStep() { return current_step[0] ? current_step : kNoStep; }

void InstallHangGuard() {
    struct sigaction action {};
    action.sa_handler = OnTimeLimit;
    sigaction(SIGALRM, &action, nullptr);
    ::testing::UnitTest::GetInstance()->listeners().Append(new GuardEachTest(TimeLimitSeconds()));
}

}  // namespace test_support
