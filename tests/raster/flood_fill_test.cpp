#include <gtest/gtest.h>

#include "case_names.h"

#include <algorithm>
#include <cstdint>
#include <queue>
#include <random>
#include <vector>

#include "fill_patterns.h"
#include "picture.h"
#include "raster.h"

namespace graph {
namespace {

using testing::FromPicture;
using testing::Picture;
using testing::ToPicture;

DrawState SolidFill(std::uint8_t colour) {
    DrawState state;
    state.fill_colour = colour;
    return state;
}

TEST(FloodFill, FillsTheAreaInsideTheBorderOnly) {
    Surface surface = FromPicture({
        "00000000",
        "04444400",
        "04020400",
        "04004440",
        "04000040",
        "04444440",
    });
    const Rect changed = FloodFill(surface, SolidFill(7), 2, 2, 4);
    EXPECT_EQ(ToPicture(surface), (Picture{
                                       "00000000",
                                       "04444400",
                                       "04777400",
                                       "04774440",
                                       "04777740",
                                       "04444440",
                                   }));
    EXPECT_EQ(surface.pixel(3, 2), 7) << "pixels of other colours are painted over";
    EXPECT_EQ((std::vector<int>{changed.left, changed.top, changed.right, changed.bottom}),
              (std::vector<int>{2, 2, 5, 4}));
}

TEST(FloodFill, DoesNotCrossDiagonalGaps) {
    Surface surface = FromPicture({
        "0040",
        "0400",
        "4000",
    });
    FloodFill(surface, SolidFill(9), 0, 0, 4);
    EXPECT_EQ(ToPicture(surface), (Picture{"9940", "9400", "4000"}));
}

struct NoOpSeed {
    const char* name;
    int x, y;
};

class FloodFillNoOp : public ::testing::TestWithParam<NoOpSeed> {};

// A seed on the border or off the surface paints nothing.
TEST_P(FloodFillNoOp, PaintsNothing) {
    const Picture before = {"0440", "0400", "0000"};
    Surface surface = FromPicture(before);
    const Rect changed = FloodFill(surface, SolidFill(9), GetParam().x, GetParam().y, 4);
    EXPECT_TRUE(changed.empty());
    EXPECT_EQ(ToPicture(surface), before);
}

INSTANTIATE_TEST_SUITE_P(Seeds, FloodFillNoOp,
                         ::testing::Values(NoOpSeed{"on_border", 1, 1}, NoOpSeed{"left_of_surface", -1, 0},
                                           NoOpSeed{"below_surface", 0, 3}, NoOpSeed{"far_away", 32767, -32768}),
                         graph::testing::CaseName());

TEST(FloodFill, OpenSurfaceIsFilledWhole) {
    Surface surface(4096, 4096);
    FloodFill(surface, SolidFill(5), 1000, 3000, 4);
    for (int y = 0; y < surface.height(); ++y)
        for (int x = 0; x < surface.width(); ++x) ASSERT_EQ(surface.pixel(x, y), 5);
}

// A fill from (x, y) with a solid colour, bounded by colour 4, and the
// picture it must leave.
struct PictureFill {
    const char* name;
    Picture before;
    int x, y;
    std::uint8_t colour;
    Picture after;
};

class FloodFillPicture : public ::testing::TestWithParam<PictureFill> {};

TEST_P(FloodFillPicture, LeavesTheExpectedPicture) {
    const PictureFill& fill = GetParam();
    Surface surface = FromPicture(fill.before);
    FloodFill(surface, SolidFill(fill.colour), fill.x, fill.y, 4);
    EXPECT_EQ(ToPicture(surface), fill.after);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FloodFillPicture,
    ::testing::Values(
        // Filling with the border colour turns the area into border; the
        // fill must still end, cover the whole area and stop at the old
        // border.
        PictureFill{"fill_colour_equal_to_border",
                    {"000400", "020400", "004400", "440000", "004000"},
                    0, 0, 4,
                    {"444400", "444400", "444400", "440000", "004000"}},
        // A run reached only through its right end, from below several
        // runs of the row above, is taken whole, out to its left end.
        PictureFill{"run_taken_whole_from_its_right_end",
                    {"0000000000", "4444404040", "4000000000", "4444444444"},
                    0, 0, 6,
                    {"6666666666", "4444464646", "4666666666", "4444444444"}}),
    graph::testing::CaseName());

// Long thin teeth reached from both ends force spans back towards the row
// they came from, over and over.
TEST(FloodFill, FillsCombsAndSpirals) {
    const Picture maze = {
        "0000000000000",
        "4444444444440",
        "0000000000040",
        "0444444444040",
        "0400000004040",
        "0404444404040",
        "0404000404040",
        "0404040404040",
        "0400040000040",
        "0444444444040",
        "0000000000040",
        "4040404040440",
        "0040404040000",
    };
    Surface surface = FromPicture(maze);
    FloodFill(surface, SolidFill(2), 6, 7, 4);  // centre of the spiral
    for (int y = 0; y < surface.height(); ++y)
        for (int x = 0; x < surface.width(); ++x)
            ASSERT_EQ(surface.pixel(x, y), maze[y][x] == '4' ? 4 : 2) << x << "," << y;
}

// The lowest set bit of pattern row y % 8 for pixel x, MSB leftmost.
bool PatternBitSet(const PatternBits& bits, int x, int y) { return (bits[y % 8] >> (7 - x % 8)) & 1; }

TEST(FillPatterns, TileFromTheSurfaceOrigin) {
    DrawState state = SolidFill(3);
    state.background = 1;
    state.fill_pattern = 2;  // horizontal lines: two rows on, two off
    Surface surface(16, 8);
    FloodFill(surface, state, 5, 5, 15);
    EXPECT_EQ(ToPicture(surface), (Picture{
                                       "3333333333333333",
                                       "3333333333333333",
                                       "1111111111111111",
                                       "1111111111111111",
                                       "3333333333333333",
                                       "3333333333333333",
                                       "1111111111111111",
                                       "1111111111111111",
                                   }));
    state.fill_pattern = 3;  // light slash: one pixel a row, moving left
    FloodFill(surface, state, 5, 5, 15);
    EXPECT_EQ(ToPicture(surface)[0], "1111111311111113");
    EXPECT_EQ(ToPicture(surface)[7], "3111111131111111");
    state.fill_pattern = 0;  // empty: the background colour
    FloodFill(surface, state, 5, 5, 15);
    EXPECT_EQ(ToPicture(surface)[0], "1111111111111111");
}

TEST(FillPatterns, UserPatternIsSolidUntilSet) {
    DrawState state = SolidFill(6);
    state.fill_pattern = kUserPattern;
    Surface surface(8, 8);
    FloodFill(surface, state, 0, 0, 15);
    EXPECT_EQ(ToPicture(surface)[3], "66666666");
    state.user_pattern = {0x80, 0x01, 0, 0, 0, 0, 0, 0};
    FloodFill(surface, state, 0, 0, 15);
    EXPECT_EQ(ToPicture(surface)[0], "60000000");
    EXPECT_EQ(ToPicture(surface)[1], "00000006");
}

// The area as a plain breadth-first search: the pixels 4-connected to the
// seed through pixels that are not the border colour.
std::vector<bool> ReferenceArea(const Surface& surface, int seed_x, int seed_y, std::uint8_t border) {
    std::vector<bool> area(static_cast<std::size_t>(surface.width() * surface.height()), false);
    if (!surface.contains(seed_x, seed_y) || surface.pixel(seed_x, seed_y) == border) return area;
    std::queue<std::pair<int, int>> queue;
    auto visit = [&](int x, int y) {
        if (!surface.contains(x, y) || surface.pixel(x, y) == border) return;
        auto index = static_cast<std::size_t>(y * surface.width() + x);
        if (area[index]) return;
        area[index] = true;
        queue.emplace(x, y);
    };
    visit(seed_x, seed_y);
    while (!queue.empty()) {
        auto [x, y] = queue.front();
        queue.pop();
        visit(x - 1, y);
        visit(x + 1, y);
        visit(x, y - 1);
        visit(x, y + 1);
    }
    return area;
}

// A random fill pattern, fill and background colour.
template <typename Uniform, typename Colour>
void RandomFillStyle(DrawState& state, Uniform& uniform, Colour& colour) {
    state.fill_pattern = static_cast<std::uint8_t>(uniform(0, kPatternCount - 1));
    state.fill_colour = colour();
    state.background = colour();
    for (auto& bits : state.user_pattern) bits = static_cast<std::uint8_t>(uniform(0, 255));
}

// Fills from the seed and checks the result against the reference: every
// pixel of the area takes its pattern colour and lies in the reported
// rectangle, and every other pixel keeps its own.
void AssertFillMatchesReference(Surface& surface, const DrawState& state, int seed_x, int seed_y,
                                std::uint8_t border, int round) {
    const Surface before = surface;
    const std::vector<bool> area = ReferenceArea(before, seed_x, seed_y, border);
    const Rect changed = FloodFill(surface, state, seed_x, seed_y, border);
    const PatternBits& bits = FillPatternBits(state);
    for (int y = 0; y < surface.height(); ++y)
        for (int x = 0; x < surface.width(); ++x) {
            const bool in_area = area[static_cast<std::size_t>(y * surface.width() + x)];
            const int expected = !in_area                     ? before.pixel(x, y)
                                 : PatternBitSet(bits, x, y) ? state.fill_colour
                                                             : state.background;
            // Reported only on failure: a trace per pixel would cost more
            // than the fill.
            if (surface.pixel(x, y) != expected)
                FAIL() << "round " << round << " pixel " << x << "," << y << ": " << int{surface.pixel(x, y)}
                       << " instead of " << expected << (in_area ? ", in the area" : ", outside the area");
            if (in_area && !(x >= changed.left && x <= changed.right && y >= changed.top && y <= changed.bottom))
                FAIL() << "round " << round << " pixel " << x << "," << y << " outside the reported rectangle";
        }
}

// Random outlines of rectangles and ellipses in the border colour over
// noise in a few colours (some of them the border, fill or background
// colour), filled with a random pattern: every pixel of the area takes its
// pattern colour and every other pixel keeps its own.
TEST(FloodFill, RandomShapesMatchAReferenceFill) {
    std::mt19937 random(20240531);
    auto uniform = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    auto colour = [&] { return static_cast<std::uint8_t>(uniform(0, 3)); };
    for (int round = 0; round < 400; ++round) {
        Surface surface(uniform(1, 48), uniform(1, 40));
        for (int y = 0; y < surface.height(); ++y)
            for (int x = 0; x < surface.width(); ++x)
                if (uniform(0, 9) == 0) surface.set_pixel(x, y, colour());
        DrawState state;
        state.colour = colour();
        for (int shapes = uniform(0, 6); shapes > 0; --shapes) {
            if (uniform(0, 1))
                DrawRectangle(surface, state, uniform(-5, 50), uniform(-5, 45), uniform(-5, 50), uniform(-5, 45));
            else
                FillEllipse(surface, state, uniform(-5, 50), uniform(-5, 45), uniform(0, 20), uniform(0, 20));
        }
        RandomFillStyle(state, uniform, colour);
        const std::uint8_t border = colour();
        const int seed_x = uniform(-2, surface.width() + 1), seed_y = uniform(-2, surface.height() + 1);
        ASSERT_NO_FATAL_FAILURE(AssertFillMatchesReference(surface, state, seed_x, seed_y, border, round));
    }
}

// Rows several 64-pixel words wide, cut by vertical border lines with
// random gaps, some dense (many short runs to a word, which the fill takes
// a word at a time), some sparse (runs that cross from word to word), and
// the odd horizontal line that sends spans back the way they came.
TEST(FloodFill, RandomCombsAcrossWordsMatchAReferenceFill) {
    std::mt19937 random(20250214);
    auto uniform = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    auto colour = [&] { return static_cast<std::uint8_t>(uniform(0, 3)); };
    for (int round = 0; round < 200; ++round) {
        Surface surface(uniform(60, 260), uniform(1, 30));
        const std::uint8_t border = colour();
        for (int y = 0; y < surface.height(); ++y)
            for (int x = 0; x < surface.width(); ++x)
                if (uniform(0, 15) == 0) surface.set_pixel(x, y, colour());
        const int widest_step = uniform(1, 3) == 1 ? 40 : 6;
        for (int x = uniform(0, 8); x < surface.width(); x += uniform(1, widest_step)) {
            const int top = uniform(-3, surface.height() / 2);
            const int bottom = uniform(surface.height() / 2, surface.height() + 3);
            for (int y = std::max(top, 0); y <= std::min(bottom, surface.height() - 1); ++y)
                if (uniform(0, 19) != 0) surface.set_pixel(x, y, border);
        }
        for (int lines = uniform(0, 2); lines > 0; --lines) {
            const int y = uniform(0, surface.height() - 1);
            const int left = uniform(0, surface.width() - 1), right = uniform(left, surface.width() - 1);
            for (int x = left; x <= right; ++x) surface.set_pixel(x, y, border);
        }
        DrawState state;
        RandomFillStyle(state, uniform, colour);
        const int seed_x = uniform(0, surface.width() - 1), seed_y = uniform(0, surface.height() - 1);
        ASSERT_NO_FATAL_FAILURE(AssertFillMatchesReference(surface, state, seed_x, seed_y, border, round));
    }
}

}  // namespace
}  // namespace graph
