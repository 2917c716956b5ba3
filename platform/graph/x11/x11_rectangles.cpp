#include "x11_rectangles.h"

#include <utility>

#include "byte_scan.h"

namespace graph {

bool RectangleCover::Cover(const Surface& surface, const Rect& area, int scale, std::size_t limit) {
    for (auto& rectangles : by_colour_) rectangles.clear();
    open_.clear();
    closed_ = 0;
    scale_ = scale;
    for (int y = area.top; y <= area.bottom; ++y) {
        CoverRow(surface.row(y), y, area);
        if (closed_ + open_.size() > limit) return false;
    }
    for (const Open& open : open_) Close(open, area.bottom);
    return true;
}

// The row's runs of one colour, left to right. A run with exactly the
// columns and colour of a rectangle open from the row above extends it;
// open rectangles that no run extends end at the row above. Both lists
// are ordered by their left column, so one pass over each finds them.
void RectangleCover::CoverRow(const std::uint8_t* row, int y, const Rect& area) {
    continued_.clear();
    std::size_t above = 0;
    for (int left = area.left; left <= area.right;) {
        const std::uint8_t colour = row[left];
        const int right = SkipByte(row, left, area.right + 1, colour) - 1;
        while (above < open_.size() && open_[above].left < left) Close(open_[above++], y - 1);
        const bool extends = above < open_.size() && open_[above].left == left && open_[above].right == right &&
                             open_[above].colour == colour;
        continued_.push_back(extends ? open_[above++] : Open{left, right, y, colour});
        left = right + 1;
    }
    while (above < open_.size()) Close(open_[above++], y - 1);
    std::swap(open_, continued_);
}

void RectangleCover::Close(const Open& open, int bottom) {
    by_colour_[open.colour % kPaletteSize].push_back(
        {static_cast<std::int16_t>(open.left * scale_), static_cast<std::int16_t>(open.top * scale_),
         static_cast<std::uint16_t>((open.right - open.left + 1) * scale_),
         static_cast<std::uint16_t>((bottom - open.top + 1) * scale_)});
    ++closed_;
}

}  // namespace graph
