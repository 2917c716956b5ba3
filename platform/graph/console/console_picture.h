// The picture on a console's screen, on pixels alone: where the 640x480
// surface goes in the console's mode, the palette in the screen's pixel
// format, and painting into the mapped buffer the screen scans out. No
// device is touched here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "pixel_blocks.h"
#include "surface.h"

namespace graph {

// Modes wider or taller than this are refused as nonsense: no display
// offers them, and sizes computed from them would overflow.
inline constexpr int kLargestModeSide = 16384;

// Where the picture goes on a screen of the mode's size: scaled up by the
// largest whole factor that fits (each pixel a block), or, on a mode
// smaller than the picture, down by the least one that fits; centred, the
// rest black. `area` is the screen's pixels it covers (edges inclusive).
struct ScreenFit {
    int up = 1;    // each surface pixel an up x up block
    int down = 1;  // each down x down block of the surface one pixel
    Rect area;
};

// Nothing for a mode of no pixels or one wider or taller than
// kLargestModeSide.
std::optional<ScreenFit> FitOnScreen(int width, int height);

// One colour channel of a pixel: its lowest bit and how many bits it has.
struct ChannelBits {
    int offset = 0;
    int length = 0;
};

// A true-colour pixel format, as a framebuffer device describes its own.
struct PixelFormat {
    int bits_per_pixel = 32;
    ChannelBits red;
    ChannelBits green;
    ChannelBits blue;
};

// XRGB8888, the format of the buffers made for a KMS display.
inline constexpr PixelFormat kXrgb8888{32, {16, 8}, {8, 8}, {0, 8}};

// The format is one this code can paint: 16, 24 or 32 bits a pixel, each
// channel 1 to 8 bits long and within the pixel.
bool Paintable(const PixelFormat& format);

// The palette's colours in the format: each channel's top bits at its
// offset.
PixelPalette PaletteIn(const PixelFormat& format);

// The mapped memory the screen shows, `pitch` bytes a row.
struct ScreenImage {
    std::uint8_t* pixels = nullptr;
    std::size_t pitch = 0;
    int width = 0;
    int height = 0;
    int bits_per_pixel = 32;
};

// Paints the changed part of the surface (inside its bounds) into the
// image where the fit puts it, reading the surface only inside `drawn`,
// and returns the screen's pixels written. Scaled down, the whole picture
// is made again, since a block may gather pixels from both sides of the
// change.
Rect PaintOnScreen(const Surface& surface, const Rect& changed, const Rect& drawn, const ScreenFit& fit,
                   const PixelPalette& palette, const ScreenImage& image);

// Paints the whole screen black.
void ClearScreen(const ScreenImage& image);

}  // namespace graph
