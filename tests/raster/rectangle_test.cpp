/*
 * Pins down the inclusive edges of Rect and checks that DrawRectangle follows them. Each drawing
 * test makes a small Surface, sets the colour in a DrawState, draws one outline and compares the
 * whole surface as text through ToPicture, so a stray pixel fails as well as a missing one. The
 * parameterized suites repeat this for corners given in different orders and for outlines too thin
 * to have an interior.
 */
#include <gtest/gtest.h>

#include "case_names.h"

#include "picture.h"
#include "raster.h"

namespace graph {
namespace {

using testing::FromPicture;
using testing::Picture;
using testing::ToPicture;

// Rect edges are inclusive: a rectangle from 1 to 3 covers three pixels.
TEST(RectConvention, EdgesAreInclusive) {
    // Width is right - left + 1, so {0, 0, 0, 0} is one pixel and can't stand for nothing; {1, 0,
    // 0, 0} is empty because its right edge comes before its left.
    EXPECT_EQ((Rect{0, 0, 0, 0}).width(), 1);
    EXPECT_EQ((Rect{1, 2, 3, 2}).width(), 3);
    EXPECT_EQ((Rect{1, 2, 3, 2}).height(), 1);
    EXPECT_TRUE((Rect{1, 0, 0, 0}).empty());
    EXPECT_TRUE(Rect{}.empty());
    EXPECT_EQ(Surface(4, 3).bounds().width(), 4);
    EXPECT_EQ(Surface(4, 3).bounds().right, 3);
}

TEST(RectConvention, RectangleCornersAreItsOwnPixels) {
    Surface surface(6, 5);
    DrawState state;
    state.colour = 4;
    // The returned Rect is the area drawn on, with inclusive edges: columns 1 to 4 give a width of
    // 4.
    const Rect changed = DrawRectangle(surface, state, 1, 1, 4, 3);
    EXPECT_EQ(ToPicture(surface), (Picture{
                                       "000000",
                                       "044440",
                                       "040040",
                                       "044440",
                                       "000000",
                                   }));
    EXPECT_EQ(surface.pixel(1, 1), 4);
    EXPECT_EQ(surface.pixel(4, 3), 4);
    EXPECT_EQ(surface.pixel(5, 4), 0);
    EXPECT_EQ(changed.left, 1);
    EXPECT_EQ(changed.right, 4);
    EXPECT_EQ(changed.width(), 4);
    EXPECT_EQ(changed.height(), 3);
}

struct Corners {
    int x1, y1, x2, y2;
};

class RectangleCornerOrder : public ::testing::TestWithParam<Corners> {};

// Whichever corners come first, the same outline is drawn and the interior
// keeps its colour.
TEST_P(RectangleCornerOrder, DrawsTheSameOutline) {
    // Filled with 9 rather than 0, so that an interior cleared to black would be noticed.
    Surface surface = FromPicture({
        "99999999",
        "99999999",
        "99999999",
        "99999999",
        "99999999",
    });
    DrawState state;
    state.colour = 2;
    const Corners c = GetParam();
    DrawRectangle(surface, state, c.x1, c.y1, c.x2, c.y2);
    EXPECT_EQ(ToPicture(surface), (Picture{
                                       "99999999",
                                       "92222229",
                                       "92999929",
                                       "92222229",
                                       "99999999",
                                   }));
}

// Both diagonals, each in both directions.
INSTANTIATE_TEST_SUITE_P(AllOrders, RectangleCornerOrder,
                         ::testing::Values(Corners{1, 1, 6, 3}, Corners{6, 3, 1, 1}, Corners{1, 3, 6, 1},
                                           Corners{6, 1, 1, 3}));

struct Degenerate {
    const char* name;
    Corners corners;
    Picture expected;
};

class RectangleDegenerate : public ::testing::TestWithParam<Degenerate> {};

TEST_P(RectangleDegenerate, DrawsOnlyItsPixels) {
    Surface surface(5, 4);
    DrawState state;
    state.colour = 7;
    const Corners c = GetParam().corners;
    DrawRectangle(surface, state, c.x1, c.y1, c.x2, c.y2);
    EXPECT_EQ(ToPicture(surface), GetParam().expected);
}

// Edges that fall on the same row or column must merge into one line, and rows 1 and 2 leave no
// interior between them. The column case also runs along the surface's last column from top to
// bottom.
INSTANTIATE_TEST_SUITE_P(
    PointsAndLines, RectangleDegenerate,
    ::testing::Values(Degenerate{"point", {2, 1, 2, 1}, {"00000", "00700", "00000", "00000"}},
                      Degenerate{"row", {1, 2, 3, 2}, {"00000", "00000", "07770", "00000"}},
                      Degenerate{"column", {4, 0, 4, 3}, {"00007", "00007", "00007", "00007"}},
                      Degenerate{"two_rows", {0, 1, 4, 2}, {"00000", "77777", "77777", "00000"}}),
    graph::testing::CaseName());

}  // namespace
}  // namespace graph
