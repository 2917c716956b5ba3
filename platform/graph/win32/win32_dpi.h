// DPI on every Windows from 7 on. The per-monitor functions of Windows 10
// (1607 and 1703) are looked up at run time: imported, they would keep the
// loader from starting the program on older systems at all. Where they are
// missing, the system-wide DPI of Vista and later stands in.
#pragma once

#include <windows.h>

namespace graph {

// Declares the process DPI aware, per monitor where the system can; the
// manifest has declared it already where Windows reads that part of it.
void DeclareDpiAware();

// The DPI the window is shown at: its monitor's, or the system's.
unsigned WindowDpi(HWND window);

// The window rectangle whose client area is the given rectangle, for a
// window of the style at the DPI.
RECT FramedRect(const RECT& client, DWORD style, DWORD ex_style, unsigned dpi);

// For tests: from now on, behave as where the run-time look-ups find
// nothing (before Windows 10). Call before anything else of the library.
void ForgoDpiFunctions();

}  // namespace graph
