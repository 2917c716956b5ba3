// Reading back what the program wrote to its terminal: the sixel and kitty
// pictures decoded into palette indices, so that tests compare pictures,
// not byte strings.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "surface.h"

namespace test_support {

// A decoded picture. Each pixel is a palette index; -1 where the picture
// left the pixel unpainted, -2 where its colour is none of the palette's.
struct TerminalPicture {
    enum class Format { sixel, kitty } format = Format::sixel;
    int width = 0;
    int height = 0;
    std::vector<int> pixels;

    int at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// The palette index whose colour is within `tolerance` of (red, green,
// blue) on every channel, each of the palette colour's channels first given
// to `channel` (percent for sixel registers, as it is by default); -2 when
// there is none.
int PaletteIndexNear(int red, int green, int blue, int tolerance,
                     int (*channel)(int) = [](int value) { return value; });

// Decodes DCS q ... ST (the bytes from ESC P to ESC \ inclusive). Colour
// registers in percent are matched to the palette to within one percent.
std::optional<TerminalPicture> DecodeSixel(std::string_view sequence);

// Decodes a kitty graphics transmission: the APC G commands from the one
// with a=T up to the one with m=0, inclusive. Colours must be exact.
std::optional<TerminalPicture> DecodeKitty(std::string_view commands);

// The surface as a picture shows it, pixel for pixel.
TerminalPicture PictureOf(const graph::Surface& surface);

// True when the picture shows `surface` made `factor` times smaller: each
// pixel a colour of its factor x factor block (the last blocks cut at the
// edges), and black only where the whole block is black.
::testing::AssertionResult ShowsBlocksOf(const graph::Surface& surface, const TerminalPicture& picture,
                                         int factor);

// A complete picture found in a terminal's output: where it ends, and
// what it shows (empty when it does not decode).
struct FoundPicture {
    std::size_t end = 0;
    std::optional<TerminalPicture> picture;
};

// The first complete sixel or kitty picture in `output` from `from` on.
std::optional<FoundPicture> FindPicture(std::string_view output, std::size_t from);

}  // namespace test_support
