#include "picture_fit.h"

#include <algorithm>

namespace graph {

namespace {

// A cell's size may be a fraction (a text area of 626 pixels in 65
// columns): the columns' width, rounded down, with room for the last bit
// of the division that made it.
int WholePixels(double pixels) { return static_cast<int>(pixels + 1e-6); }

}  // namespace

PixelArea PictureArea(const TerminalSize& size) {
    if (size.cell_width <= 0 || size.cell_height <= 0 || size.columns <= 0 || size.rows <= 0) return {};
    return {WholePixels(size.columns * size.cell_width), WholePixels(std::max(size.rows - 1, 1) * size.cell_height)};
}

}  // namespace graph
