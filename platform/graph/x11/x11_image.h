// Sending parts of the canvas to a window: palette indices become pixels
// of the window's visual and travel as ZPixmap PutImage requests, in strips
// that fit the server's request limit. At a scale above 1 each surface
// pixel becomes a scale x scale block of the window.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "window.h"
#include "x11_visual.h"
#include "xcb_library.h"

namespace graph {

// Image bytes of one PutImage, unless a single (scaled) surface row needs
// more. A strip is converted and sent before the next one reuses its
// buffer, so the buffer's size is what a paint costs in memory: 32 KB are
// 8 pages where the lorry's drawn area, converted at once, would be 53. A
// local server handles the few more requests in microseconds.
inline constexpr std::uint32_t kStripBytes = 32 * 1024;

// Bytes of one ZPixmap row of that many pixels, padding included.
std::size_t ImageRowBytes(int width, const ImageFormat& format);

// The largest scale, at most wanted, at which one strip still holds a whole
// surface row: strips are cut between surface rows.
int ScaleThatFits(int wanted, const ImageFormat& format, std::uint32_t max_request_bytes);

// Turns rows of palette indices into ZPixmap rows of one image format. The
// sixteen pixels are put into the server's byte order once, so converting
// is one table look-up a pixel.
class ImageEncoder {
public:
    ImageEncoder(const PalettePixels& pixels, const ImageFormat& format);

    // Bytes of one image row of that many pixels, padding included.
    std::size_t RowBytes(int width) const;
    std::size_t BytesPerPixel() const { return format_.bits_per_pixel / 8u; }
    const ImageFormat& format() const { return format_; }

    // Converts height rows of width indices, packed one after the other,
    // into rows of RowBytes(width) bytes each; padding bytes are zero.
    void Encode(const std::uint8_t* indices, int width, int height, std::uint8_t* out) const;

private:
    template <typename Pixel>
    void EncodeRow(const std::uint8_t* indices, int width, std::uint8_t* out) const;

    ImageFormat format_;
    std::array<std::uint32_t, kPaletteSize> image_pixels_;  // low bits_per_pixel bits used
};

class StripPainter {
public:
    // max_request_bytes is the server's request limit; the scale must be
    // one that fits it (ScaleThatFits).
    StripPainter(xcb_connection_t* connection, xcb_window_t window, xcb_gcontext_t gc,
                 const WindowVisual& visual, const PalettePixels& pixels,
                 std::uint32_t max_request_bytes, int scale);

    // Sends the area of the canvas (in surface pixels), strip by strip:
    // each strip is converted under the canvas lock, then sent outside it.
    // Gives up between strips once stop is set.
    void Paint(Canvas& canvas, const Rect& area, const std::atomic<bool>& stop);

private:
    void ConvertStrip(Canvas& canvas, const Rect& strip);
    const std::uint8_t* Widened(const std::uint8_t* indices, int width);
    void SendStrip(const Rect& strip);

    xcb_connection_t* connection_;
    xcb_window_t window_;
    xcb_gcontext_t gc_;
    std::uint8_t depth_;
    ImageEncoder encoder_;
    std::size_t capacity_;  // image bytes in one strip
    int scale_;
    // Left uninitialised: pages are touched only when a strip needs them.
    std::unique_ptr<std::uint8_t[]> pixels_;
    std::unique_ptr<std::uint8_t[]> widened_row_;  // one row of indices, each repeated scale times
};

}  // namespace graph
