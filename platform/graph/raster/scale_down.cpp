/*
 * Reduces a picture by counting the palette entries in each block and keeping one; FittingFactor
 * and ScaleDown round sizes up alike, so the scaled surface has exactly the size that was tested
 * against the area.
 */
#include "scale_down.h"

#include <algorithm>
#include <array>

namespace graph {

int FittingFactor(int width, int height, const PixelArea& area) {
    if (area.width <= 0 || area.height <= 0) return 1;
    int factor = 1;
    // Rounded up because a cut block still takes a pixel: 640 wide for an area of 300 gives 320 at
    // factor 2, then 214 at 3.
    while ((width + factor - 1) / factor > area.width || (height + factor - 1) / factor > area.height) {
        if (factor >= std::max(width, height)) break;  // one pixel is as small as it gets
        ++factor;
    }
    return factor;
}

namespace {

// The colour a block of the surface is shown in.
std::uint8_t BlockColour(const DrawnRows& rows, int left, int top, int factor) {
    std::array<int, kPaletteSize> count{};
    const int right = std::min(left + factor, rows.width());
    const int bottom = std::min(top + factor, rows.height());
    for (int y = top; y < bottom; ++y) {
        const std::uint8_t* row = rows.row(y);
        for (int x = left; x < right; ++x) ++count[row[x] % kPaletteSize];
    }
    std::uint8_t chosen = 0;
    // Starting at 1 lets chosen == 0 mean none found yet; on equal counts the lower index stays.
    for (int colour = 1; colour < kPaletteSize; ++colour)
        if (count[colour] > 0 && (chosen == 0 || count[colour] < count[chosen]))
            chosen = static_cast<std::uint8_t>(colour);
    return chosen;
}

}  // namespace

Surface ScaleDown(const DrawnRows& rows, int factor) {
    Surface scaled((rows.width() + factor - 1) / factor, (rows.height() + factor - 1) / factor);
    for (int y = 0; y < scaled.height(); ++y)
        for (int x = 0; x < scaled.width(); ++x)
            scaled.set_pixel(x, y, BlockColour(rows, x * factor, y * factor, factor));
    return scaled;
}

}  // namespace graph
