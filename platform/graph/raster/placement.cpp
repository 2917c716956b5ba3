#include "placement.h"

#include <algorithm>

namespace graph {
namespace {

// Where the window's edge goes along one axis: at wanted, moved in as far
// as needed for length pixels to end before end (exclusive) and to start
// no earlier than first.
int Within(int wanted, int length, int first, int end) { return std::max(first, std::min(wanted, end - length)); }

}  // namespace

// Beside it, level with its top; below it, level with its left edge. Moved
// in where that would cross the work area's edge along the terminal.
std::optional<Point> BesideTerminal(const Rect& terminal, int width, int height, const Rect& work_area) {
    if (width > work_area.width() || height > work_area.height()) return std::nullopt;
    const int right_end = work_area.right + 1;
    const int bottom_end = work_area.bottom + 1;
    const int level = Within(terminal.top, height, work_area.top, bottom_end);
    if (terminal.right + 1 + width <= right_end && terminal.right + 1 >= work_area.left)
        return Point{terminal.right + 1, level};
    if (terminal.left - width >= work_area.left && terminal.left <= right_end)
        return Point{terminal.left - width, level};
    if (terminal.bottom + 1 + height <= bottom_end && terminal.bottom + 1 >= work_area.top)
        return Point{Within(terminal.left, width, work_area.left, right_end), terminal.bottom + 1};
    return std::nullopt;
}

}  // namespace graph
