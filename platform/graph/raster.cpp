// Placeholder rasteriser: outlines only, until the real one lands.
#include "raster.h"

namespace graph {

Rect DrawRectangle(Surface& surface, const DrawState& state, int x1, int y1, int x2, int y2) {
    // The corners may come in either order: (5, 9) and (2, 3) give left 2, top 3, right 5, bottom
    // 9, so both loops count upwards.
    Rect box{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
    for (int y = box.top; y <= box.bottom; ++y)
        for (int x = box.left; x <= box.right; ++x)
            if ((x == box.left || x == box.right || y == box.top || y == box.bottom) && surface.contains(x, y))
                surface.set_pixel(x, y, state.colour);
    // Only the part on the surface, since pixels beyond it were skipped above.
    return Intersection(box, surface.bounds());
}

Rect FillEllipse(Surface&, const DrawState&, int, int, int, int) { return {}; }
Rect FloodFill(Surface&, const DrawState&, int, int, std::uint8_t) { return {}; }

}  // namespace graph
