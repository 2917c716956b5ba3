// The integer scale for a DPI and the mapping between surface pixels and
// client-area rectangles, whose right and bottom edges Win32 excludes.
#include <gtest/gtest.h>

#include "win32_paint.h"

namespace {

using graph::ClientArea;
using graph::Rect;
using graph::ScaleForDpi;
using graph::SurfaceArea;

// The factor is dpi / 96 rounded to the nearest whole number, halves upward, and never below 1:
// 143 / 96 is just under 1.5 and gives 1, 144 gives 2, 240 / 96 = 2.5 gives 3, and a DPI of 0
// still gives 1.
TEST(ScaleForDpi, WholeFactorsFrom144Dpi) {
    struct Case {
        unsigned dpi;
        int scale;
    };
    for (Case c : {Case{0, 1}, Case{96, 1}, Case{120, 1}, Case{143, 1}, Case{144, 2}, Case{168, 2},
                   Case{192, 2}, Case{239, 2}, Case{240, 3}, Case{288, 3}, Case{384, 4}})
        EXPECT_EQ(ScaleForDpi(c.dpi), c.scale) << c.dpi << " dpi";
}

// RECT is a plain Win32 struct without operator==, so the edges are compared one by one.
bool Same(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(ClientArea, OneSurfacePixelIsAScaleSizedBlock) {
    EXPECT_TRUE(Same(ClientArea(Rect{0, 0, 0, 0}, 1), RECT{0, 0, 1, 1}));
    // Surface edges are inclusive, so the far edge is (3 + 1) * 2 = 8, while the near one is 3 * 2
    // = 6.
    EXPECT_TRUE(Same(ClientArea(Rect{3, 4, 3, 4}, 2), RECT{6, 8, 8, 10}));
    EXPECT_TRUE(Same(ClientArea(Rect{0, 0, 639, 479}, 2), RECT{0, 0, 1280, 960}));
    // An empty area has only to stay without extent; its coordinates are left open.
    RECT none = ClientArea(Rect{}, 2);
    EXPECT_TRUE(none.right <= none.left && none.bottom <= none.top);
}

TEST(SurfaceArea, EveryPixelTouchedEvenInPart) {
    EXPECT_TRUE(SurfaceArea(RECT{0, 0, 0, 0}, 1).empty());
    // No width is enough to make it empty, whatever the height.
    EXPECT_TRUE(SurfaceArea(RECT{5, 5, 5, 9}, 2).empty());
    Rect whole = SurfaceArea(RECT{0, 0, 1280, 960}, 2);
    EXPECT_EQ((std::vector<int>{whole.left, whole.top, whole.right, whole.bottom}),
              (std::vector<int>{0, 0, 639, 479}));
    // One device pixel in the middle of a block, and a span across the
    // edges of three blocks.
    Rect inside = SurfaceArea(RECT{7, 9, 8, 10}, 2);
    EXPECT_EQ((std::vector<int>{inside.left, inside.top, inside.right, inside.bottom}),
              (std::vector<int>{3, 4, 3, 4}));
    // Columns 5 to 11 are covered: 5 / 3 = 1 and 11 / 3 = 3, both rounded down.
    Rect across = SurfaceArea(RECT{5, 1, 12, 2}, 3);
    EXPECT_EQ((std::vector<int>{across.left, across.top, across.right, across.bottom}),
              (std::vector<int>{1, 0, 3, 0}));
}

// Exact in this direction only: the other way, a partly covered block grows to a whole one, {7, 9,
// 8, 10} at scale 2 coming back as {6, 8, 8, 10}.
TEST(SurfaceArea, RoundTripsThroughClientArea) {
    for (int scale : {1, 2, 3})
        for (Rect area : {Rect{0, 0, 0, 0}, Rect{10, 20, 30, 40}, Rect{0, 0, 639, 479}}) {
            Rect back = SurfaceArea(ClientArea(area, scale), scale);
            EXPECT_EQ((std::vector<int>{back.left, back.top, back.right, back.bottom}),
                      (std::vector<int>{area.left, area.top, area.right, area.bottom}))
                << "scale " << scale;
        }
}

}  // namespace
