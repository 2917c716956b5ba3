// Where a window goes beside its terminal, on rectangles alone (edges
// inclusive, as in Rect).
#include <gtest/gtest.h>

#include <optional>

#include "placement.h"

namespace {

using graph::BesideTerminal;
using graph::Point;
using graph::Rect;

constexpr int kWidth = 646;
constexpr int kHeight = 509;
constexpr Rect kWorkArea{0, 0, 1919, 1039};

TEST(BesideTerminal, RightElseLeftElseBelowWithinTheWorkArea) {
    struct Case {
        const char* name;
        Rect terminal;
        std::optional<Point> corner;
    };
    // The window needs 646 columns beside the terminal or 509 rows below it. With the terminal
    // ending at 1273 it spans 1274 to 1919 and just fits; after 1274 it would reach 1920. Beside
    // the terminal its top may move up, as in 1039 - 509 + 1 = 531; below, moving up would cover
    // the terminal, so a start at row 700 leaves no place.
    for (const Case& c : {
             Case{"right, level with its top", {0, 0, 799, 499}, Point{800, 0}},
             Case{"right, exactly filling the width", {0, 0, 1273, 499}, Point{1274, 0}},
             Case{"below when one pixel too few on the right", {0, 0, 1274, 499}, Point{0, 500}},
             Case{"right, moved up to stay above the panel", {100, 700, 899, 999}, Point{900, 531}},
             Case{"left when the right is too narrow", {1200, 100, 1899, 599}, Point{554, 100}},
             Case{"below when neither side has room", {300, 50, 1599, 399}, Point{300, 400}},
             Case{"below, moved right to start inside", {-100, 50, 1599, 399}, Point{0, 400}},
             Case{"no room anywhere", {0, 0, 1919, 699}, std::nullopt},
         }) {
        std::optional<Point> corner = BesideTerminal(c.terminal, kWidth, kHeight, kWorkArea);
        // Checked before either corner is read, so that a missing one fails the case instead of
        // being dereferenced.
        ASSERT_EQ(corner.has_value(), c.corner.has_value()) << c.name;
        if (!corner) continue;
        EXPECT_EQ(corner->x, c.corner->x) << c.name;
        EXPECT_EQ(corner->y, c.corner->y) << c.name;
    }
}

TEST(BesideTerminal, NowhereWhenTheWindowIsLargerThanTheWorkArea) {
    // The right side is wide enough, but 1003 rows can't fit in 1000 wherever the top goes.
    EXPECT_FALSE(BesideTerminal({0, 0, 99, 99}, 1286, 1003, {0, 0, 1919, 999}));
}

// A work area that does not start at the origin: a panel at the left, or a
// second monitor left of the first.
TEST(BesideTerminal, WithinAWorkAreaAwayFromTheOrigin) {
    std::optional<Point> corner = BesideTerminal({-1900, 20, -1201, 499}, kWidth, kHeight, {-1920, 0, -1, 1039});
    ASSERT_TRUE(corner);
    EXPECT_EQ(corner->x, -1200);
    EXPECT_EQ(corner->y, 20);
    // The left side is measured from the area's own edge: 1000 - 646 = 354 is not below 64.
    corner = BesideTerminal({1000, 300, 1899, 599}, kWidth, kHeight, {64, 0, 1919, 1039});
    ASSERT_TRUE(corner);
    EXPECT_EQ(corner->x, 354);
}

}  // namespace
