// The rectangles that stand for part of the canvas when the server fills
// them: every pixel of the area in exactly one rectangle of its colour, at
// every scale, and few rectangles where the picture is made of flat areas.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lorry_surface.h"
#include "x11_rectangles.h"

namespace {

using graph::Rect;
using graph::RectangleCover;
using graph::Surface;

constexpr int kUnpainted = -1;
constexpr int kPaintedTwice = -2;

// What the rectangles paint on a window of that size: each pixel's colour,
// kUnpainted where no rectangle falls, kPaintedTwice where more than one.
std::vector<int> Painted(const RectangleCover& cover, int width, int height) {
    std::vector<int> painted(static_cast<std::size_t>(width * height), kUnpainted);
    for (int colour = 0; colour < graph::kPaletteSize; ++colour)
        for (const xcb_rectangle_t& r : cover.Of(colour))
            for (int y = r.y; y < r.y + r.height; ++y)
                for (int x = r.x; x < r.x + r.width; ++x) {
                    int& pixel = painted[static_cast<std::size_t>(y * width + x)];
                    pixel = pixel == kUnpainted ? colour : kPaintedTwice;
                }
    return painted;
}

// The surface's area as the window should show it: each pixel a scale x
// scale block of its colour, nothing outside the area.
std::vector<int> Expected(const Surface& surface, const Rect& area, int scale) {
    const int width = surface.width() * scale;
    std::vector<int> expected(static_cast<std::size_t>(width * surface.height() * scale), kUnpainted);
    for (int y = area.top * scale; y < (area.bottom + 1) * scale; ++y)
        for (int x = area.left * scale; x < (area.right + 1) * scale; ++x)
            expected[static_cast<std::size_t>(y * width + x)] = surface.pixel(x / scale, y / scale);
    return expected;
}

std::size_t Count(const RectangleCover& cover) {
    std::size_t count = 0;
    for (int colour = 0; colour < graph::kPaletteSize; ++colour) count += cover.Of(colour).size();
    return count;
}

// Every pixel a colour of its own next to each of its neighbours.
Surface Checkered(int width, int height) {
    Surface surface(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) surface.set_pixel(x, y, static_cast<std::uint8_t>((x + 7 * y) % 16));
    return surface;
}

// Rows that repeat, shift and change colour: runs that continue a run above
// exactly, start inside one, end past one, and one-pixel runs at the edges.
Surface Staggered() {
    const char* rows[] = {"001122223344", "001122223344", "000112222334",
                          "abbbbbbbbbbc", "abbbbbbbbbbc", "d77777777777"};
    Surface surface(12, 6);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 12; ++x)
            surface.set_pixel(x, y, static_cast<std::uint8_t>(std::stoi(std::string(1, rows[y][x]), nullptr, 16)));
    return surface;
}

struct CoverCase {
    std::string name;
    Surface surface;
    Rect area;
    int scale;
};

void PrintTo(const CoverCase& c, std::ostream* out) { *out << c.name; }

class RectangleCoverTest : public ::testing::TestWithParam<CoverCase> {};

TEST_P(RectangleCoverTest, PaintsEachPixelOfTheAreaOnceInItsColour) {
    const CoverCase& c = GetParam();
    RectangleCover cover;
    ASSERT_TRUE(cover.Cover(c.surface, c.area, c.scale, SIZE_MAX));
    EXPECT_EQ(Painted(cover, c.surface.width() * c.scale, c.surface.height() * c.scale),
              Expected(c.surface, c.area, c.scale));
}

INSTANTIATE_TEST_SUITE_P(
    Surfaces, RectangleCoverTest,
    ::testing::Values(CoverCase{"staggered", Staggered(), {0, 0, 11, 5}, 1},
                      CoverCase{"staggered_inner_part", Staggered(), {1, 1, 9, 4}, 1},
                      CoverCase{"staggered_at_scale_3", Staggered(), {2, 0, 11, 5}, 3},
                      CoverCase{"one_pixel", Staggered(), {11, 3, 11, 3}, 2},
                      CoverCase{"checkered", Checkered(40, 30), {0, 0, 39, 29}, 1},
                      CoverCase{"lorry", test_support::LorrySurface(), {0, 0, 639, 479}, 1},
                      CoverCase{"lorry_band_at_scale_2", test_support::LorrySurface(), {150, 380, 380, 420}, 2}),
    [](const ::testing::TestParamInfo<CoverCase>& param_info) { return param_info.param.name; });

// The lorry's flat areas take one rectangle each; its outlines and wheels
// take one a run of a row.
TEST(RectangleCover, CoversTheLorryWithAFewHundredRectangles) {
    RectangleCover cover;
    ASSERT_TRUE(cover.Cover(test_support::LorrySurface(), {150, 199, 380, 430}, 1, SIZE_MAX));
    EXPECT_LT(Count(cover), 500u);
}

TEST(RectangleCover, GrowsARunRepeatedRowAfterRowIntoOneRectangle) {
    Surface surface(8, 8);
    for (int y = 2; y <= 6; ++y)
        for (int x = 1; x <= 5; ++x) surface.set_pixel(x, y, 9);
    RectangleCover cover;
    ASSERT_TRUE(cover.Cover(surface, {1, 2, 5, 6}, 2, SIZE_MAX));
    ASSERT_EQ(cover.Of(9).size(), 1u);
    const xcb_rectangle_t box = cover.Of(9).front();
    EXPECT_EQ((std::vector<int>{box.x, box.y, box.width, box.height}), (std::vector<int>{2, 4, 10, 10}));
}

// The limit counts every rectangle, finished or still growing.
TEST(RectangleCover, GivesUpPastTheLimit) {
    const Surface surface = Staggered();
    RectangleCover cover;
    ASSERT_TRUE(cover.Cover(surface, surface.bounds(), 1, SIZE_MAX));
    const std::size_t needed = Count(cover);
    EXPECT_TRUE(cover.Cover(surface, surface.bounds(), 1, needed));
    EXPECT_FALSE(cover.Cover(surface, surface.bounds(), 1, needed - 1));
    EXPECT_FALSE(cover.Cover(Checkered(640, 32), {0, 0, 639, 31}, 1, 1000));
}

}  // namespace
