#include "x11_image.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <mutex>

namespace graph {
namespace {

// PutImage's own fields, plus the longer length field of BIG-REQUESTS.
constexpr std::uint32_t kPutImageHeaderBytes = 28;

std::size_t StripCapacity(std::uint32_t max_request_bytes) {
    std::uint32_t bytes = std::min(max_request_bytes, kMaxStripBytes) - kPutImageHeaderBytes;
    return bytes / sizeof(std::uint32_t);
}

}  // namespace

StripPainter::StripPainter(xcb_connection_t* connection, xcb_window_t window, xcb_gcontext_t gc,
                           const TrueColorVisual& visual, std::uint32_t max_request_bytes)
    : connection_(connection), window_(window), gc_(gc), depth_(visual.depth),
      capacity_(StripCapacity(max_request_bytes)),
      indices_(new std::uint8_t[capacity_]), pixels_(new std::uint32_t[capacity_]) {
    // The core protocol guarantees requests of 16384 bytes, more than a row.
    assert(capacity_ >= static_cast<std::size_t>(kScreenWidth));
    for (int i = 0; i < kPaletteSize; ++i) palette_[i] = PixelValue(kDefaultPalette[i], visual.format);
}

void StripPainter::Paint(Canvas& canvas, const Rect& area, const std::atomic<bool>& stop) {
    if (area.empty()) return;
    int rows = static_cast<int>(capacity_ / static_cast<std::size_t>(area.width()));
    for (int top = area.top; top <= area.bottom && !stop; top += rows) {
        Rect strip{area.left, top, area.right, std::min(area.bottom, top + rows - 1)};
        CopyStrip(canvas, strip);
        ConvertStrip(static_cast<std::size_t>(strip.width()) * static_cast<std::size_t>(strip.height()));
        SendStrip(strip);
    }
}

void StripPainter::CopyStrip(Canvas& canvas, const Rect& strip) {
    std::lock_guard<std::mutex> hold(canvas.lock);
    std::uint8_t* out = indices_.get();
    for (int y = strip.top; y <= strip.bottom; ++y, out += strip.width())
        std::memcpy(out, canvas.surface.row(y) + strip.left, static_cast<std::size_t>(strip.width()));
}

void StripPainter::ConvertStrip(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) pixels_[i] = palette_[indices_[i] % kPaletteSize];
}

void StripPainter::SendStrip(const Rect& strip) {
    auto bytes = static_cast<std::uint32_t>(strip.width() * strip.height() * 4);
    xcb_put_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, gc_,
                  static_cast<std::uint16_t>(strip.width()), static_cast<std::uint16_t>(strip.height()),
                  static_cast<std::int16_t>(strip.left), static_cast<std::int16_t>(strip.top), 0, depth_,
                  bytes, reinterpret_cast<const std::uint8_t*>(pixels_.get()));
}

}  // namespace graph
