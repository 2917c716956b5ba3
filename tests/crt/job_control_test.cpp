// Job control is real only under a job-control shell: these tests type at
// an interactive shell on a pseudo-terminal. dash leaves the terminal as a
// job leaves it, so it shows what the program itself restores; bash resets
// the terminal after a stopped job and runs readline at the prompt, as
// users have it.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <string>

#include "pty.h"

namespace {

using std::chrono::milliseconds;
using test_support::PtyProcess;

constexpr milliseconds kLimit(10000);  // guards against hangs only
constexpr const char* kPrompt = "@prompt@ ";

struct Shell {
    const char* name;
    std::vector<std::string> argv;
};

void PrintTo(const Shell& shell, std::ostream* out) { *out << shell.name; }

class JobControl : public ::testing::TestWithParam<Shell> {
protected:
    void SetUp() override {
        PtyProcess::Options options;
        options.argv = GetParam().argv;
        options.extra_env = {std::string("PS1=") + kPrompt, "TERM=dumb", "HISTFILE=",
                             "INPUTRC=/dev/null"};
        shell_.emplace(options);
        ASSERT_TRUE(shell_->ReadUntil(kPrompt, kLimit));
    }

    // Runs a command line and returns its output. A marker command typed
    // after it shows where the output ends: the marker's output, unlike its
    // echo, holds the sum.
    std::string Run(const std::string& command) {
        ++commands_;
        std::string marker = "@" + std::to_string(commands_ * 2) + "@";
        shell_->Write(command + "\necho @$((" + std::to_string(commands_) + "*2))@\n");
        std::optional<std::string> output = shell_->ReadUntil(marker, kLimit);
        EXPECT_TRUE(output) << "no end of output of " << command;
        EXPECT_TRUE(shell_->ReadUntil(kPrompt, kLimit));
        return output.value_or("");
    }

    // The settings as the shell leaves them to a command.
    std::string Settings() {
        std::string output = Run("stty -g");
        std::istringstream words(output);
        std::string word;
        // The one word of many colon-separated hexadecimal fields.
        while (words >> word)
            if (std::count(word.begin(), word.end(), ':') > 20) return word;
        ADD_FAILURE() << "no settings in: " << output;
        return "";
    }

    // Starts key_wait from the shell, `suffix` ending its command line.
    void StartKeyWait(const std::string& suffix) {
        shell_->Write(std::string(KEY_WAIT_PATH) + suffix + "\n");
        ASSERT_TRUE(shell_->ReadUntil("ready ", kLimit));
    }

    // Brings the job to the foreground, then a key ends it. With a job's
    // process id, SIGCONT is sent again while the job runs on (see
    // SignalUntilGone in terminal_test.cpp).
    void ForegroundThenKey(pid_t continue_again = 0) {
        shell_->Write("fg\n");
        ASSERT_TRUE(shell_->ReadUntil("key_wait", kLimit)) << "fg printed no job";
        shell_->Write("k");
        bool ended = false;
        for (int attempt = 0; attempt < 5 && !ended; ++attempt) {
            ended = shell_->ReadUntil(kPrompt, milliseconds(2000)).has_value();
            if (!ended && continue_again != 0) kill(continue_again, SIGCONT);
        }
        ASSERT_TRUE(ended) << "the job did not end";
        EXPECT_NE(Run("echo status=$?").find("status=0"), std::string::npos);
    }

    std::optional<PtyProcess> shell_;
    int commands_ = 0;
};

TEST_P(JobControl, SuspendedJobGivesTheTerminalBack) {
    std::string found = Settings();
    StartKeyWait("");
    // NOTE: sent again if ThreadSanitizer's runtime loses the signal (see
    // SignalUntilGone in terminal_test.cpp); at the prompt the shell ignores it.
    bool stopped = false;
    for (int attempt = 0; attempt < 5 && !stopped; ++attempt) {
        shell_->Write("\x1a");
        stopped = shell_->ReadUntil(kPrompt, milliseconds(2000)).has_value();
    }
    ASSERT_TRUE(stopped);
    EXPECT_EQ(Settings(), found) << "while stopped";
    ForegroundThenKey();
    EXPECT_EQ(Settings(), found) << "after the end";
}

// In the background the program must neither be stopped (SIGTTOU) nor take
// the terminal, nor end on keys typed at the shell; fg makes it the
// foreground job without necessarily sending SIGCONT.
TEST_P(JobControl, BackgroundJobLeavesTheTerminalToTheShell) {
    std::string found = Settings();
    StartKeyWait(" &");
    Run("true");
    EXPECT_NE(Run("jobs").find("Running"), std::string::npos);
    EXPECT_EQ(Settings(), found) << "while in the background";
    ForegroundThenKey();
    EXPECT_EQ(Settings(), found) << "after the end";
}

// SIGSTOP cannot be caught: bash puts its own settings back, dash leaves
// ours. Either way, once in the foreground again a key must end the wait.
TEST_P(JobControl, JobStoppedUnawaresTakesTheKeyboardAgain) {
    std::string found = Settings();
    StartKeyWait("");
    std::optional<std::string> line = shell_->ReadUntil("\n", kLimit);
    ASSERT_TRUE(line);
    pid_t pid = std::stoi(*line);
    ASSERT_EQ(kill(pid, SIGSTOP), 0);
    ASSERT_TRUE(shell_->ReadUntil(kPrompt, kLimit));
    ForegroundThenKey(pid);
    EXPECT_EQ(Settings(), found) << "after the end";
}

INSTANTIATE_TEST_SUITE_P(Crt, JobControl,
                         ::testing::Values(Shell{"dash", {"dash", "-i"}},
                                           Shell{"bash", {"bash", "--norc", "--noprofile", "-i"}}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
