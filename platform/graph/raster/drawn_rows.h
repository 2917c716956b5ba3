#pragma once

#include <cstdint>
#include <vector>

#include "surface.h"

namespace graph {

// The rows of a surface as a picture is made from them: outside `drawn`
// every pixel is black (entry 0), as nothing was drawn there, and those
// rows are not read. The surface's memory there may never have been
// touched, and reading it would cost a page fault a page.
class DrawnRows {
public:
    DrawnRows(const Surface& surface, const Rect& drawn)
        : surface_(surface), drawn_(drawn), black_(static_cast<std::size_t>(surface.width())) {}

    int width() const { return surface_.width(); }
    int height() const { return surface_.height(); }
    const std::uint8_t* row(int y) const { return drawn(y) ? surface_.row(y) : black_.data(); }

private:
    bool drawn(int y) const { return y >= drawn_.top && y <= drawn_.bottom; }

    const Surface& surface_;
    Rect drawn_;
    std::vector<std::uint8_t> black_;
};

}  // namespace graph
