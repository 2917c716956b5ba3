// Where palette pixels leave for the screen as 32-bit pixels: each surface
// pixel becomes a scale x scale block of its colour (nearest neighbour),
// as a window on a HiDPI output needs. The 32-bit value of each palette
// entry is the window system's business; the blocks are shared.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "surface.h"

namespace graph {

using PixelPalette = std::array<std::uint32_t, kPaletteSize>;

// Writes the area of the surface (inside its bounds) into a 32-bit image
// `scale` times the surface's size: surface pixel (x, y) becomes the block
// whose top-left pixel is (x * scale, y * scale). `stride` is the image's
// row length in pixels. Pixels outside the area's blocks are not touched.
// The surface is read only inside `drawn`: outside it every pixel is
// palette entry 0, as nothing has been drawn there, and the surface's
// memory there may never have been touched.
void ScalePixels(const Surface& surface, const Rect& area, const Rect& drawn, const PixelPalette& palette,
                 int scale, std::uint32_t* image, std::size_t stride);

}  // namespace graph
