// The window's scale for the screen, on rectangles alone (right and bottom
// edges excluded, as in Win32). Its place beside the console is the one
// every backend shares, tested in tests/raster/placement_test.cpp.
#include <gtest/gtest.h>

#include "win32_placement.h"

namespace {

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

}  // namespace
