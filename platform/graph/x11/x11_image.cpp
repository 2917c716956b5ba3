/*
 * Turns areas of the palette-indexed canvas into pixels in the server's image format and sends
 * them to an X11 window as PutImage requests. The scale must first go through ScaleThatFits, since
 * a StripPainter is built on the promise that one scaled surface row fits a request. Paint then
 * cuts an area into strips, and for each one fills the shared buffer through ImageEncoder and
 * sends it. The canvas lock is held for the conversion but not for the sending.
 */
#include "x11_image.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <mutex>

namespace graph {
namespace {

// PutImage's own fields, plus the longer length field of BIG-REQUESTS.
constexpr std::uint32_t kPutImageHeaderBytes = 28;

// Image bytes the server takes in one PutImage.
std::size_t RequestCapacity(std::uint32_t max_request_bytes) { return max_request_bytes - kPutImageHeaderBytes; }

// The bytes of all the image rows one surface row becomes, the least a strip can hold. It grows
// with the square of the scale: 640 pixels at 32 bits take 2560 bytes at scale 1 and 10240 at
// scale 2.
std::size_t ScaledRowBytes(int width, int scale, const ImageFormat& format) {
    return ImageRowBytes(width * scale, format) * static_cast<std::size_t>(scale);
}

std::size_t StripCapacity(std::uint32_t max_request_bytes, int scale, const ImageFormat& format) {
    std::size_t aimed = std::min<std::size_t>(kStripBytes, RequestCapacity(max_request_bytes));
    // Room for at least one full-width surface row, or Paint would compute zero rows per strip and
    // never advance.
    return std::max(aimed, ScaledRowBytes(kScreenWidth, scale, format));
}

std::uint32_t InImageOrder(std::uint32_t pixel, const ImageFormat& format) {
    if (!format.swap_bytes) return pixel;
    // Swapped within 16 bits, so that the result stays in the low half that EncodeRow keeps:
    // 0xF800 becomes 0x00F8.
    if (format.bits_per_pixel == 16) return __builtin_bswap16(static_cast<std::uint16_t>(pixel));
    if (format.bits_per_pixel == 32) return __builtin_bswap32(pixel);
    return pixel;
}

}  // namespace

std::size_t ImageRowBytes(int width, const ImageFormat& format) {
    std::size_t pad = format.scanline_pad;
    std::size_t bits = static_cast<std::size_t>(width) * format.bits_per_pixel;
    // Rounds up to whole pad units, counted in bits: 5 pixels of 8 bits with a pad of 32 are 40
    // bits, rounded to 64, so 8 bytes.
    return (bits + pad - 1) / pad * pad / 8;
}

int ScaleThatFits(int wanted, const ImageFormat& format, std::uint32_t max_request_bytes) {
    int scale = std::max(wanted, 1);
    // Scale 1 is returned without a check. With a limit of 262140 bytes and 32-bit pixels, a
    // wanted 12 comes down to 10, whose 256000 bytes fit where the 309760 of 11 do not.
    while (scale > 1 && ScaledRowBytes(kScreenWidth, scale, format) > RequestCapacity(max_request_bytes))
        --scale;
    return scale;
}

ImageEncoder::ImageEncoder(const PalettePixels& pixels, const ImageFormat& format) : format_(format) {
    assert(format.bits_per_pixel == 8 || format.bits_per_pixel == 16 || format.bits_per_pixel == 32);
    // Byte order is settled here once per colour, leaving EncodeRow a plain table lookup.
    for (int i = 0; i < kPaletteSize; ++i) image_pixels_[i] = InImageOrder(pixels[i], format);
}

std::size_t ImageEncoder::RowBytes(int width) const { return ImageRowBytes(width, format_); }

template <typename Pixel>
void ImageEncoder::EncodeRow(const std::uint8_t* indices, int width, std::uint8_t* out) const {
    for (int x = 0; x < width; ++x) {
        // The remainder keeps any index byte inside the table.
        auto pixel = static_cast<Pixel>(image_pixels_[indices[x] % kPaletteSize]);
        // Copied bytewise because out need not be aligned for Pixel.
        std::memcpy(out + static_cast<std::size_t>(x) * sizeof pixel, &pixel, sizeof pixel);
    }
}

void ImageEncoder::Encode(const std::uint8_t* indices, int width, int height, std::uint8_t* out) const {
    std::size_t row_bytes = RowBytes(width);
    std::size_t used = static_cast<std::size_t>(width) * BytesPerPixel();
    for (int y = 0; y < height; ++y, indices += width, out += row_bytes) {
        switch (format_.bits_per_pixel) {
        case 8: EncodeRow<std::uint8_t>(indices, width, out); break;
        case 16: EncodeRow<std::uint16_t>(indices, width, out); break;
        default: EncodeRow<std::uint32_t>(indices, width, out); break;
        }
        // The buffer is allocated uninitialised, so the padding is cleared rather than sent with
        // leftover contents.
        std::memset(out + used, 0, row_bytes - used);
    }
}

StripPainter::StripPainter(xcb_connection_t* connection, xcb_window_t window, xcb_gcontext_t gc,
                           const WindowVisual& visual, const PalettePixels& pixels,
                           std::uint32_t max_request_bytes, int scale)
    : connection_(connection), window_(window), gc_(gc), depth_(visual.depth),
      encoder_(pixels, visual.image), capacity_(StripCapacity(max_request_bytes, scale, visual.image)), scale_(scale),
      pixels_(new std::uint8_t[capacity_]),
      widened_row_(scale > 1 ? new std::uint8_t[static_cast<std::size_t>(kScreenWidth * scale)] : nullptr) {
    // ScaleThatFits keeps a scaled row within the server's limit.
    assert(capacity_ <= RequestCapacity(max_request_bytes));
}

void StripPainter::Paint(Canvas& canvas, const Rect& area, const std::atomic<bool>& stop) {
    if (area.empty()) return;
    // Narrow areas get more rows per strip. The area must be no wider than the canvas, which is
    // what the capacity guarantees a row for.
    int rows = static_cast<int>(capacity_ / ScaledRowBytes(area.width(), scale_, encoder_.format()));
    // Rect edges are inclusive, hence the <= here and the - 1 below. A stop takes effect between
    // strips.
    for (int top = area.top; top <= area.bottom && !stop; top += rows) {
        Rect strip{area.left, top, area.right, std::min(area.bottom, top + rows - 1)};
        ConvertStrip(canvas, strip);
        SendStrip(strip);
    }
}

// Straight from the surface, under the canvas lock: a copy of the strip's
// indices to convert outside it would be one more buffer's pages touched,
// for a lock held a little shorter. Each surface row becomes scale image
// rows: converted once at the window's width, then copied.
void StripPainter::ConvertStrip(Canvas& canvas, const Rect& strip) {
    std::lock_guard<std::mutex> hold(canvas.lock);
    int width = strip.width() * scale_;
    std::size_t row_bytes = encoder_.RowBytes(width);
    std::uint8_t* out = pixels_.get();
    for (int y = strip.top; y <= strip.bottom; ++y) {
        const std::uint8_t* indices = canvas.surface.row(y) + strip.left;
        encoder_.Encode(scale_ == 1 ? indices : Widened(indices, strip.width()), width, 1, out);
        // out moves along with the copies and ends on the last one, so the step after the loop
        // reaches the next surface row's place.
        for (int copy = 1; copy < scale_; ++copy, out += row_bytes) std::memcpy(out + row_bytes, out, row_bytes);
        out += row_bytes;
    }
}

// The row of indices with each repeated scale times.
const std::uint8_t* StripPainter::Widened(const std::uint8_t* indices, int width) {
    // Indices 3, 7 at scale 2 become 3, 3, 7, 7. The buffer exists only for scales above 1 and is
    // overwritten by the next call.
    std::uint8_t* out = widened_row_.get();
    for (int x = 0; x < width; ++x, out += scale_) std::memset(out, indices[x], static_cast<std::size_t>(scale_));
    return widened_row_.get();
}

void StripPainter::SendStrip(const Rect& strip) {
    int width = strip.width() * scale_;
    int height = strip.height() * scale_;
    // The length includes row padding, as the server expects from the width and depth it is given.
    auto bytes = static_cast<std::uint32_t>(encoder_.RowBytes(width) * static_cast<std::size_t>(height));
    xcb_put_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, gc_, static_cast<std::uint16_t>(width),
                  static_cast<std::uint16_t>(height), static_cast<std::int16_t>(strip.left * scale_),
                  static_cast<std::int16_t>(strip.top * scale_), 0, depth_, bytes, pixels_.get());
}

}  // namespace graph
