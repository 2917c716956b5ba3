// How large the window is: the largest whole scale whose window fits the
// screen; and Win32's rectangles (right and bottom edges excluded) as the
// library's own (edges inclusive), for the place beside the console
// (placement.h). Rectangles here are Win32's unless said otherwise.
#pragma once

#include <windows.h>

#include "placement.h"

namespace graph {

// The largest scale from 1 to most at which a window of the client area
// (width x height at scale 1) plus the frame around it fits the work area;
// 1 when none does.
int FittingScale(int most, SIZE client, SIZE frame, const RECT& work_area);

// The same rectangle with its edges inclusive.
inline Rect Inclusive(const RECT& rect) { return {rect.left, rect.top, rect.right - 1, rect.bottom - 1}; }

}  // namespace graph
