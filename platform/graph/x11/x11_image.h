// Sending parts of the canvas to a window: palette indices become pixels
// of the window's visual and travel as ZPixmap PutImage requests, in strips
// that fit the server's request limit.
#pragma once

#include <xcb/xcb.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "window.h"
#include "x11_connection.h"

namespace graph {

// Largest PutImage we send. Bigger requests were never faster on a local
// server, and one strip-sized buffer keeps the memory small.
inline constexpr std::uint32_t kMaxStripBytes = 256 * 1024;

class StripPainter {
public:
    // max_request_bytes is the server's limit (BIG-REQUESTS included).
    StripPainter(xcb_connection_t* connection, xcb_window_t window, xcb_gcontext_t gc,
                 const TrueColorVisual& visual, std::uint32_t max_request_bytes);

    // Sends the area of the canvas, strip by strip: each strip is copied
    // under the canvas lock, then converted and sent outside it. Gives up
    // between strips once stop is set.
    void Paint(Canvas& canvas, const Rect& area, const std::atomic<bool>& stop);

private:
    void CopyStrip(Canvas& canvas, const Rect& strip);
    void ConvertStrip(std::size_t count);
    void SendStrip(const Rect& strip);

    xcb_connection_t* connection_;
    xcb_window_t window_;
    xcb_gcontext_t gc_;
    std::uint8_t depth_;
    std::array<std::uint32_t, kPaletteSize> palette_;
    std::size_t capacity_;  // pixels in one strip
    // Left uninitialised: pages are touched only when a strip needs them.
    std::unique_ptr<std::uint8_t[]> indices_;
    std::unique_ptr<std::uint32_t[]> pixels_;
};

}  // namespace graph
