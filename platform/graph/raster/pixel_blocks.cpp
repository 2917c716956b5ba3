#include "pixel_blocks.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace graph {

void ScalePixels(const Surface& surface, const Rect& area, const PixelPalette& palette, int scale,
                 std::uint32_t* image, std::size_t stride) {
    assert(scale >= 1 && !area.empty());
    assert(area.left >= 0 && area.top >= 0 && area.right < surface.width() && area.bottom < surface.height());
    const auto block = static_cast<std::size_t>(scale);
    const std::size_t row_bytes = static_cast<std::size_t>(area.width()) * block * sizeof(std::uint32_t);
    for (int y = area.top; y <= area.bottom; ++y) {
        const std::uint8_t* indices = surface.row(y) + area.left;
        std::uint32_t* first = image + static_cast<std::size_t>(y) * block * stride +
                               static_cast<std::size_t>(area.left) * block;
        std::uint32_t* out = first;
        for (int x = 0; x < area.width(); ++x, out += block)
            std::fill_n(out, block, palette[indices[x] % kPaletteSize]);
        for (std::size_t copy = 1; copy < block; ++copy) std::memcpy(first + copy * stride, first, row_bytes);
    }
}

}  // namespace graph
