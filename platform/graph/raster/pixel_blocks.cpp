#include "pixel_blocks.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace graph {
namespace {

// Where the image pixels of one row of surface pixels go: the block of
// surface pixel (x, y) starts at At(x), and its other rows follow at
// multiples of the stride.
struct BlockRow {
    std::uint32_t* image;
    std::size_t stride;
    std::size_t block;
    int y;

    std::uint32_t* At(int x) const {
        return image + static_cast<std::size_t>(y) * block * stride + static_cast<std::size_t>(x) * block;
    }

    // The blocks of surface pixels left..right, all of one value.
    void Fill(int left, int right, std::uint32_t pixel) const {
        if (left > right) return;
        const std::size_t count = static_cast<std::size_t>(right - left + 1) * block;
        for (std::size_t copy = 0; copy < block; ++copy) std::fill_n(At(left) + copy * stride, count, pixel);
    }

    // The blocks of surface pixels left..right, each in its palette value.
    void Convert(const std::uint8_t* indices, int left, int right, const PixelPalette& palette) const {
        std::uint32_t* out = At(left);
        for (int x = left; x <= right; ++x, out += block)
            std::fill_n(out, block, palette[indices[x] % kPaletteSize]);
        const std::size_t bytes = static_cast<std::size_t>(right - left + 1) * block * sizeof(std::uint32_t);
        for (std::size_t copy = 1; copy < block; ++copy) std::memcpy(At(left) + copy * stride, At(left), bytes);
    }
};

}  // namespace

void ScalePixels(const Surface& surface, const Rect& area, const Rect& drawn, const PixelPalette& palette,
                 int scale, std::uint32_t* image, std::size_t stride) {
    assert(scale >= 1 && !area.empty());
    assert(area.left >= 0 && area.top >= 0 && area.right < surface.width() && area.bottom < surface.height());
    for (int y = area.top; y <= area.bottom; ++y) {
        const BlockRow row{image, stride, static_cast<std::size_t>(scale), y};
        const bool row_drawn = y >= drawn.top && y <= drawn.bottom;
        const int left = row_drawn ? std::max(area.left, drawn.left) : area.right + 1;
        const int right = row_drawn ? std::min(area.right, drawn.right) : area.right;
        if (left > right) {
            row.Fill(area.left, area.right, palette[0]);
            continue;
        }
        row.Fill(area.left, left - 1, palette[0]);
        row.Convert(surface.row(y), left, right, palette);
        row.Fill(right + 1, area.right, palette[0]);
    }
}

}  // namespace graph
