// Where the window goes and how large it is: beside the console it was
// started from, so that the console's text and prompt stay in sight, and
// at the largest whole scale whose window fits the screen. Rectangles here
// are Win32's: right and bottom edges excluded.
#pragma once

#include <windows.h>

#include <optional>

namespace graph {

// The largest scale from 1 to most at which a window of the client area
// (width x height at scale 1) plus the frame around it fits the work area;
// 1 when none does.
int FittingScale(int most, SIZE client, SIZE frame, const RECT& work_area);

// The top-left corner for a window of the size right of the console, else
// left of it, else below it, wholly within the work area; nullopt when
// there is room on none of these sides.
std::optional<POINT> BesideConsole(const RECT& console, SIZE window, const RECT& work_area);

}  // namespace graph
