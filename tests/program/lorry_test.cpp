// The real lorry program as a process of its own: a private X server for
// its window, a pseudo-terminal as its console, its exit status read.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <xcb/xcb.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"
#include "lorry_program.h"
#include "lorry_rig.h"

namespace {

using namespace std::chrono_literals;
using test_support::ExitedWith;
using test_support::KilledBy;
using test_support::PtyProcess;

class LorryProgram : public ::testing::Test {
protected:
    test_support::LorryRig rig_;
};

TEST_F(LorryProgram, ShowsTheLorryThenAKeyAtTheTerminalEndsIt) {
    auto program = rig_.Start();
    xcb_window_t window = rig_.WaitForPicture();
    ASSERT_NE(window, 0u);

    auto geometry = rig_.probe().GetGeometry(window);
    EXPECT_EQ(geometry.width, 640);
    EXPECT_EQ(geometry.height, 480);
    EXPECT_TRUE(test_support::LorryPictureOnScreen(rig_.probe(), window));
    test_support::ExpectAKeyEndsIt(rig_, *program);
}

TEST_F(LorryProgram, KeysAtTheWindowAndClosingItDoNotEndIt) {
    auto program = rig_.Start();
    xcb_window_t window = rig_.WaitForPicture();
    ASSERT_NE(window, 0u);

    rig_.probe().SendKeyPress(window, 'a');
    rig_.probe().Sync();
    EXPECT_TRUE(program->RunningAfter(300ms)) << "a key at the window ended the program";

    rig_.probe().SendDeleteWindow(window);
    EXPECT_TRUE(rig_.probe().WaitUntilGone(test_support::kLorryTitle));
    EXPECT_TRUE(program->RunningAfter(300ms)) << "closing the window ended the program";

    program->Write("q");
    EXPECT_TRUE(ExitedWith(program->WaitForExit(10s), 0));
    EXPECT_TRUE(rig_.TerminalAsFound(*program));
}

// The window announces WM_TAKE_FOCUS with input False (ICCCM 4.1.7), so
// that KWin lets it be minimised; a window manager's offer of the focus is
// left unanswered and the keyboard stays with the terminal.
TEST_F(LorryProgram, OfferedTheFocusLeavesItWhereItWas) {
    auto program = rig_.Start();
    xcb_window_t window = rig_.WaitUntilDrawn();
    ASSERT_NE(window, 0u);
    const xcb_window_t focus = rig_.probe().InputFocus();

    rig_.probe().SendProtocolMessage(window, "WM_TAKE_FOCUS");
    rig_.probe().Sync();
    EXPECT_TRUE(program->RunningAfter(300ms));
    EXPECT_EQ(rig_.probe().InputFocus(), focus);
    test_support::ExpectAKeyEndsIt(rig_, *program);
}

// Desktops name and group X11 windows by WM_CLASS: the program's name as
// the instance (or RESOURCE_NAME, ICCCM 4.1.2.5), capitalised as the class.
struct ClassCase {
    const char* name;
    std::vector<std::string> environment;
    std::string wm_class;
};

void PrintTo(const ClassCase& c, std::ostream* out) { *out << c.name; }

class LorryClass : public ::testing::TestWithParam<ClassCase> {
protected:
    test_support::LorryRig rig_;
};

TEST_P(LorryClass, NamesTheWindowAfterTheProgram) {
    auto program = rig_.Start(GetParam().environment);
    xcb_window_t window = rig_.WaitUntilDrawn();
    ASSERT_NE(window, 0u);
    EXPECT_EQ(rig_.probe().GetProperty(window, "WM_CLASS"), GetParam().wm_class);
    test_support::ExpectAKeyEndsIt(rig_, *program);
}

INSTANTIATE_TEST_SUITE_P(Names, LorryClass,
                         ::testing::Values(ClassCase{"ProgramName", {"RESOURCE_NAME"}, {"lorry\0Lorry\0", 12}},
                                           ClassCase{"EmptyResourceName", {"RESOURCE_NAME="}, {"lorry\0Lorry\0", 12}},
                                           ClassCase{"ResourceName", {"RESOURCE_NAME=truck"}, {"truck\0Lorry\0", 12}}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// A key typed while the program is still starting waits for it: the
// program shows its window, finishes drawing and ends at the first poll.
TEST_F(LorryProgram, AKeyTypedDuringStartUpEndsItOnceDrawn) {
    uint32_t watch = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(rig_.probe().connection(), rig_.probe().root(), XCB_CW_EVENT_MASK, &watch);
    rig_.probe().Sync();

    auto program = rig_.Start();
    program->Write("q");
    EXPECT_TRUE(ExitedWith(program->WaitForExit(10s), 0));
    EXPECT_TRUE(rig_.TerminalAsFound(*program));

    // The server may read the program's last requests after it has gone,
    // so the MapNotify is waited for, not just looked for.
    bool mapped = false;
    test_support::WaitUntil([&] {
        while (xcb_generic_event_t* event = xcb_poll_for_event(rig_.probe().connection())) {
            mapped = mapped || (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
            free(event);
        }
        return mapped;
    });
    EXPECT_TRUE(mapped) << "the program ended before its window was shown (no MapNotify within 30 s)";
}

TEST_F(LorryProgram, TheInterruptCharacterEndsItBySigint) {
    auto program = rig_.Start();
    ASSERT_NE(rig_.WaitForPicture(), 0u);
    program->Write(std::string(1, static_cast<char>(rig_.settings().c_cc[VINTR])));
    EXPECT_TRUE(KilledBy(program->WaitForExit(10s), SIGINT));
    EXPECT_TRUE(rig_.TerminalAsFound(*program));
}

// On a screen of high resolution, announced as Xft.dpi in the resource
// database, each pixel of the picture is shown as a block, at every depth,
// at the largest scale up to dpi / 96 whose window fits the screen (or the
// work area a window manager publishes).
struct DpiCase {
    const char* name;
    const char* resources;
    const char* screen;
    int scale;
    const char* workarea = nullptr;  // _NET_WORKAREA on the root window, as xprop takes it
};

void PrintTo(const DpiCase& c, std::ostream* out) { *out << c.name; }

class LorryAtDpi : public ::testing::TestWithParam<DpiCase> {
protected:
    LorryAtDpi() : rig_({"-screen", "0", GetParam().screen}, GetParam().resources) {
        if (GetParam().workarea) PublishWorkArea(GetParam().workarea);
    }

    void ExpectEveryPixelAsABlock() {
        const int scale = GetParam().scale;
        auto program = rig_.Start();
        xcb_window_t window = rig_.WaitForPicture(scale);
        ASSERT_NE(window, 0u);

        auto geometry = rig_.probe().GetGeometry(window);
        EXPECT_EQ(geometry.width, 640 * scale);
        EXPECT_EQ(geometry.height, 480 * scale);
        EXPECT_TRUE(test_support::LorryPictureOnScreen(rig_.probe(), window, scale));
        std::vector<std::uint32_t> size = rig_.probe().GetProperty32(window, "WM_NORMAL_HINTS");
        ASSERT_GE(size.size(), 9u);
        EXPECT_EQ((std::vector<std::uint32_t>{size[5], size[6], size[7], size[8]}),
                  (std::vector<std::uint32_t>{640u * scale, 480u * scale, 640u * scale, 480u * scale}));
        test_support::ExpectAKeyEndsIt(rig_, *program);
    }

    // The rig's probe stays connected, so the server keeps the property.
    void PublishWorkArea(const char* area) {
        test_support::ChildResult result =
            test_support::ChildProcess({"/usr/bin/xprop", "-root", "-f", "_NET_WORKAREA", "32c", "-set",
                                        "_NET_WORKAREA", area},
                                       {{"DISPLAY", rig_.server().display()}})
                .Wait();
        EXPECT_TRUE(result.exited && result.status == 0) << "xprop: " << result.error_output;
    }

    test_support::LorryRig rig_;
};

TEST_P(LorryAtDpi, ShowsEveryPixelAsABlockOfItsColour) { ExpectEveryPixelAsABlock(); }

// Areas of the window covered by another client's window and uncovered
// again: the whole window, edges that cut through blocks (odd window
// coordinates at scale 2), single window pixels, and areas reaching past
// the window.
TEST_P(LorryAtDpi, RepaintsWhatAnotherWindowUncovers) {
    const int scale = GetParam().scale;
    struct Area {
        int x, y, width, height;
    };
    const Area coverings[] = {
        {0, 0, 640 * scale, 480 * scale}, {301, 399, 51, 77},    {299, 397, 2, 600},
        {341, 421, 1, 1},                 {0, 799, 1600, 3},     {745, 0, 3, 1200},
        {-7, -7, 400, 560},               {601, 701, 999, 499},
    };
    auto program = rig_.Start();
    xcb_window_t window = rig_.WaitForPicture(scale);
    ASSERT_NE(window, 0u);
    test_support::X11Probe& probe = rig_.probe();
    for (const Area& area : coverings) {
        probe.DestroyWindow(probe.MapCoveringWindow(area.x, area.y, area.width, area.height));
        EXPECT_TRUE(test_support::WaitUntil(
            [&] { return bool(test_support::LorryPictureOnScreen(probe, window, scale)); }))
            << "after uncovering " << area.x << "," << area.y << " " << area.width << "x" << area.height;
    }
    test_support::ExpectAKeyEndsIt(rig_, *program);
}

INSTANTIATE_TEST_SUITE_P(Resources, LorryAtDpi,
                         ::testing::Values(DpiCase{"dpi96", "Xft.dpi:\t96\n", "1600x1200x24", 1},
                                           DpiCase{"dpi192", "Xft.dpi:\t192\n", "1600x1200x24", 2},
                                           DpiCase{"dpi192_depth16", "Xft.dpi:\t192\n", "1600x1200x16", 2},
                                           DpiCase{"dpi192_depth8", "Xft.dpi:\t192\n", "1600x1200x8", 2}),
                         [](const ::testing::TestParamInfo<DpiCase>& param_info) {
                             return std::string(param_info.param.name);
                         });

// The scale is lowered until the window fits: a window larger than the
// screen cannot be seen whole.
class LorryScaleThatFits : public LorryAtDpi {};

TEST_P(LorryScaleThatFits, ShowsEveryPixelAsABlockOfItsColour) { ExpectEveryPixelAsABlock(); }

INSTANTIATE_TEST_SUITE_P(Screens, LorryScaleThatFits,
                         // 3 makes a window of 1920x1440.
                         ::testing::Values(DpiCase{"too_small", "Xft.dpi:\t288\n", "1280x1024x24", 2},
                                           DpiCase{"large_enough", "Xft.dpi:\t288\n", "1920x1440x24", 3},
                                           DpiCase{"work_area_too_small", "Xft.dpi:\t288\n", "1920x1440x24",
                                                   2, "0,40,1920,1400"}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Screens other than 24-bit TrueColor, as a user meets them: a 16-bit one
// (VNC, remote X, small boards) shows each colour in its top 5 or 6 bits,
// an 8-bit PseudoColor one from a colormap, exactly.
class LorryOnScreen : public ::testing::TestWithParam<const char*> {};

TEST_P(LorryOnScreen, ShowsTheLorryThenAKeyEndsIt) {
    test_support::LorryRig rig({"-screen", "0", std::string("1024x768x") + GetParam()});
    auto program = rig.Start();
    xcb_window_t window = rig.WaitForPicture();
    ASSERT_NE(window, 0u);
    EXPECT_EQ(rig.probe().GetGeometry(window).depth, std::stoi(GetParam()));
    test_support::ExpectAKeyEndsIt(rig, *program);
}

INSTANTIATE_TEST_SUITE_P(Depths, LorryOnScreen, ::testing::Values("8", "16"));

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
