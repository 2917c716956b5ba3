// Fitting the picture into the part of a terminal's screen it may use.
#pragma once

#include "scale_down.h"

namespace graph {

// What TIOCGWINSZ says, completed by the terminal's answers where it gives
// no pixel size.
struct TerminalSize {
    int columns = 0;
    int rows = 0;
    int cell_width = 0;  // pixels; 0 when unknown
    int cell_height = 0;
};

// The pixels a picture may cover: whole cells, and not the last text row,
// since a terminal scrolls when an image reaches it. Unknown cell sizes
// leave the area unlimited (both 0).
PixelArea PictureArea(const TerminalSize& size);

}  // namespace graph
