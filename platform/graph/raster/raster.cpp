// The rasteriser. How it is put together:
//   spans.h          painting one horizontal run in a colour or a pattern,
//                    with clipping; every shape is drawn as such runs
//   fill_patterns.h  the 8x8 fill patterns and how they tile the surface
//   byte_scan.h      word-at-a-time searches along a row of pixels
//   raster.cpp       this file: rectangles
//   ellipse.cpp      filled ellipses from one midpoint outline tracer
//   flood_fill.cpp   span flood fill with a visited mask
#include "raster.h"

#include <algorithm>

#include "spans.h"

namespace graph {

Rect DrawRectangle(Surface& surface, const DrawState& state, int x1, int y1, int x2, int y2) {
    const Rect box{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
    const Rect visible = ClipBox(surface, box.left, box.top, box.right, box.bottom);
    if (visible.empty()) return {};
    const PaintRow outline = SolidRow(state.colour);
    PaintClippedSpan(surface, box.top, box.left, box.right, outline);
    PaintClippedSpan(surface, box.bottom, box.left, box.right, outline);
    for (int y = visible.top; y <= visible.bottom; ++y) {
        PaintClippedSpan(surface, y, box.left, box.left, outline);
        PaintClippedSpan(surface, y, box.right, box.right, outline);
    }
    return visible;
}

}  // namespace graph
