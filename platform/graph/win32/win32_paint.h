// Showing the palette surface in a window's device context: an 8-bit DIB
// over the surface's own rows with the 16 palette colours as its colour
// table, so palette indices go to GDI as they are, and an integer scale for
// high-DPI screens.
#pragma once

#include <windows.h>

#include "surface.h"

namespace graph {

// How many device pixels wide each surface pixel is shown at a DPI: 1 up
// to 143, dpi / 96 rounded from 144 on. Windows would otherwise stretch a
// DPI-unaware window, blurred.
int ScaleForDpi(unsigned dpi);

// Win32 rectangles exclude their right and bottom edges; ours include them.
// The surface pixels that a client-area rectangle touches at the scale.
Rect SurfaceArea(const RECT& client, int scale);
// The client-area rectangle that shows the surface pixels at the scale.
RECT ClientArea(const Rect& surface_area, int scale);

// Sends the area of the surface to the device context, each pixel a
// scale x scale block (nearest neighbour). The caller holds the canvas
// lock: GDI reads the surface's rows directly.
void PaintSurface(HDC dc, const Surface& surface, const Rect& area, int scale);

}  // namespace graph
