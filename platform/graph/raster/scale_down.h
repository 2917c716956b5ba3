// A picture made smaller than the surface, for screens that cannot show
// 640x480 pixels: by a whole factor, each block one of its own colours.
#pragma once

#include "drawn_rows.h"

namespace graph {

struct PixelArea {
    int width = 0;
    int height = 0;
};

// The smallest whole factor by which a width x height picture fits the
// area: 1 when it fits as it is or the area is unknown (not positive).
int FittingFactor(int width, int height, const PixelArea& area);

// The surface shown `factor` times smaller: each factor x factor block (the
// last ones cut at the edges) becomes one pixel of one of the block's own
// colours, the rarest that is not black, so that outlines one pixel wide
// stay visible and no block holding a colour turns black.
Surface ScaleDown(const DrawnRows& rows, int factor);

}  // namespace graph
