// Where a window goes beside the terminal it was started from, so that the
// terminal's text and prompt stay in sight while the picture is shown. On
// screen pixels alone, for every window backend; edges inclusive, as in
// Rect.
#pragma once

#include <optional>

#include "surface.h"

namespace graph {

struct Point {
    int x = 0;
    int y = 0;
};

// The top-left corner for a window of width x height (frame included) right
// of the terminal, else left of it, else below it, wholly within the work
// area; nullopt when none of these sides has room.
std::optional<Point> BesideTerminal(const Rect& terminal, int width, int height, const Rect& work_area);

}  // namespace graph
