// Palette surfaces scaled into 32-bit images: every surface pixel of the
// area becomes a scale x scale block of its palette value, and nothing
// outside those blocks is written. Outside the drawn rectangle the surface
// is not read: its blocks take palette entry 0 whatever the surface holds.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "pixel_blocks.h"

namespace {

using graph::Rect;

constexpr std::uint32_t kUntouched = 0xdeadbeef;

constexpr Rect kAllDrawn{0, 0, 6, 4};

struct BlockCase {
    const char* name;
    int scale;
    Rect area;
    Rect drawn = kAllDrawn;
};

void PrintTo(const BlockCase& c, std::ostream* out) { *out << c.name; }

class PixelBlocksTest : public ::testing::TestWithParam<BlockCase> {
protected:
    // A surface whose pixels differ from their neighbours, and a palette
    // whose values tell every entry apart.
    PixelBlocksTest() : surface_(7, 5) {
        for (int y = 0; y < surface_.height(); ++y)
            for (int x = 0; x < surface_.width(); ++x)
                surface_.set_pixel(x, y, static_cast<std::uint8_t>((3 * x + 5 * y) % graph::kPaletteSize));
        for (int i = 0; i < graph::kPaletteSize; ++i)
            palette_[static_cast<std::size_t>(i)] = 0xff000000u | static_cast<std::uint32_t>(i * 0x010203);
    }

    graph::Surface surface_;
    graph::PixelPalette palette_{};
};

TEST_P(PixelBlocksTest, EachAreaPixelBecomesABlockAndNothingElseIsWritten) {
    const BlockCase& c = GetParam();
    // Two spare pixels at the end of each row: the stride is not the width.
    const std::size_t stride = static_cast<std::size_t>(surface_.width() * c.scale + 2);
    const int rows = surface_.height() * c.scale;
    std::vector<std::uint32_t> image(stride * static_cast<std::size_t>(rows), kUntouched);

    graph::ScalePixels(surface_, c.area, c.drawn, palette_, c.scale, image.data(), stride);

    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < static_cast<int>(stride); ++x) {
            const int source_x = x / c.scale, source_y = y / c.scale;
            const bool in_area = x < surface_.width() * c.scale && source_x >= c.area.left &&
                                 source_x <= c.area.right && source_y >= c.area.top && source_y <= c.area.bottom;
            const bool in_drawn = source_x >= c.drawn.left && source_x <= c.drawn.right &&
                                  source_y >= c.drawn.top && source_y <= c.drawn.bottom;
            const std::uint32_t expected =
                !in_area ? kUntouched : palette_[in_drawn ? surface_.pixel(source_x, source_y) : 0];
            ASSERT_EQ(image[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x)], expected)
                << "image pixel " << x << "," << y;
        }
}

INSTANTIATE_TEST_SUITE_P(
    Areas, PixelBlocksTest,
    ::testing::Values(BlockCase{"whole_at_1", 1, {0, 0, 6, 4}}, BlockCase{"whole_at_2", 2, {0, 0, 6, 4}},
                      BlockCase{"inner_at_3", 3, {2, 1, 4, 3}},
                      BlockCase{"bottom_right_pixel_at_2", 2, {6, 4, 6, 4}},
                      BlockCase{"one_row_at_2", 2, {0, 2, 6, 2}},
                      BlockCase{"left_column_at_4", 4, {0, 0, 0, 4}},
                      BlockCase{"drawn_inside_the_area_at_2", 2, {0, 0, 6, 4}, {2, 1, 4, 3}},
                      BlockCase{"drawn_across_its_left_edge_at_3", 3, {2, 0, 6, 4}, {0, 1, 3, 2}},
                      BlockCase{"drawn_right_of_it", 2, {0, 0, 3, 4}, {5, 0, 6, 4}},
                      BlockCase{"nothing_drawn_at_2", 2, {0, 0, 6, 4}, Rect{}}),
    [](const ::testing::TestParamInfo<BlockCase>& param_info) { return std::string(param_info.param.name); });

}  // namespace
