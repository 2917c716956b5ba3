// The picture on a console's screen, on pixels alone: where it goes in
// the console's mode, the palette in the screen's pixel format, and the
// pixels painted into a buffer whose rows are longer than the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "console_picture.h"

namespace {

using graph::FitOnScreen;
using graph::PixelFormat;
using graph::Rect;
using graph::ScreenFit;

// One console mode and the fit expected for it. At least one of up and down is 1, since the
// picture is either enlarged or reduced. The edges of area are inclusive, so a 640x480 picture in
// the corner is {0, 0, 639, 479}.
struct FitCase {
    const char* name;
    int width, height;
    int up, down;
    Rect area;
};

// GoogleTest finds this by argument lookup and shows the case's name in failure messages, where it
// would otherwise dump the struct's bytes.
void PrintTo(const FitCase& c, std::ostream* out) { *out << c.name; }

class ScreenFitTest : public ::testing::TestWithParam<FitCase> {};

// The fit is asserted to exist before it is dereferenced; the fields are then compared one by one,
// so that a failure names the edge that is off.
TEST_P(ScreenFitTest, ScaledByWholeFactorsAndCentred) {
    const FitCase& c = GetParam();
    const std::optional<ScreenFit> fit = FitOnScreen(c.width, c.height);
    ASSERT_TRUE(fit.has_value());
    EXPECT_EQ(fit->up, c.up);
    EXPECT_EQ(fit->down, c.down);
    EXPECT_EQ(fit->area.left, c.area.left);
    EXPECT_EQ(fit->area.top, c.area.top);
    EXPECT_EQ(fit->area.right, c.area.right);
    EXPECT_EQ(fit->area.bottom, c.area.bottom);
}

// The smaller of the two axis factors wins: 5120x2160 has room for 8 across but only 4 down, so
// the picture is 2560x1920 at left (5120 - 2560) / 2 = 1280. GoogleTest accepts only letters,
// digits and underscores in the names made by the lambda, and they must be unique.
INSTANTIATE_TEST_SUITE_P(
    Modes, ScreenFitTest,
    ::testing::Values(FitCase{"exactly_640x480", 640, 480, 1, 1, {0, 0, 639, 479}},
                      FitCase{"1280x800_at_1", 1280, 800, 1, 1, {320, 160, 959, 639}},
                      FitCase{"1024x768_at_1", 1024, 768, 1, 1, {192, 144, 831, 623}},
                      FitCase{"1279x959_just_short_of_2", 1279, 959, 1, 1, {319, 239, 958, 718}},
                      FitCase{"1280x960_exactly_2", 1280, 960, 2, 1, {0, 0, 1279, 959}},
                      FitCase{"1920x1080_at_2", 1920, 1080, 2, 1, {320, 60, 1599, 1019}},
                      FitCase{"2560x1440_at_3", 2560, 1440, 3, 1, {320, 0, 2239, 1439}},
                      FitCase{"3840x2160_at_4", 3840, 2160, 4, 1, {640, 120, 3199, 2039}},
                      FitCase{"5120x2160_height_decides", 5120, 2160, 4, 1, {1280, 120, 3839, 2039}},
                      FitCase{"portrait_1080x1920_width_decides", 1080, 1920, 1, 1, {220, 720, 859, 1199}},
                      FitCase{"largest_16384_square", 16384, 16384, 25, 1, {192, 2192, 16191, 14191}},
                      FitCase{"320x200_down_by_3", 320, 200, 1, 3, {53, 20, 266, 179}},
                      FitCase{"639x480_down_by_2", 639, 480, 1, 2, {159, 120, 478, 359}},
                      FitCase{"640x479_down_by_2", 640, 479, 1, 2, {160, 119, 479, 358}},
                      FitCase{"one_pixel", 1, 1, 1, 640, {0, 0, 0, 0}}),
    [](const ::testing::TestParamInfo<FitCase>& param_info) { return std::string(param_info.param.name); });

// The limit holds for each axis alone: 16384 is accepted in the table above, 16385 is refused here
// even beside an ordinary height. The pair of largest ints would overflow if the sizes were
// multiplied before being checked.
TEST(ScreenFit, ModesOfNoPixelsOrBeyondAnyDisplayAreRefused) {
    const int sizes[][2] = {{0, 0}, {0, 480}, {640, 0}, {-640, 480}, {640, -1}, {16385, 480}, {640, 16385},
                            {2147483647, 2147483647}};
    for (const auto& size : sizes) EXPECT_FALSE(FitOnScreen(size[0], size[1])) << size[0] << "x" << size[1];
}

// Every mode from 1x1 to beyond 4K in uneven steps: the picture lies within
// the screen, centred (the odd pixel right and below), at the largest
// factor that fits, or the least one down.
TEST(ScreenFit, WithinTheScreenCentredAtTheBestFactorForEveryMode) {
    // Both steps are odd, so widths and heights alternate between odd and even and centring is
    // tried with and without a pixel left over. Assertions end the test at the first bad mode
    // instead of reporting thousands.
    for (int width = 1; width <= 4200; width += 37)
        for (int height = 1; height <= 2400; height += 29) {
            const std::optional<ScreenFit> fit = FitOnScreen(width, height);
            ASSERT_TRUE(fit) << width << "x" << height;
            const Rect& area = fit->area;
            SCOPED_TRACE(::testing::Message() << width << "x" << height);
            ASSERT_GE(area.left, 0);
            ASSERT_GE(area.top, 0);
            ASSERT_LT(area.right, width);
            ASSERT_LT(area.bottom, height);
            // The division rounds down, which puts the odd pixel right: at width 1279 the 639
            // spare columns become 319 on the left and 320 on the right.
            ASSERT_EQ(area.left, (width - area.width()) / 2);
            ASSERT_EQ(area.top, (height - area.height()) / 2);
            if (fit->down == 1) {
                ASSERT_EQ(area.width(), 640 * fit->up);
                ASSERT_EQ(area.height(), 480 * fit->up);
                // One factor more must fail on at least one axis, not on both: at 1920x1080 with
                // factor 2, three times the width is exactly 1920 and fits, but 1440 rows do not.
                ASSERT_TRUE(640 * (fit->up + 1) > width || 480 * (fit->up + 1) > height);
            } else {
                ASSERT_EQ(fit->up, 1);
                // Sizes are rounded up, so that a last block of fewer pixels still gets a screen
                // pixel: down by 3, 640 becomes 642 / 3 = 214 columns.
                ASSERT_EQ(area.width(), (640 + fit->down - 1) / fit->down);
                ASSERT_EQ(area.height(), (480 + fit->down - 1) / fit->down);
                // The next smaller divisor must not fit: for 320x200 the answer is 3, because
                // halving gives 320x240, which fits across but is 40 rows too high.
                const int less = fit->down - 1;
                ASSERT_TRUE((640 + less - 1) / less > width || (480 + less - 1) / less > height);
            }
        }
}

// A pixel format and the values its palette must hold. Each channel in a format is an offset from
// the lowest bit and a length in bits, in the order red, green, blue.
struct FormatCase {
    const char* name;
    PixelFormat format;
    // The values of a few entries: 1 (0,0,168), 6 (168,84,0), 14 (252,252,84)
    // and 15 (252,252,252); entry 0 is black, 0, in every format.
    std::uint32_t blue, brown, yellow, white;
};

void PrintTo(const FormatCase& c, std::ostream* out) { *out << c.name; }

class PaletteFormatTest : public ::testing::TestWithParam<FormatCase> {};

// A channel shorter than 8 bits keeps its top bits. Brown (168, 84, 0) in rgb565: 168 >> 3 = 21
// and 84 >> 2 = 21, so 21 << 11 | 21 << 5 = 0xaaa0.
TEST_P(PaletteFormatTest, EachChannelsTopBitsAtItsOffset) {
    const FormatCase& c = GetParam();
    ASSERT_TRUE(graph::Paintable(c.format));
    const graph::PixelPalette palette = graph::PaletteIn(c.format);
    EXPECT_EQ(palette[0], 0u);
    EXPECT_EQ(palette[1], c.blue);
    EXPECT_EQ(palette[6], c.brown);
    EXPECT_EQ(palette[14], c.yellow);
    EXPECT_EQ(palette[15], c.white);
    for (std::uint32_t value : palette)
        EXPECT_EQ(value >> 1 >> (c.format.bits_per_pixel - 1), 0u) << "beyond the pixel";
}

INSTANTIATE_TEST_SUITE_P(
    Formats, PaletteFormatTest,
    ::testing::Values(
        FormatCase{"xrgb8888", graph::kXrgb8888, 0x0000a8, 0xa85400, 0xfcfc54, 0xfcfcfc},
        FormatCase{"xbgr8888", {32, {0, 8}, {8, 8}, {16, 8}}, 0xa80000, 0x0054a8, 0x54fcfc, 0xfcfcfc},
        FormatCase{"rgb888", {24, {16, 8}, {8, 8}, {0, 8}}, 0x0000a8, 0xa85400, 0xfcfc54, 0xfcfcfc},
        FormatCase{"bgr888", {24, {0, 8}, {8, 8}, {16, 8}}, 0xa80000, 0x0054a8, 0x54fcfc, 0xfcfcfc},
        FormatCase{"rgbx8888", {32, {24, 8}, {16, 8}, {8, 8}}, 0x0000a800, 0xa8540000, 0xfcfc5400, 0xfcfcfc00},
        FormatCase{"rgb565", {16, {11, 5}, {5, 6}, {0, 5}}, 0x0015, 0xaaa0, 0xffea, 0xffff},
        FormatCase{"bgr565", {16, {0, 5}, {5, 6}, {11, 5}}, 0xa800, 0x02b5, 0x57ff, 0xffff},
        FormatCase{"rgb555", {16, {10, 5}, {5, 5}, {0, 5}}, 0x0015, 0x5540, 0x7fea, 0x7fff}),
    [](const ::testing::TestParamInfo<FormatCase>& param_info) { return std::string(param_info.param.name); });

TEST(PaletteFormat, FormatsThatCannotBePaintedAreRefused) {
    // A channel must end within the pixel: 17 + 8 = 25 exceeds 24, and 12 + 5 = 17 exceeds 16. The
    // 10-bit channel ends at 26, inside its 32 bits, so there the length alone is the reason.
    const PixelFormat refused[] = {
        {8, {5, 3}, {2, 3}, {0, 2}},     // eight bits
        {12, {8, 4}, {4, 4}, {0, 4}},    // not whole bytes
        {24, {17, 8}, {8, 8}, {0, 8}},   // beyond the pixel
        {32, {16, 0}, {8, 8}, {0, 8}},   // a channel of no bits
        {32, {16, 10}, {8, 8}, {0, 8}},  // a channel longer than a byte
        {16, {12, 5}, {5, 6}, {0, 5}},   // beyond the pixel
        {32, {-1, 8}, {8, 8}, {0, 8}},
    };
    for (const PixelFormat& format : refused) EXPECT_FALSE(graph::Paintable(format)) << format.bits_per_pixel;
}

// A 640x480 surface with the rectangle (100, 50)-(300, 200) drawn in every
// colour, into a buffer of the mode's size whose rows have spare bytes.
class PaintOnScreenTest : public ::testing::Test {
protected:
    // Fills the buffer before painting. No palette entry below equals it, whole or cut to 16 bits
    // (0xbeef), so a pixel wrongly painted or wrongly skipped shows.
    static constexpr std::uint32_t kUntouched = 0xdeadbeef;
    static constexpr Rect kDrawn{100, 50, 300, 200};

    PaintOnScreenTest() : surface_(640, 480) {
        // A step right adds 3 to the colour and a step down adds 5, so a picture painted one pixel
        // off does not match.
        for (int y = kDrawn.top; y <= kDrawn.bottom; ++y)
            for (int x = kDrawn.left; x <= kDrawn.right; ++x)
                surface_.set_pixel(x, y, static_cast<std::uint8_t>((3 * x + 5 * y) % graph::kPaletteSize));
        // Every entry differs in its top and its low byte: entry 5 is 0x06000005, and still 0x0005
        // when cut to 16 bits. Black is not zero at 32 bits, so painted black differs from memory
        // merely cleared.
        for (std::size_t i = 0; i < palette_.size(); ++i)
            palette_[i] = 0x01000000u * static_cast<std::uint32_t>(i + 1) + static_cast<std::uint32_t>(i);
    }

    template <typename Pixel>
    graph::ScreenImage Buffer(int width, int height, std::vector<Pixel>& pixels) {
        // Three spare pixels end each row, so code that takes the width for the row length goes
        // astray. The pitch is in bytes: width 1290 at 32 bits gives 1293 * 4 = 5172. The image
        // points into the vector, which must outlive it and not be resized.
        const std::size_t stride = static_cast<std::size_t>(width) + 3;
        pixels.assign(stride * static_cast<std::size_t>(height), static_cast<Pixel>(kUntouched));
        return {reinterpret_cast<std::uint8_t*>(pixels.data()), stride * sizeof(Pixel), width, height,
                static_cast<int>(8 * sizeof(Pixel))};
    }

    // The palette index shown at screen pixel (x, y) when `changed` was
    // painted scaled up, or -1 where the screen stays untouched.
    int Expected(const ScreenFit& fit, const Rect& changed, int x, int y) const {
        const Rect& area = fit.area;
        // Tested before dividing, because division truncates towards zero: one column left of the
        // area, at factor 2, would give -1 / 2 = 0 and pass for the picture's first column.
        if (x < area.left || x > area.right || y < area.top || y > area.bottom) return -1;
        const int source_x = (x - area.left) / fit.up, source_y = (y - area.top) / fit.up;
        if (source_x < changed.left || source_x > changed.right || source_y < changed.top ||
            source_y > changed.bottom)
            return -1;
        return surface_.pixel(source_x, source_y);
    }

    // Paints one change and checks the returned rectangle and then the whole buffer. The change
    // must lie within the surface, as the expected rectangle is not cut, and the mode must hold at
    // least 640x480, as only the factor up is used.
    template <typename Pixel>
    void ExpectPainted(int width, int height, const Rect& changed) {
        const ScreenFit fit = *FitOnScreen(width, height);
        std::vector<Pixel> pixels;
        const graph::ScreenImage image = Buffer(width, height, pixels);
        const Rect painted = graph::PaintOnScreen(surface_, changed, kDrawn, fit, palette_, image);
        const Rect& area = fit.area;
        EXPECT_EQ(painted.left, area.left + changed.left * fit.up);
        EXPECT_EQ(painted.top, area.top + changed.top * fit.up);
        // The right edge is the last column of the last block, hence one block further and one
        // pixel back: on 1290x970, source columns 90 to 310 at factor 2 from left 5 cover 185 to
        // 626.
        EXPECT_EQ(painted.right, area.left + (changed.right + 1) * fit.up - 1);
        EXPECT_EQ(painted.bottom, area.top + (changed.bottom + 1) * fit.up - 1);
        const std::size_t stride = image.pitch / sizeof(Pixel);
        // Runs over the whole stride, so the spare pixels are checked too; they lie right of the
        // area and must be untouched.
        for (int y = 0; y < height; ++y)
            for (std::size_t x = 0; x < stride; ++x) {
                const int index = Expected(fit, changed, static_cast<int>(x), y);
                const auto expected = static_cast<Pixel>(index < 0 ? kUntouched : palette_[index]);
                ASSERT_EQ(pixels[static_cast<std::size_t>(y) * stride + x], expected) << "screen pixel " << x << ","
                                                                                      << y;
            }
    }

    graph::Surface surface_;
    graph::PixelPalette palette_{};
};

TEST_F(PaintOnScreenTest, ThirtyTwoBitBlocksWhereTheFitPutsThem) {
    // This change reaches 10 pixels beyond the drawn rectangle on each side, and that border must
    // be painted black, not skipped.
    ExpectPainted<std::uint32_t>(1290, 970, {90, 40, 310, 210});
    ExpectPainted<std::uint32_t>(1280, 800, {0, 0, 639, 479});
    // A single source pixel, the last corner drawn, becomes the 2x2 block from (920, 460) to (921,
    // 461).
    ExpectPainted<std::uint32_t>(1921, 1081, {300, 200, 300, 200});
}

TEST_F(PaintOnScreenTest, TwentyFourBitBlocksWhereTheFitPutsThem) {
    ExpectPainted<graph::Pixel24>(1287, 963, {0, 0, 639, 479});
    ExpectPainted<graph::Pixel24>(801, 600, {90, 40, 310, 210});
}

TEST_F(PaintOnScreenTest, SixteenBitBlocksWhereTheFitPutsThem) {
    ExpectPainted<std::uint16_t>(660, 490, {100, 50, 300, 200});
    ExpectPainted<std::uint16_t>(1366, 768, {0, 0, 639, 479});
}

// Changes outside the surface are cut to it.
TEST_F(PaintOnScreenTest, ChangesBeyondTheSurfaceAreCut) {
    const ScreenFit fit = *FitOnScreen(1280, 960);
    std::vector<std::uint32_t> pixels;
    const graph::ScreenImage image = Buffer(1280, 960, pixels);
    // Cut to 600..639 by 470..479, then doubled: left 600 * 2 = 1200, right 640 * 2 - 1 = 1279.
    // The change further below lies wholly to the right, so nothing is left of it.
    const Rect painted = graph::PaintOnScreen(surface_, {600, 470, 700, 500}, kDrawn, fit, palette_, image);
    EXPECT_EQ(painted.left, 1200);
    EXPECT_EQ(painted.top, 940);
    EXPECT_EQ(painted.right, 1279);
    EXPECT_EQ(painted.bottom, 959);
    EXPECT_TRUE(graph::PaintOnScreen(surface_, {700, 0, 800, 10}, kDrawn, fit, palette_, image).empty());
}

// On a mode smaller than the picture the whole picture is made again,
// smaller: every block holding a colour shows one of its own colours,
// every black block black, nothing outside the picture touched.
TEST_F(PaintOnScreenTest, ScaledDownEachBlockShowsOneOfItsOwnColours) {
    const ScreenFit fit = *FitOnScreen(320, 200);
    // The loops below use 3 as the block's side, so another divisor has to stop the test here.
    ASSERT_EQ(fit.down, 3);
    std::vector<std::uint32_t> pixels;
    const graph::ScreenImage image = Buffer(320, 200, pixels);
    // A change of 2x2 pixels, yet the rectangle returned must reach the whole area's edges.
    const Rect painted = graph::PaintOnScreen(surface_, {150, 60, 151, 61}, kDrawn, fit, palette_, image);
    EXPECT_EQ(painted.left, fit.area.left);
    EXPECT_EQ(painted.bottom, fit.area.bottom);
    const std::size_t stride = image.pitch / sizeof(std::uint32_t);
    for (int y = 0; y < 200; ++y)
        for (std::size_t x = 0; x < stride; ++x) {
            const std::uint32_t shown = pixels[static_cast<std::size_t>(y) * stride + x];
            const Rect& area = fit.area;
            if (static_cast<int>(x) < area.left || static_cast<int>(x) > area.right || y < area.top ||
                y > area.bottom) {
                ASSERT_EQ(shown, kUntouched) << x << "," << y;
                continue;
            }
            bool coloured = false, own = false;
            const int left = (static_cast<int>(x) - area.left) * 3, top = (y - area.top) * 3;
            // The last column's block starts at 213 * 3 = 639 and holds one source column; the
            // bounds keep the reads inside the surface.
            for (int sy = top; sy < std::min(top + 3, 480); ++sy)
                for (int sx = left; sx < std::min(left + 3, 640); ++sx) {
                    const std::uint8_t colour = surface_.pixel(sx, sy);
                    coloured = coloured || colour != 0;
                    own = own || (colour != 0 && palette_[colour] == shown);
                }
            // Which of its colours a block shows is left open, but black is not accepted where
            // there is a colour, so thin lines survive. The block of columns 99 to 101 is partly
            // outside the drawn rectangle and must still show a colour.
            ASSERT_TRUE(coloured ? own : shown == palette_[0]) << x << "," << y;
        }
}

TEST(ClearScreen, BlacksTheScreenAndLeavesTheRestOfEachRow) {
    // Three rows of 7 pixels, of which the screen shows 5: columns 5 and 6 of each row must keep
    // 0x1234.
    std::vector<std::uint16_t> pixels(7 * 3, 0x1234);
    graph::ScreenImage image{reinterpret_cast<std::uint8_t*>(pixels.data()), 7 * sizeof(std::uint16_t), 5, 3, 16};
    graph::ClearScreen(image);
    for (std::size_t i = 0; i < pixels.size(); ++i) EXPECT_EQ(pixels[i], i % 7 < 5 ? 0 : 0x1234) << i;
}

}  // namespace
