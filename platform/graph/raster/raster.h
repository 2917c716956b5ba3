// The rasteriser: outlines, filled ellipses and flood fill on a Surface,
// governed by a DrawState. Every operation clips to the surface and returns
// the rectangle of pixels it may have changed (empty when none), so the
// caller can tell the screen what to repaint.
#pragma once

#include <array>
#include <cstdint>

#include "surface.h"

namespace graph {

inline constexpr int kPatternCount = 13;  // 0 empty .. 11 close dots, 12 user
inline constexpr int kUserPattern = 12;

// The drawing state, with the defaults graphics start with.
struct DrawState {
    std::uint8_t colour = 15;        // outlines
    std::uint8_t fill_pattern = 1;   // solid
    std::uint8_t fill_colour = 15;
    std::uint8_t background = 0;
    // Rows of the user pattern (12), most significant bit leftmost; solid
    // until a user pattern is set.
    std::array<std::uint8_t, 8> user_pattern = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
};

// The four one-pixel sides of the rectangle with corners (x1, y1) and
// (x2, y2), in the drawing colour; corners may come in any order.
Rect DrawRectangle(Surface& surface, const DrawState& state, int x1, int y1, int x2, int y2);

// A full ellipse: interior in the fill pattern and colour, rim in the
// drawing colour. Radii run from 0 to 65535 (others draw nothing); a zero
// radius leaves only rim, a point or a line along the other axis.
Rect FillEllipse(Surface& surface, const DrawState& state, int x, int y, int x_radius, int y_radius);

// Paints the 4-connected area around the seed bounded by pixels of the
// border colour with the fill pattern and colour. A seed outside the
// surface or on a border pixel paints nothing.
Rect FloodFill(Surface& surface, const DrawState& state, int x, int y, std::uint8_t border);

}  // namespace graph
