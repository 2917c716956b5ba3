// Fitting the picture into the part of a terminal's screen it may use.
#pragma once

#include "drawn_rows.h"

namespace graph {

// What TIOCGWINSZ says, completed by the terminal's answers where it gives
// no pixel size.
struct TerminalSize {
    int columns = 0;
    int rows = 0;
    double cell_width = 0;  // pixels, not always whole; 0 when unknown
    double cell_height = 0;
};

struct PixelArea {
    int width = 0;
    int height = 0;
};

// The pixels a picture may cover: whole cells, and not the last text row,
// since a terminal scrolls when an image reaches it. Unknown cell sizes
// leave the area unlimited (both 0).
PixelArea PictureArea(const TerminalSize& size);

// The smallest whole factor by which a width x height picture fits the
// area: 1 when it fits as it is or the area is unknown.
int FittingFactor(int width, int height, const PixelArea& area);

// The surface shown `factor` times smaller: each factor x factor block (the
// last ones cut at the edges) becomes one pixel of one of the block's own
// colours, the rarest that is not black, so that outlines one pixel wide
// stay visible and no block holding a colour turns black.
Surface ScaleDown(const DrawnRows& rows, int factor);

}  // namespace graph
