// Palette colours become pixels of the visual through its masks and the
// server's byte order; no display is needed to check that.
#include <gtest/gtest.h>

#include "x11_connection.h"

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
        FormatCase{"rgb", {0xff0000, 0x00ff00, 0x0000ff, false}, {252, 84, 168}, 0xfc54a8},
        FormatCase{"bgr", {0x0000ff, 0x00ff00, 0xff0000, false}, {252, 84, 168}, 0xa854fc},
        FormatCase{"swapped", {0xff0000, 0x00ff00, 0x0000ff, true}, {252, 84, 168}, 0xa854fc00},
        FormatCase{"ten_bit", {0x3ff00000, 0x000ffc00, 0x000003ff, false}, {255, 0, 1},
                   (0xffu << 22) | (1u << 2)},
        FormatCase{"black", {0xff0000, 0x00ff00, 0x0000ff, true}, {0, 0, 0}, 0}),
    [](const ::testing::TestParamInfo<FormatCase>& param_info) { return std::string(param_info.param.name); });

}  // namespace
