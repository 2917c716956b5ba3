// Palette colours become pixels of the visual through its masks, and rows
// of palette indices become image rows in the server's byte order and row
// padding; no display is needed to check that. (Xvfb on this machine always
// takes our byte order, so swapped images are checked here only.)
#include <gtest/gtest.h>

#include <bit>
#include <vector>

#include "x11_image.h"
#include "x11_visual.h"

namespace {

struct FormatCase {
    const char* name;
    graph::PixelFormat format;
    graph::Rgb colour;
    std::uint32_t pixel;
};

void PrintTo(const FormatCase& c, std::ostream* out) { *out << c.name; }

class PixelValueTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(PixelValueTest, PlacesEachChannelInItsMask) {
    const FormatCase& c = GetParam();
    EXPECT_EQ(graph::PixelValue(c.colour, c.format), c.pixel);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, PixelValueTest,
    ::testing::Values(
        FormatCase{"rgb", {0xff0000, 0x00ff00, 0x0000ff, 0}, {252, 84, 168}, 0xfc54a8},
        FormatCase{"bgr", {0x0000ff, 0x00ff00, 0xff0000, 0}, {252, 84, 168}, 0xa854fc},
        // Depth 16 keeps the top 5, 6 and 5 bits: 11111 010101 10101.
        FormatCase{"rgb565", {0xf800, 0x07e0, 0x001f, 0}, {252, 84, 168}, 0xfab5},
        // Depth 15 keeps the top 5 bits of each: 11111 01010 10101.
        FormatCase{"rgb555", {0x7c00, 0x03e0, 0x001f, 0}, {252, 84, 168}, 0x7d55},
        // Widened by repeating the bits: 252 is 1011 of 1023, not 1008.
        FormatCase{"ten_bit", {0x3ff00000, 0x000ffc00, 0x000003ff, 0}, {252, 255, 1},
                   (1011u << 20) | (1023u << 10) | 4u},
        FormatCase{"rgb332", {0x07, 0x38, 0xc0, 0}, {252, 84, 168}, 0x97},
        FormatCase{"argb_opaque", {0xff0000, 0x00ff00, 0x0000ff, 0xff000000}, {0, 0, 0}, 0xff000000},
        FormatCase{"black", {0xf800, 0x07e0, 0x001f, 0}, {0, 0, 0}, 0}),
    [](const ::testing::TestParamInfo<FormatCase>& param_info) { return std::string(param_info.param.name); });

struct EncodeCase {
    const char* name;
    graph::ImageFormat format;
    std::vector<std::uint8_t> bytes;  // two rows of three pixels: 1 2 15, 15 1 2
};

void PrintTo(const EncodeCase& c, std::ostream* out) { *out << c.name; }

class ImageEncoderTest : public ::testing::TestWithParam<EncodeCase> {};

// Pixel values whose bytes all differ, so that a wrong order shows.
graph::PalettePixels DistinctPixels() {
    graph::PalettePixels pixels{};
    pixels[1] = 0x11223344;
    pixels[2] = 0x55667788;
    pixels[15] = 0x99aabbcc;
    return pixels;
}

TEST_P(ImageEncoderTest, WritesRowsInTheServersLayout) {
    const EncodeCase& c = GetParam();
    graph::ImageEncoder encoder(DistinctPixels(), c.format);
    const std::uint8_t indices[] = {1, 2, 15, 15, 1, 2};
    ASSERT_EQ(encoder.RowBytes(3) * 2, c.bytes.size());
    std::vector<std::uint8_t> out(c.bytes.size(), 0xee);
    encoder.Encode(indices, 3, 2, out.data());
    EXPECT_EQ(out, c.bytes);
}

constexpr bool kLittleEndian = std::endian::native == std::endian::little;

// The server's byte order; swap_bytes says whether it differs from ours.
graph::ImageFormat Format(std::uint8_t bits_per_pixel, std::uint8_t pad, bool server_big_endian) {
    return {bits_per_pixel, pad, server_big_endian == kLittleEndian};
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ImageEncoderTest,
    ::testing::Values(
        EncodeCase{"bpp32_lsb", Format(32, 32, false),
                   {0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55, 0xcc, 0xbb, 0xaa, 0x99,
                    0xcc, 0xbb, 0xaa, 0x99, 0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55}},
        EncodeCase{"bpp32_msb", Format(32, 32, true),
                   {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xaa, 0xbb, 0xcc,
                    0x99, 0xaa, 0xbb, 0xcc, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}},
        // Three 16-bit pixels are six bytes, padded to eight.
        EncodeCase{"bpp16_lsb", Format(16, 32, false),
                   {0x44, 0x33, 0x88, 0x77, 0xcc, 0xbb, 0, 0, 0xcc, 0xbb, 0x44, 0x33, 0x88, 0x77, 0, 0}},
        EncodeCase{"bpp16_msb", Format(16, 32, true),
                   {0x33, 0x44, 0x77, 0x88, 0xbb, 0xcc, 0, 0, 0xbb, 0xcc, 0x33, 0x44, 0x77, 0x88, 0, 0}},
        EncodeCase{"bpp16_pad16", Format(16, 16, false),
                   {0x44, 0x33, 0x88, 0x77, 0xcc, 0xbb, 0xcc, 0xbb, 0x44, 0x33, 0x88, 0x77}},
        EncodeCase{"bpp8", Format(8, 32, true), {0x44, 0x88, 0xcc, 0, 0xcc, 0x44, 0x88, 0}},
        EncodeCase{"bpp8_pad8", Format(8, 8, false), {0x44, 0x88, 0xcc, 0xcc, 0x44, 0x88}}),
    [](const ::testing::TestParamInfo<EncodeCase>& param_info) { return std::string(param_info.param.name); });

}  // namespace
