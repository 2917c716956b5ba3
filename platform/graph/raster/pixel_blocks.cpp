#include "pixel_blocks.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace graph {
namespace {

// Where the image pixels of one row of surface pixels go: the block of
// surface pixel (x, y) starts at At(x), and its other rows follow at
// multiples of the stride.
template <typename Pixel>
struct BlockRow {
    Pixel* image;
    std::size_t stride;
    std::size_t block;
    int y;

    Pixel* At(int x) const {
        return image + static_cast<std::size_t>(y) * block * stride + static_cast<std::size_t>(x) * block;
    }

    // The blocks of surface pixels left..right, all of one value.
    void Fill(int left, int right, Pixel pixel) const {
        if (left > right) return;
        const std::size_t count = static_cast<std::size_t>(right - left + 1) * block;
        for (std::size_t copy = 0; copy < block; ++copy) std::fill_n(At(left) + copy * stride, count, pixel);
    }

    // The blocks of surface pixels left..right, each in its palette value.
    void Convert(const std::uint8_t* indices, int left, int right, const PixelPalette& palette) const {
        Pixel* out = At(left);
        for (int x = left; x <= right; ++x, out += block)
            std::fill_n(out, block, static_cast<Pixel>(palette[indices[x] % kPaletteSize]));
        const std::size_t bytes = static_cast<std::size_t>(right - left + 1) * block * sizeof(Pixel);
        for (std::size_t copy = 1; copy < block; ++copy) std::memcpy(At(left) + copy * stride, At(left), bytes);
    }
};

}  // namespace

template <typename Pixel>
void ScalePixels(const Surface& surface, const Rect& area, const Rect& drawn, const PixelPalette& palette,
                 int scale, Pixel* image, std::size_t stride) {
    assert(scale >= 1 && !area.empty());
    assert(area.left >= 0 && area.top >= 0 && area.right < surface.width() && area.bottom < surface.height());
    for (int y = area.top; y <= area.bottom; ++y) {
        const BlockRow<Pixel> row{image, stride, static_cast<std::size_t>(scale), y};
        const auto black = static_cast<Pixel>(palette[0]);
        const bool row_drawn = y >= drawn.top && y <= drawn.bottom;
        const int left = row_drawn ? std::max(area.left, drawn.left) : area.right + 1;
        const int right = row_drawn ? std::min(area.right, drawn.right) : area.right;
        if (left > right) {
            row.Fill(area.left, area.right, black);
            continue;
        }
        row.Fill(area.left, left - 1, black);
        row.Convert(surface.row(y), left, right, palette);
        row.Fill(right + 1, area.right, black);
    }
}

template void ScalePixels(const Surface&, const Rect&, const Rect&, const PixelPalette&, int, std::uint32_t*,
                          std::size_t);
template void ScalePixels(const Surface&, const Rect&, const Rect&, const PixelPalette&, int, Pixel24*,
                          std::size_t);
template void ScalePixels(const Surface&, const Rect&, const Rect&, const PixelPalette&, int, std::uint16_t*,
                          std::size_t);

}  // namespace graph
