// Ctrl+Z and fg with the picture on the terminal. Job control is real only
// under a job-control shell: a session leader's process group is orphaned,
// and Linux ignores the stop for it.
#include <gtest/gtest.h>

#include <string>

#include "fake_terminal.h"
#include "interactive_shell.h"

namespace {

using test_support::FakeTerminal;
using test_support::InteractiveShell;

// Runs once for every shell that JobControlShells() returns.
class TerminalJobControl : public ::testing::TestWithParam<test_support::ShellCommand> {};

TEST_P(TerminalJobControl, CtrlZGivesTheTerminalBackWholeAndFgShowsThePictureAgain) {
    InteractiveShell shell(GetParam().argv, {"DISPLAY", "WAYLAND_DISPLAY", "GRAPH_WINDOW_SYSTEM=terminal"});
    shell.terminal().Resize(test_support::kRoomyTerminal);
    // Taken before the program starts, so this is the state both later comparisons hold the
    // terminal to: once while the job is stopped, once after it has ended.
    const std::string found = shell.Settings();
    FakeTerminal fake(shell.terminal());
    const test_support::TerminalKind kind = test_support::KittyTerminal();
    shell.terminal().Write(std::string(LORRY_PATH) + "\n");
    ASSERT_TRUE(fake.Answer(kind));
    ASSERT_TRUE(fake.AwaitLorry());

    // This is the byte Ctrl+Z sends. The prompt is awaited before the settings are compared,
    // because only then has the shell taken the terminal back.
    shell.terminal().Write("\x1a");
    ASSERT_TRUE(fake.AwaitOutput(test_support::LeavingControls(kind))) << "the screen was not left";
    ASSERT_TRUE(shell.AwaitPrompt()) << "the job did not stop";
    EXPECT_EQ(shell.Settings(), found) << "while stopped";

    shell.terminal().Write("fg\n");
    ASSERT_TRUE(fake.AwaitOutput("\033[?1049h")) << "the screen was not taken again";
    ASSERT_TRUE(fake.AwaitLorry()) << "the picture was not shown again";
    shell.terminal().Write("k");
    ASSERT_TRUE(fake.AwaitOutput(test_support::LeavingControls(kind)));
    ASSERT_TRUE(shell.AwaitPrompt()) << "the job did not end";
    // $? holds the status of the last command only, so it is asked for before anything else is run
    // in the shell.
    EXPECT_NE(shell.Run("echo status=$?").find("status=0"), std::string::npos);
    EXPECT_EQ(shell.Settings(), found) << "after the end";
}

// The shell's name becomes part of the test's name, so it must be unique and made of characters
// GoogleTest accepts there.
INSTANTIATE_TEST_SUITE_P(Shells, TerminalJobControl, ::testing::ValuesIn(test_support::JobControlShells()),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
