// The real lorry program as a process of its own: a private X server for
// its window, a pseudo-terminal as its console, its exit status read.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <xcb/xcb.h>

#include <memory>
#include <optional>
#include <string>

#include "child_process.h"
#include "lorry_program.h"
#include "pty.h"
#include "x11_probe.h"
#include "xvfb.h"

namespace {

using namespace std::chrono_literals;
using test_support::ExitedWith;
using test_support::KilledBy;
using test_support::PtyProcess;

class LorryProgram : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server_ = new test_support::Xvfb(); }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }

    void SetUp() override { probe_ = std::make_unique<test_support::X11Probe>(server_->display()); }

    // Starts lorry on a fresh terminal whose settings are told apart from
    // the kernel's defaults, so a restore to defaults would show.
    std::unique_ptr<PtyProcess> Start() {
        return test_support::StartLorry(LORRY_PATH, server_->display(), initial_settings_);
    }

    xcb_window_t WaitForPicture() { return test_support::WaitForLorryPicture(*probe_); }

    bool TerminalAsFound(const PtyProcess& program) {
        return test_support::SameSettings(program.Settings(), initial_settings_);
    }

    static test_support::Xvfb* server_;
    std::unique_ptr<test_support::X11Probe> probe_;
    termios initial_settings_ = test_support::DistinctSettings();
};

test_support::Xvfb* LorryProgram::server_ = nullptr;

TEST_F(LorryProgram, ShowsTheLorryThenAKeyAtTheTerminalEndsIt) {
    auto program = Start();
    xcb_window_t window = WaitForPicture();
    ASSERT_NE(window, 0u);

    auto geometry = probe_->GetGeometry(window);
    EXPECT_EQ(geometry.width, 640);
    EXPECT_EQ(geometry.height, 480);
    EXPECT_TRUE(test_support::LorryPictureOnScreen(*probe_, window));

    program->Write("q");
    EXPECT_TRUE(ExitedWith(program->WaitForExit(10s), 0));
    EXPECT_TRUE(TerminalAsFound(*program));
    EXPECT_EQ(program->UnreadInput(), 0u) << "the key leaked to whoever reads the terminal next";
}

TEST_F(LorryProgram, KeysAtTheWindowAndClosingItDoNotEndIt) {
    auto program = Start();
    xcb_window_t window = WaitForPicture();
    ASSERT_NE(window, 0u);

    probe_->SendKeyPress(window, 'a');
    probe_->Sync();
    EXPECT_TRUE(program->RunningAfter(300ms)) << "a key at the window ended the program";

    probe_->SendDeleteWindow(window);
    EXPECT_TRUE(probe_->WaitUntilGone(test_support::kLorryTitle));
    EXPECT_TRUE(program->RunningAfter(300ms)) << "closing the window ended the program";

    program->Write("q");
    EXPECT_TRUE(ExitedWith(program->WaitForExit(10s), 0));
    EXPECT_TRUE(TerminalAsFound(*program));
}

// A key typed while the program is still starting waits for it: the
// program shows its window, finishes drawing and ends at the first poll.
TEST_F(LorryProgram, AKeyTypedDuringStartUpEndsItOnceDrawn) {
    uint32_t watch = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(probe_->connection(), probe_->root(), XCB_CW_EVENT_MASK, &watch);
    probe_->Sync();

    auto program = Start();
    program->Write("q");
    EXPECT_TRUE(ExitedWith(program->WaitForExit(10s), 0));
    EXPECT_TRUE(TerminalAsFound(*program));

    bool mapped = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(probe_->connection())) {
        mapped = mapped || (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
        free(event);
    }
    EXPECT_TRUE(mapped) << "the program ended before its window was shown";
}

TEST_F(LorryProgram, TheInterruptCharacterEndsItBySigint) {
    auto program = Start();
    ASSERT_NE(WaitForPicture(), 0u);
    program->Write(std::string(1, static_cast<char>(initial_settings_.c_cc[VINTR])));
    EXPECT_TRUE(KilledBy(program->WaitForExit(10s), SIGINT));
    EXPECT_TRUE(TerminalAsFound(*program));
}

TEST(LorryWithoutDisplay, ReportsTheFailureAndExitsWithOne) {
    test_support::ChildProcess program({LORRY_PATH}, {{"DISPLAY", std::nullopt}});
    test_support::ChildResult result = program.Wait();
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.error_output,
              "Window registration failed\n"
              "Error: Not in graphics mode (use InitGraph and test GraphResult afterwards)\n");
    EXPECT_EQ(result.output, "");
}

}  // namespace
