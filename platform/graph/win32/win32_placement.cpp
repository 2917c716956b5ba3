/*
 * Picks the window's whole-number scale by trying sizes downwards against the work area.
 */
#include "win32_placement.h"

namespace graph {
namespace {

bool Fits(SIZE window, const RECT& work_area) {
    return window.cx <= work_area.right - work_area.left && window.cy <= work_area.bottom - work_area.top;
}

}  // namespace

int FittingScale(int most, SIZE client, SIZE frame, const RECT& work_area) {
    // The frame is not scaled: 640x480 at 2 plus 16x39 needs 1296x999.
    for (int scale = most; scale > 1; --scale)
        if (Fits({client.cx * scale + frame.cx, client.cy * scale + frame.cy}, work_area)) return scale;
    return 1;
}

}  // namespace graph
