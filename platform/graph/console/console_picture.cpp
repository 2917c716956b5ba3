/*
 * Places the drawing surface on a screen of another size and writes its pixels there in the
 * screen's own format. FitOnScreen and PaletteIn depend on the mode and format alone, so a caller
 * can compute them once and pass them to each PaintOnScreen. That call picks a pixel type from the
 * bit depth, then either enlarges just the change or remakes the reduced picture. No state is kept
 * here, so fit, palette and image must describe the same screen.
 */
#include "console_picture.h"

#include <algorithm>
#include <cstring>

#include "scale_down.h"
#include "window.h"

namespace graph {

std::optional<ScreenFit> FitOnScreen(int width, int height) {
    if (width <= 0 || height <= 0 || width > kLargestModeSide || height > kLargestModeSide) return std::nullopt;
    ScreenFit fit;
    // On 1920x1080 the whole factors are 3 and 2, so up is 2: the picture is 1280x960 and covers
    // 320..1599 by 60..1019. A mode smaller than the picture divides to 0, which max lifts to 1.
    fit.up = std::max(1, std::min(width / kScreenWidth, height / kScreenHeight));
    fit.down = FittingFactor(kScreenWidth, kScreenHeight, {width, height});
    // Rounded up, so that a last, partial block still gets its pixel: 640 reduced by 3 is 214
    // wide, not 213.
    const int shown_width = fit.down > 1 ? (kScreenWidth + fit.down - 1) / fit.down : kScreenWidth * fit.up;
    const int shown_height = fit.down > 1 ? (kScreenHeight + fit.down - 1) / fit.down : kScreenHeight * fit.up;
    const int left = (width - shown_width) / 2;
    const int top = (height - shown_height) / 2;
    fit.area = {left, top, left + shown_width - 1, top + shown_height - 1};
    return fit;
}

namespace {

bool ChannelFits(const ChannelBits& channel, int bits_per_pixel) {
    return channel.length >= 1 && channel.length <= 8 && channel.offset >= 0 &&
           channel.offset + channel.length <= bits_per_pixel;
}

// Keeps the top bits: 200 in a 5-bit channel at offset 11 is 25 << 11. A length above 8 would make
// the shift negative, which ChannelFits rules out.
std::uint32_t Channel(std::uint8_t value, const ChannelBits& channel) {
    return std::uint32_t{value} >> (8 - channel.length) << channel.offset;
}

// Where the picture's top-left pixel is in the image, in Pixels.
template <typename Pixel>
Pixel* PictureOrigin(const ScreenImage& image, const ScreenFit& fit) {
    // The row is added in bytes, before the cast, because pitch counts bytes; left is added after
    // it, in whole pixels.
    return reinterpret_cast<Pixel*>(image.pixels + static_cast<std::size_t>(fit.area.top) * image.pitch) +
           fit.area.left;
}

template <typename Pixel>
Rect PaintBlocks(const Surface& surface, const Rect& changed, const Rect& drawn, const ScreenFit& fit,
                 const PixelPalette& palette, const ScreenImage& image) {
    const Rect area = Intersection(changed, surface.bounds());
    if (area.empty()) return {};
    ScalePixels(surface, area, drawn, palette, fit.up, PictureOrigin<Pixel>(image, fit),
                image.pitch / sizeof(Pixel));
    // Edges are inclusive, hence the + 1 and - 1: at up 2 and left 320, surface column 10 covers
    // screen columns 340 to 341.
    return {fit.area.left + area.left * fit.up, fit.area.top + area.top * fit.up,
            fit.area.left + (area.right + 1) * fit.up - 1, fit.area.top + (area.bottom + 1) * fit.up - 1};
}

template <typename Pixel>
Rect PaintScaledDown(const Surface& surface, const Rect& drawn, const ScreenFit& fit, const PixelPalette& palette,
                     const ScreenImage& image) {
    const Surface scaled = ScaleDown(DrawnRows(surface, drawn), fit.down);
    ScalePixels(scaled, scaled.bounds(), scaled.bounds(), palette, 1, PictureOrigin<Pixel>(image, fit),
                image.pitch / sizeof(Pixel));
    return fit.area;
}

template <typename Pixel>
Rect Paint(const Surface& surface, const Rect& changed, const Rect& drawn, const ScreenFit& fit,
           const PixelPalette& palette, const ScreenImage& image) {
    if (fit.down > 1) return PaintScaledDown<Pixel>(surface, drawn, fit, palette, image);
    return PaintBlocks<Pixel>(surface, changed, drawn, fit, palette, image);
}

}  // namespace

bool Paintable(const PixelFormat& format) {
    const int bits = format.bits_per_pixel;
    return (bits == 16 || bits == 24 || bits == 32) && ChannelFits(format.red, bits) &&
           ChannelFits(format.green, bits) && ChannelFits(format.blue, bits);
}

PixelPalette PaletteIn(const PixelFormat& format) {
    PixelPalette palette{};
    for (std::size_t i = 0; i < palette.size(); ++i) {
        const Rgb& colour = kDefaultPalette[i];
        palette[i] = Channel(colour.red, format.red) | Channel(colour.green, format.green) |
                     Channel(colour.blue, format.blue);
    }
    return palette;
}

Rect PaintOnScreen(const Surface& surface, const Rect& changed, const Rect& drawn, const ScreenFit& fit,
                   const PixelPalette& palette, const ScreenImage& image) {
    switch (image.bits_per_pixel) {
        case 16:
            return Paint<std::uint16_t>(surface, changed, drawn, fit, palette, image);
        case 24:
            return Paint<Pixel24>(surface, changed, drawn, fit, palette, image);
        default:
            return Paint<std::uint32_t>(surface, changed, drawn, fit, palette, image);
    }
}

void ClearScreen(const ScreenImage& image) {
    // Covers the visible pixels of a row, not any padding up to pitch. Zero bytes are black
    // wherever the channels lie.
    const std::size_t row_bytes = static_cast<std::size_t>(image.width) * (image.bits_per_pixel / 8);
    for (int y = 0; y < image.height; ++y)
        std::memset(image.pixels + static_cast<std::size_t>(y) * image.pitch, 0, row_bytes);
}

}  // namespace graph
