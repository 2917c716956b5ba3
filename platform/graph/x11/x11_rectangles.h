// Parts of the canvas as rectangles of one colour each, for the server to
// fill (PolyFillRectangle). A picture of flat areas, as drawings are, takes
// a few hundred of them at 8 bytes each where its image takes 4 bytes a
// pixel, and the server fills a scaled block as cheaply as a pixel.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "surface.h"
#include "xcb_library.h"

namespace graph {

class RectangleCover {
public:
    // Covers the area of the surface, every pixel by exactly one rectangle
    // of its colour, in window pixels: each surface pixel a scale x scale
    // block. False, the cover left unfinished, as soon as it would take
    // more than limit rectangles.
    bool Cover(const Surface& surface, const Rect& area, int scale, std::size_t limit);

    // The rectangles of one palette colour, from the last complete cover.
    const std::vector<xcb_rectangle_t>& Of(int colour) const { return by_colour_[colour]; }

private:
    // A rectangle still growing downwards: its columns and first row.
    struct Open {
        int left;
        int right;
        int top;
        std::uint8_t colour;
    };

    void CoverRow(const std::uint8_t* row, int y, const Rect& area);
    void Close(const Open& open, int bottom);

    std::array<std::vector<xcb_rectangle_t>, kPaletteSize> by_colour_;
    std::vector<Open> open_;       // from the row above, left to right
    std::vector<Open> continued_;  // the same for the row being covered
    std::size_t closed_ = 0;
    int scale_ = 1;
};

}  // namespace graph
