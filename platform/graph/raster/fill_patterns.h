// The fill patterns: 8x8 bit masks tiled from the surface origin. Row y of
// the surface uses pattern row y % 8, and pixel x bit 7 - x % 8 (the most
// significant bit is leftmost). A set bit paints the fill colour, a clear
// bit the background colour.
#pragma once

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>

#include "raster.h"
#include "spans.h"

namespace graph {

using PatternBits = std::array<std::uint8_t, 8>;

// Patterns 0 to 11; 12 is the user's own, kept in the DrawState.
inline constexpr std::array<PatternBits, kUserPattern> kFillPatterns = {{
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},  // 0 empty: background only
    {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff},  // 1 solid
    {0xff, 0xff, 0x00, 0x00, 0xff, 0xff, 0x00, 0x00},  // 2 horizontal lines
    {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},  // 3 light slash
    {0xe0, 0xc1, 0x83, 0x07, 0x0e, 0x1c, 0x38, 0x70},  // 4 thick slash
    {0xf0, 0x78, 0x3c, 0x1e, 0x0f, 0x87, 0xc3, 0xe1},  // 5 thick backslash
    {0xa5, 0xd2, 0x69, 0xb4, 0x5a, 0x2d, 0x96, 0x4b},  // 6 light backslash
    {0xff, 0x88, 0x88, 0x88, 0xff, 0x88, 0x88, 0x88},  // 7 light hatch
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},  // 8 heavy cross-hatch
    {0xcc, 0x33, 0xcc, 0x33, 0xcc, 0x33, 0xcc, 0x33},  // 9 interleaving lines
    {0x80, 0x00, 0x08, 0x00, 0x80, 0x00, 0x08, 0x00},  // 10 widely spaced dots
    {0x88, 0x00, 0x22, 0x00, 0x88, 0x00, 0x22, 0x00},  // 11 closely spaced dots
}};

inline const PatternBits& FillPatternBits(const DrawState& state) {
    assert(state.fill_pattern < kPatternCount);
    return state.fill_pattern == kUserPattern ? state.user_pattern : kFillPatterns[state.fill_pattern];
}

// The fill colours along surface row y.
inline PaintRow FillRow(const DrawState& state, int y) {
    const std::uint8_t bits = FillPatternBits(state)[static_cast<std::size_t>(y & 7)];
    PaintRow paint;
    for (int x = 0; x < 16; ++x) {
        const bool set = (bits >> (7 - (x & 7))) & 1;
        paint.colours[static_cast<std::size_t>(x)] = set ? state.fill_colour : state.background;
    }
    paint.uniform = std::all_of(paint.colours.begin(), paint.colours.end(),
                                [&](std::uint8_t colour) { return colour == paint.colours[0]; });
    return paint;
}

}  // namespace graph
