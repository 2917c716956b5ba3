// The graphics window of the Windows build under Wine on Xvfb, watched from
// outside: the picture read back from the screen, repaints, closing, keys,
// the high-DPI scale and the failure paths.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "child_process.h"
#include "lorry_program.h"
#include "pty.h"
#include "wine_rig.h"
#include "x11_probe.h"

namespace {

using namespace std::chrono_literals;
using test_support::ChildProcess;
using test_support::ChildResult;
using test_support::PtyProcess;
using test_support::X11Probe;
using wine_test::ClientArea;

const std::string kTitle(wine_test::kGraphTitle);
constexpr std::string_view kNotInGraphicsMode =
    "Error: Not in graphics mode (use InitGraph and test GraphResult afterwards)\n";

class WineWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(wine_test::WineStageReady());
        probe_ = std::make_unique<X11Probe>(std::getenv("DISPLAY"));
    }

    // Starts the test program on a terminal of its own and waits until it
    // has drawn the picture and its window is there.
    std::unique_ptr<PtyProcess> StartLorryWindow(const std::string& how = "") {
        PtyProcess::Options options;
        options.argv = wine_test::UnderWine("tests/win32/lorry_window");
        if (!how.empty()) options.argv.push_back(how);
        auto program = std::make_unique<PtyProcess>(options);
        EXPECT_TRUE(wine_test::AwaitConsoleLine(*program, "drawn", 30s)) << "the program did not draw";
        return program;
    }

    ClientArea AreaOfTheWindow() {
        std::optional<ClientArea> area = wine_test::WaitForClientArea(kTitle);
        EXPECT_TRUE(area) << "no window titled " << kTitle;
        return area.value_or(ClientArea{});
    }

    std::unique_ptr<X11Probe> probe_;
};

TEST_F(WineWindowTest, ShowsTheLorryPixelForPixel) {
    auto program = StartLorryWindow();
    ClientArea area = AreaOfTheWindow();
    EXPECT_TRUE(wine_test::LorryShown(*probe_, area));
    EXPECT_EQ(wine_test::VisibleWindows(program->pid(), "^" + kTitle + "$").size(), 1u);
}

TEST_F(WineWindowTest, PaintsAgainFromTheSurface) {
    auto program = StartLorryWindow();
    ClientArea area = AreaOfTheWindow();
    ASSERT_TRUE(wine_test::LorryShown(*probe_, area));

    // Covered by another X window and uncovered.
    xcb_window_t cover = probe_->MapCoveringWindow(area.x + 100, area.y + 150, 400, 300);
    ASSERT_EQ(probe_->ReadPixel(probe_->root(), area.x + 240, area.y + 330), (test_support::PixelRgb{255, 255, 255}));
    probe_->DestroyWindow(cover);
    EXPECT_TRUE(wine_test::LorryShown(*probe_, area));

    // Erased to the black class background by Windows itself: only the
    // window's own painting brings the picture back.
    ASSERT_TRUE(wine_test::ProbeWindow(kTitle, "erase"));
    EXPECT_TRUE(wine_test::LorryShown(*probe_, area));
}

TEST_F(WineWindowTest, ClosedWindowGoesAndDrawingGoesOn) {
    auto program = StartLorryWindow("keep-drawing");
    AreaOfTheWindow();
    ASSERT_TRUE(wine_test::ProbeWindow(kTitle, "close"));
    EXPECT_TRUE(test_support::WaitUntil([&] { return !wine_test::FindClientArea(kTitle); }, 20s));
    EXPECT_TRUE(wine_test::VisibleWindows(program->pid(), kTitle).empty());
    // Rounds of drawing after the window has gone: the program lives on.
    for (int round = 0; round < 3; ++round) EXPECT_TRUE(wine_test::AwaitConsoleLine(*program, "drew ", 10s));
    EXPECT_TRUE(program->RunningAfter(0ms));
}

}  // namespace
