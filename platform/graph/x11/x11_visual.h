// Which visual the graph window uses and how palette colours become its
// pixels. TrueColor visuals get their pixels from the colour masks; the
// indexed ones (PseudoColor, StaticColor) from colours allocated in the
// default colormap.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "surface.h"
#include "xcb_library.h"

namespace graph {

// Where a TrueColor visual keeps each channel of a pixel value.
struct PixelFormat {
    std::uint32_t red_mask = 0;
    std::uint32_t green_mask = 0;
    std::uint32_t blue_mask = 0;
    // Bits of the depth outside the three masks: the alpha channel of a
    // 32-bit visual. They are set in every pixel so that a compositor shows
    // the window opaque.
    std::uint32_t alpha_mask = 0;
};

// The pixel value of a colour: each channel keeps its top bits in a
// narrower mask and is widened by repeating its bits in a wider one, so
// that 252 of 255 stays as bright on a 10-bit channel.
std::uint32_t PixelValue(const Rgb& colour, const PixelFormat& format);

// How the server lays out ZPixmap images of one depth.
struct ImageFormat {
    std::uint8_t bits_per_pixel = 32;  // 8, 16 or 32; other sizes are not used
    std::uint8_t scanline_pad = 32;    // each row is padded to a multiple of these bits
    bool swap_bytes = false;           // the server's image byte order differs from ours
};

enum class VisualKind { true_colour, indexed };

struct WindowVisual {
    xcb_visualid_t id = 0;
    std::uint8_t depth = 0;
    VisualKind kind = VisualKind::true_colour;
    PixelFormat format;  // TrueColor only
    ImageFormat image;
};

// The visual to show the palette with: the root visual when it is
// TrueColor at depth 15 or more; otherwise the TrueColor visual of depth
// 15 or more with the most colour bits; otherwise the root visual when it
// is PseudoColor, StaticColor or TrueColor at depth 8 or more. None on
// screens of grey levels only, DirectColor only, or fewer than 8 bits, and
// for depths whose images are not 8, 16 or 32 bits a pixel.
std::optional<WindowVisual> ChooseVisual(const xcb_setup_t* setup, const xcb_screen_t* screen);

// The pixel value of each palette entry, as the protocol carries pixel
// values (not in image byte order).
using PalettePixels = std::array<std::uint32_t, kPaletteSize>;

PalettePixels TrueColourPixels(const PixelFormat& format);

// Allocates the palette colours read-only in the colormap of an indexed
// visual, in one round trip; StaticColor gives the closest colours it has.
// When the colormap cannot give all of them (other clients have taken every
// free cell), frees those it gave and returns none.
std::optional<PalettePixels> AllocatePaletteColours(xcb_connection_t* connection, xcb_colormap_t colormap);

}  // namespace graph
