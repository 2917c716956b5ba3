// Job control is real only under a job-control shell: these tests type at
// an interactive shell on a pseudo-terminal (see JobControlShells).
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <optional>
#include <string>

#include "interactive_shell.h"

namespace {

using std::chrono::milliseconds;
using test_support::InteractiveShell;

class JobControl : public ::testing::TestWithParam<test_support::ShellCommand> {
protected:
    void SetUp() override { shell_.emplace(GetParam().argv); }

    std::string Run(const std::string& command) { return shell_->Run(command); }
    std::string Settings() { return shell_->Settings(); }

    // Starts key_wait from the shell, `suffix` ending its command line.
    void StartKeyWait(const std::string& suffix) {
        shell_->terminal().Write(std::string(KEY_WAIT_PATH) + suffix + "\n");
        ASSERT_TRUE(shell_->terminal().ReadUntil("ready ", InteractiveShell::kLimit));
    }

    // Brings the job to the foreground, then a key ends it. With a job's
    // process id, SIGCONT is sent again while the job runs on (see
    // SignalUntilGone in terminal_test.cpp).
    void ForegroundThenKey(pid_t continue_again = 0) {
        shell_->terminal().Write("fg\n");
        ASSERT_TRUE(shell_->terminal().ReadUntil("key_wait", InteractiveShell::kLimit)) << "fg printed no job";
        shell_->terminal().Write("k");
        bool ended = false;
        for (int attempt = 0; attempt < 5 && !ended; ++attempt) {
            ended = shell_->AwaitPrompt(milliseconds(2000));
            if (!ended && continue_again != 0) kill(continue_again, SIGCONT);
        }
        ASSERT_TRUE(ended) << "the job did not end";
        EXPECT_NE(Run("echo status=$?").find("status=0"), std::string::npos);
    }

    std::optional<InteractiveShell> shell_;
};

TEST_P(JobControl, SuspendedJobGivesTheTerminalBack) {
    std::string found = Settings();
    StartKeyWait("");
    ASSERT_TRUE(shell_->TypeUntilPrompt("\x1a"));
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
    std::optional<std::string> line = shell_->terminal().ReadUntil("\n", InteractiveShell::kLimit);
    ASSERT_TRUE(line);
    pid_t pid = std::stoi(*line);
    ASSERT_EQ(kill(pid, SIGSTOP), 0);
    ASSERT_TRUE(shell_->AwaitPrompt());
    ForegroundThenKey(pid);
    EXPECT_EQ(Settings(), found) << "after the end";
}

INSTANTIATE_TEST_SUITE_P(Crt, JobControl, ::testing::ValuesIn(test_support::JobControlShells()),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
