// Flood fill by spans. The area is found as maximal runs of non-border
// pixels, each taken whole: marked in a visited bit mask, painted, and its
// neighbour rows queued as spans to scan. Which pixels belong to the area is
// decided by the border colour and the mask alone, never by the colours
// painted, so any pattern and any fill colour (the border colour too) end
// in the same area.
//
// Because a run is always taken whole, a run is either all visited or not
// at all; scanning a span therefore skips visited pixels by the word in the
// mask and border pixels by the word in the row, and finds run ends with a
// byte search for the border colour.
//
// The queued spans live in two plain lists, no recursion: the spans of one
// pass are scanned in order while the next pass's are collected. Where an
// area splits into many narrow columns this walks all of them up a row at
// a time, through memory in order; a last-in-first-out stack would climb
// one column to the top before the next, touching a new row (and page) of
// the surface for every few pixels, and measured over three times slower.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <vector>

#include "byte_scan.h"
#include "fill_patterns.h"
#include "raster.h"
#include "spans.h"

namespace graph {
namespace {

// One bit per pixel, rows padded to whole 64-bit words.
class VisitedMask {
public:
    VisitedMask(int width, int height)
        : words_per_row_((static_cast<std::size_t>(width) + 63) / 64),
          words_(words_per_row_ * static_cast<std::size_t>(height), 0) {}

    // The first x in [from, to) not yet visited in row y, or to.
    int NextUnvisited(int y, int from, int to) const {
        if (from >= to) return to;
        const std::uint64_t* row = Row(y);
        auto index = static_cast<std::size_t>(from >> 6);
        std::uint64_t unvisited = ~row[index] & (~std::uint64_t{0} << (from & 63));
        while (unvisited == 0) {
            if (static_cast<int>(++index * 64) >= to) return to;
            unvisited = ~row[index];
        }
        return std::min(to, static_cast<int>(index * 64) + std::countr_zero(unvisited));
    }

    void Mark(int y, int left, int right) {
        std::uint64_t* row = Row(y);
        const auto first = static_cast<std::size_t>(left >> 6);
        const auto last = static_cast<std::size_t>(right >> 6);
        const std::uint64_t head = ~std::uint64_t{0} << (left & 63);
        const std::uint64_t tail = ~std::uint64_t{0} >> (63 - (right & 63));
        if (first == last) {
            row[first] |= head & tail;
            return;
        }
        row[first] |= head;
        std::fill(row + first + 1, row + last, ~std::uint64_t{0});
        row[last] |= tail;
    }

private:
    std::uint64_t* Row(int y) { return words_.data() + static_cast<std::size_t>(y) * words_per_row_; }
    const std::uint64_t* Row(int y) const {
        return words_.data() + static_cast<std::size_t>(y) * words_per_row_;
    }

    std::size_t words_per_row_;
    std::vector<std::uint64_t> words_;
};

// Row y, pixels left..right, to be scanned for area runs; it was reached
// from row y - direction.
struct Span {
    int y;
    int left;
    int right;
    int direction;
};

class SpanFiller {
public:
    SpanFiller(Surface& surface, const DrawState& state, std::uint8_t border)
        : surface_(surface), border_(border), visited_(surface.width(), surface.height()) {
        for (int phase = 0; phase < 8; ++phase) paint_[static_cast<std::size_t>(phase)] = FillRow(state, phase);
    }

    Rect Fill(int x, int y) {
        const std::uint8_t* row = surface_.row(y);
        const int left = FindByteBackward(row, 0, x, border_) + 1;
        const int right = FindByte(row, x, surface_.width(), border_) - 1;
        painted_ = {left, y, right, y};
        TakeRun(y, left, right);
        Push({y - 1, left, right, -1});
        Push({y + 1, left, right, +1});
        while (!found_.empty()) {
            std::swap(scanning_, found_);
            found_.clear();
            for (const Span& span : scanning_) Scan(span);
        }
        return painted_;
    }

private:
    // Takes every untaken run that touches the span, and queues the rows
    // on both sides of each: onward, and back where the run reaches past
    // the span.
    void Scan(const Span& span) {
        const std::uint8_t* row = surface_.row(span.y);
        const int end = span.right + 1;
        int x = visited_.NextUnvisited(span.y, span.left, end);
        while (x < end) {
            if (row[x] == border_) {
                x = visited_.NextUnvisited(span.y, SkipByte(row, x, end, border_), end);
                continue;
            }
            // Left of the span's first pixel the run may go on; further in,
            // the pixel before x is a border pixel, or the scan would have
            // stopped there.
            const int left = x == span.left ? RunStart(row, x) : x;
            const int right = FindByte(row, x + 1, surface_.width(), border_) - 1;
            TakeRun(span.y, left, right);
            Push({span.y + span.direction, left, right, span.direction});
            if (left < span.left) Push({span.y - span.direction, left, span.left - 1, -span.direction});
            if (right > span.right) Push({span.y - span.direction, span.right + 1, right, -span.direction});
            if (right + 2 >= end) return;
            x = visited_.NextUnvisited(span.y, right + 2, end);
        }
    }

    // The first pixel of the run through x; usually x itself.
    int RunStart(const std::uint8_t* row, int x) const {
        if (x == 0 || row[x - 1] == border_) return x;
        return FindByteBackward(row, 0, x - 1, border_) + 1;
    }

    void TakeRun(int y, int left, int right) {
        visited_.Mark(y, left, right);
        PaintSpan(surface_.row(y), left, right, paint_[static_cast<std::size_t>(y & 7)]);
        painted_.left = std::min(painted_.left, left);
        painted_.right = std::max(painted_.right, right);
        painted_.top = std::min(painted_.top, y);
        painted_.bottom = std::max(painted_.bottom, y);
    }

    void Push(const Span& span) {
        if (span.y >= 0 && span.y < surface_.height()) found_.push_back(span);
    }

    Surface& surface_;
    std::uint8_t border_;
    std::array<PaintRow, 8> paint_;  // by y % 8
    VisitedMask visited_;
    // The spans of this pass, and those found for the next.
    std::vector<Span> scanning_;
    std::vector<Span> found_;
    Rect painted_;
};

}  // namespace

Rect FloodFill(Surface& surface, const DrawState& state, int x, int y, std::uint8_t border) {
    if (!surface.contains(x, y) || surface.pixel(x, y) == border) return {};
    return SpanFiller(surface, state, border).Fill(x, y);
}

}  // namespace graph
