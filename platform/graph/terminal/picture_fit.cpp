/*
 * Turns a terminal's cell grid into pixels: 80x24 cells of 10x20 give 800x460.
 */
#include "picture_fit.h"

#include <algorithm>

namespace graph {

PixelArea PictureArea(const TerminalSize& size) {
    if (size.cell_width <= 0 || size.cell_height <= 0 || size.columns <= 0 || size.rows <= 0) return {};
    // A single-row screen still keeps that row.
    return {size.columns * size.cell_width, std::max(size.rows - 1, 1) * size.cell_height};
}

}  // namespace graph
