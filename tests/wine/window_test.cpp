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
        auto program = wine_test::StartOnTerminal(options);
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
    EXPECT_TRUE(test_support::WaitUntil([&] { return wine_test::VisibleWindows(program->pid(), kTitle).empty(); }));
    // Rounds of drawing after the window has gone: the program lives on.
    for (int round = 0; round < 3; ++round) EXPECT_TRUE(wine_test::AwaitConsoleLine(*program, "drew ", 10s));
    EXPECT_TRUE(program->RunningAfter(0ms));
}

TEST_F(WineWindowTest, KeysTypedIntoTheWindowDoNothingButAltF4Closes) {
    auto program = StartLorryWindow();
    ClientArea area = AreaOfTheWindow();
    std::vector<xcb_window_t> windows = wine_test::VisibleWindows(program->pid(), "^" + kTitle + "$");
    ASSERT_EQ(windows.size(), 1u);
    // A click into the black part of the window, and keys.
    ASSERT_TRUE(wine_test::ClickAndType(windows[0], 320, 100, {"a", "space", "Return", "Escape", "ctrl+c"}));
    EXPECT_TRUE(program->RunningAfter(500ms));
    EXPECT_TRUE(wine_test::LorryShown(*probe_, area));
    // The same way of typing does reach the window: Alt+F4 closes it.
    ASSERT_TRUE(wine_test::ClickAndType(windows[0], 320, 100, {"alt+F4"}));
    EXPECT_TRUE(test_support::WaitUntil([&] { return !wine_test::FindClientArea(kTitle); }, 20s));
    EXPECT_TRUE(program->RunningAfter(0ms));
}

struct ScaleCase {
    const char* name;
    unsigned dpi;
    const char* how;  // lorry_window's argument
    int scale;
};

void PrintTo(const ScaleCase& c, std::ostream* out) { *out << c.name; }

class WineScaleTest : public WineWindowTest, public ::testing::WithParamInterface<ScaleCase> {};

// At 192 dpi (twice the base) the client area is twice the size and every
// surface pixel a 2x2 block of its colour; the same where the DPI functions
// of Windows 10 are missing and the system-wide DPI is all there is.
TEST_P(WineScaleTest, ClientAreaAndPictureAtTheScale) {
    const ScaleCase& c = GetParam();
    wine_test::RegistryValue dpi("HKCU\\Control Panel\\Desktop", "LogPixels", c.dpi);
    auto program = StartLorryWindow(c.how);
    ClientArea area = AreaOfTheWindow();
    EXPECT_EQ(area.width, 640 * c.scale);
    EXPECT_EQ(area.height, 480 * c.scale);
    EXPECT_TRUE(wine_test::LorryShown(*probe_, area, c.scale));
}

INSTANTIATE_TEST_SUITE_P(
    Dpi, WineScaleTest,
    ::testing::Values(ScaleCase{"twice_at_192", 192, "", 2},
                      ScaleCase{"windows7_at_96", 96, "without-dpi-functions", 1},
                      ScaleCase{"windows7_twice_at_192", 192, "without-dpi-functions", 2}),
    [](const ::testing::TestParamInfo<ScaleCase>& param_info) { return std::string(param_info.param.name); });

struct FailureCase {
    const char* name;
    const char* how;  // lorry_window's argument
    const char* text;
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class WineFailureTest : public WineWindowTest, public ::testing::WithParamInterface<FailureCase> {};

// The message box waits for the user; once dismissed, InitGraph returns and
// the first drawing call ends the program.
TEST_P(WineFailureTest, MessageBoxThenErrorLineAndStatusOne) {
    const FailureCase& c = GetParam();
    ChildProcess program(wine_test::UnderWine("tests/win32/lorry_window", {c.how}), {});
    std::vector<xcb_window_t> boxes;
    ASSERT_TRUE(test_support::WaitUntil(
        [&] { return !(boxes = wine_test::VisibleWindows(program.pid(), "^Error$")).empty(); }, 30s));
    std::optional<std::string> texts = wine_test::ProbeWindow("Error", "texts");
    ASSERT_TRUE(texts);
    EXPECT_NE(texts->find(std::string(c.text) + "\n"), std::string::npos) << *texts;
    EXPECT_NE(texts->find("OK\n"), std::string::npos) << *texts;
    EXPECT_TRUE(program.Running());

    ASSERT_TRUE(wine_test::ClickAndType(boxes[0], 10, 10, {"Return"}));
    ChildResult result = program.Wait(30s);
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(wine_test::WithLinuxLineEnds(result.error_output), kNotInGraphicsMode);
    EXPECT_EQ(result.output, "") << "nothing was drawn";
}

INSTANTIATE_TEST_SUITE_P(
    Failures, WineFailureTest,
    ::testing::Values(FailureCase{"registration", "class-taken", "Window registration failed"},
                      FailureCase{"creation", "refuse-window", "Window creation failed"}),
    [](const ::testing::TestParamInfo<FailureCase>& param_info) { return std::string(param_info.param.name); });

// Without a display Wine can create no window and show no box: the reason
// goes to standard error before the error line.
TEST_F(WineWindowTest, NoDisplayGivesTheLinesAndStatusOne) {
    ChildProcess program(wine_test::UnderWine("tests/win32/lorry_window"), {{"DISPLAY", std::nullopt}});
    ChildResult result = program.Wait(30s);
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(wine_test::WithLinuxLineEnds(result.error_output),
              "Window creation failed\n" + std::string(kNotInGraphicsMode));
    EXPECT_TRUE(wine_test::WaitForDesktopsWithoutDisplayToEnd());
}

}  // namespace
