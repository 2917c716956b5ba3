// The window's scale for the screen and its place beside the console, on
// rectangles alone (right and bottom edges excluded, as in Win32).
#include <gtest/gtest.h>

#include "win32_placement.h"

namespace {

using graph::BesideConsole;
using graph::FittingScale;

constexpr SIZE kClient{640, 480};
// The frame of a fixed-size captioned window at 96 and at 144 dpi.
constexpr SIZE kFrameAt96{6, 29};
constexpr SIZE kFrameAt144{10, 43};

TEST(FittingScale, LargestUpToTheDpisWhoseFramedWindowFitsTheWorkArea) {
    struct Case {
        const char* name;
        int most;
        SIZE frame;
        RECT work_area;
        int scale;
    };
    for (Case c : {
             Case{"96 dpi", 1, kFrameAt96, {0, 0, 1920, 1040}, 1},
             Case{"150 % on 1920x1080 with a task bar", 2, kFrameAt144, {0, 0, 1920, 1000}, 1},
             Case{"150 % on 1920x1200", 2, kFrameAt144, {0, 0, 1920, 1160}, 2},
             Case{"exactly fitting", 2, kFrameAt144, {0, 0, 1290, 1003}, 2},
             Case{"one pixel short", 2, kFrameAt144, {0, 0, 1290, 1002}, 1},
             Case{"200 % on 3840x2160", 2, kFrameAt144, {0, 0, 3840, 2080}, 2},
             Case{"300 % on 1920x1080 fits twice", 3, kFrameAt144, {0, 0, 1920, 1040}, 2},
             Case{"a work area on a second monitor", 2, kFrameAt144, {1920, -200, 3840, 880}, 2},
             Case{"smaller than the window at 1", 1, kFrameAt96, {0, 0, 600, 400}, 1},
         })
        EXPECT_EQ(FittingScale(c.most, kClient, c.frame, c.work_area), c.scale) << c.name;
}

TEST(BesideConsole, RightElseLeftElseBelowWithinTheWorkArea) {
    constexpr SIZE kWindow{646, 509};
    constexpr RECT kWorkArea{0, 0, 1920, 1040};
    struct Case {
        const char* name;
        RECT console;
        std::optional<POINT> corner;
    };
    for (const Case& c : {
             Case{"right, level with its top", {0, 0, 800, 500}, POINT{800, 0}},
             Case{"right, moved up to stay above the task bar", {100, 700, 900, 1000}, POINT{900, 531}},
             Case{"left when the right is too narrow", {1200, 100, 1900, 600}, POINT{554, 100}},
             Case{"below when neither side has room", {300, 50, 1600, 400}, POINT{300, 400}},
             Case{"below, moved right to start inside", {-100, 50, 1600, 400}, POINT{0, 400}},
             Case{"no room anywhere", {0, 0, 1920, 700}, std::nullopt},
         }) {
        std::optional<POINT> corner = BesideConsole(c.console, kWindow, kWorkArea);
        ASSERT_EQ(corner.has_value(), c.corner.has_value()) << c.name;
        if (!corner) continue;
        EXPECT_EQ(corner->x, c.corner->x) << c.name;
        EXPECT_EQ(corner->y, c.corner->y) << c.name;
    }
}

TEST(BesideConsole, NowhereWhenTheWindowIsLargerThanTheWorkArea) {
    EXPECT_FALSE(BesideConsole({0, 0, 100, 100}, {1286, 1003}, {0, 0, 1920, 1000}));
}

TEST(BesideConsole, OnTheConsolesMonitorLeftOfThePrimary) {
    std::optional<POINT> corner = BesideConsole({-1900, 20, -1200, 500}, {646, 509}, {-1920, 0, 0, 1040});
    ASSERT_TRUE(corner);
    EXPECT_EQ(corner->x, -1200);
    EXPECT_EQ(corner->y, 20);
}

}  // namespace
