// Where palette pixels leave for the screen as 16-, 24- or 32-bit pixels: each
// surface pixel becomes a scale x scale block of its colour (nearest
// neighbour), as a window on a HiDPI output or a console's large mode needs.
// The value of each palette entry is the window system's business; the
// blocks are shared.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "surface.h"

namespace graph {

// Each entry's pixel value; 16- and 24-bit images take its low bits.
using PixelPalette = std::array<std::uint32_t, kPaletteSize>;

// A pixel of three bytes, the value's low byte first, as framebuffers of
// 24 bits a pixel store it.
struct Pixel24 {
    Pixel24() = default;
    explicit Pixel24(std::uint32_t value)
        : bytes{static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                static_cast<std::uint8_t>(value >> 16)} {}

    friend bool operator==(const Pixel24&, const Pixel24&) = default;

    std::uint8_t bytes[3];
};
static_assert(sizeof(Pixel24) == 3);

// Writes the area of the surface (inside its bounds) into an image `scale`
// times the surface's size: surface pixel (x, y) becomes the block whose
// top-left pixel is (x * scale, y * scale). `stride` is the image's row
// length in pixels. Pixels outside the area's blocks are not touched.
// The surface is read only inside `drawn`: outside it every pixel is
// palette entry 0, as nothing has been drawn there, and the surface's
// memory there may never have been touched. Pixel is std::uint32_t,
// Pixel24 or std::uint16_t.
template <typename Pixel>
void ScalePixels(const Surface& surface, const Rect& area, const Rect& drawn, const PixelPalette& palette,
                 int scale, Pixel* image, std::size_t stride);

}  // namespace graph
