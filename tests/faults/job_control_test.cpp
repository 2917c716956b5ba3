// The lorry program as a job of an interactive shell: suspended with Ctrl+Z
// and brought back with fg, or started in the background. The shell's
// terminal must be the shell's whenever the program is not the foreground
// job, and the keyboard mode the program's whenever it is.
#include <gtest/gtest.h>
#include <termios.h>

#include <optional>
#include <string>

#include "interactive_shell.h"
#include "lorry_rig.h"

namespace faults {

using namespace std::chrono_literals;
using test_support::LorryRig;
namespace {

using test_support::InteractiveShell;

class LorryJob : public ::testing::TestWithParam<test_support::ShellCommand> {
protected:
    void SetUp() override {
        shell_.emplace(GetParam().argv, std::vector<std::string>{"DISPLAY=" + rig_.server().display()});
    }

    // Types the command line, then waits for the whole picture.
    void StartLorry(const std::string& suffix) {
        shell_->terminal().Write(std::string(LORRY_PATH) + suffix + "\n");
        ASSERT_NE(rig_.WaitForPicture(), 0u);
    }

    bool KeyboardModeInEffect() {
        return test_support::WaitUntil([&] {
            termios now = shell_->terminal().Settings();
            return (now.c_lflag & (ICANON | ECHO)) == 0;
        });
    }

    // Brings the job to the foreground; the program takes the keyboard mode
    // again, and a key then ends it with status 0.
    void ForegroundThenKey() {
        shell_->terminal().Write("fg\n");
        ASSERT_TRUE(shell_->terminal().ReadUntil("lorry", InteractiveShell::kLimit)) << "fg printed no job";
        ASSERT_TRUE(KeyboardModeInEffect()) << "no keyboard mode after fg";
        shell_->terminal().Write("k");
        ASSERT_TRUE(shell_->AwaitPrompt()) << "the key did not end the job";
        EXPECT_NE(shell_->Run("echo status=$?").find("status=0"), std::string::npos);
    }

    LorryRig rig_;
    std::optional<InteractiveShell> shell_;
};

TEST_P(LorryJob, SuspendedJobGivesTheTerminalBackAndTakesItAgain) {
    std::string found = shell_->Settings();
    StartLorry("");
    ASSERT_TRUE(KeyboardModeInEffect());
    ASSERT_TRUE(shell_->TypeUntilPrompt("\x1a")) << "Ctrl+Z did not stop the program";
    EXPECT_EQ(shell_->Settings(), found) << "while stopped";
    ForegroundThenKey();
    EXPECT_EQ(shell_->Settings(), found) << "after the end";
}

// Neither stopped by SIGTTOU nor taking the terminal, nor ended by the keys
// typed at the shell meanwhile.
TEST_P(LorryJob, BackgroundJobLeavesTheTerminalToTheShell) {
    std::string found = shell_->Settings();
    StartLorry(" &");
    EXPECT_NE(shell_->Run("jobs").find("Running"), std::string::npos);
    EXPECT_EQ(shell_->Settings(), found) << "while in the background";
    EXPECT_NE(shell_->Run("jobs").find("Running"), std::string::npos);
    ForegroundThenKey();
    EXPECT_EQ(shell_->Settings(), found) << "after the end";
}

INSTANTIATE_TEST_SUITE_P(Faults, LorryJob, ::testing::ValuesIn(test_support::JobControlShells()),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace faults
