#include "win32_placement.h"

#include <algorithm>

namespace graph {
namespace {

bool Fits(SIZE window, const RECT& work_area) {
    return window.cx <= work_area.right - work_area.left && window.cy <= work_area.bottom - work_area.top;
}

// Where the window's edge goes along one axis: at wanted, moved in as far
// as needed to end before last.
LONG Within(LONG wanted, LONG length, LONG first, LONG last) {
    return std::max(first, std::min(wanted, last - length));
}

}  // namespace

int FittingScale(int most, SIZE client, SIZE frame, const RECT& work_area) {
    for (int scale = most; scale > 1; --scale)
        if (Fits({client.cx * scale + frame.cx, client.cy * scale + frame.cy}, work_area)) return scale;
    return 1;
}

// Beside it, level with its top; below it, level with its left edge. Moved
// in where that would cross the work area's edge along the console.
std::optional<POINT> BesideConsole(const RECT& console, SIZE window, const RECT& work_area) {
    if (!Fits(window, work_area)) return std::nullopt;
    LONG level = Within(console.top, window.cy, work_area.top, work_area.bottom);
    if (console.right + window.cx <= work_area.right && console.right >= work_area.left)
        return POINT{console.right, level};
    if (console.left - window.cx >= work_area.left && console.left <= work_area.right)
        return POINT{console.left - window.cx, level};
    if (console.bottom + window.cy <= work_area.bottom && console.bottom >= work_area.top)
        return POINT{Within(console.left, window.cx, work_area.left, work_area.right), console.bottom};
    return std::nullopt;
}

}  // namespace graph
