// Flood fill by spans. The area is found as maximal runs of non-border
// pixels, each taken whole: marked in a visited bit mask, painted, and its
// neighbour rows queued as spans to scan. Which pixels belong to the area is
// decided by the border colour and the mask alone, never by the colours
// painted, so any pattern and any fill colour (the border colour too) end
// in the same area.
//
// A span asks for one row to be scanned over a range of columns for runs
// that touch visited pixels of the row it came from. Under a single run
// (a solid span: every pixel of it in that row visited), as in an open
// area, the scan goes from run to run with byte searches, a memchr and a
// memset each. Under several runs, as where an area is cut into narrow
// columns, it works 64 pixels at a time: the candidates are the unvisited
// pixels next to visited ones, a word of bits from the two mask rows; where
// there are any, the pixels become a word of border bits, and every run
// holding a candidate is taken with a few word operations and painted
// through a byte mask, however many runs the word holds. A run going on
// past its word is followed with a byte search. Because a run is always
// taken whole, a run is either all visited or not at all.
//
// The runs one scan takes are queued onward as few spans (runs less than a
// word apart share one), and the parts of them next to unvisited pixels of
// the row the span came from are queued back to that row. An area cut into
// thousands of narrow columns thus costs a span per row, not one per
// column per row.
//
// The queued spans live in two plain lists, no recursion: the spans of one
// pass are scanned in order while the next pass's are collected. Where an
// area splits into many narrow columns this walks all of them up a row at
// a time, through memory in order; a last-in-first-out stack would climb
// one column to the top before the next, touching a new row (and page) of
// the surface for every few pixels.
#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstdint>
#include <memory>
#include <vector>

#include "byte_scan.h"
#include "fill_patterns.h"
#include "raster.h"
#include "spans.h"

namespace graph {
namespace {

constexpr int kWordBits = 64;
constexpr std::uint64_t kAllBits = ~std::uint64_t{0};

// The bits of word `word` that stand for pixels left..right.
std::uint64_t WordRange(int word, int left, int right) {
    std::uint64_t bits = kAllBits;
    if (left > word * kWordBits) bits &= kAllBits << (left & 63);
    if (right < word * kWordBits + 63) bits &= kAllBits >> (63 - (right & 63));
    return bits;
}

// The runs of set bits in `open` that hold a bit of `seeds`, whole.
std::uint64_t RunsHolding(std::uint64_t open, std::uint64_t seeds) {
    // Adding a seed carries through the rest of its run and stops just past
    // it, so the bits the sum changes are each run from its first seed up.
    std::uint64_t runs = open & (((open + seeds) ^ open) | seeds);
    const std::uint64_t starts = runs & ~(runs << 1);
    if ((starts & (open << 1)) == 0) return runs;  // every run taken from its start
    // Down from the first seed to the run's start, in doubling steps.
    std::uint64_t through = open;
    for (int step = 1; step < kWordBits; step *= 2) {
        runs |= (runs >> step) & through;
        through &= through >> step;
    }
    return runs;
}

// `bits` without its lowest block of set bits: adding the lowest set bit
// carries through the block and clears it.
std::uint64_t WithoutLowestRun(std::uint64_t bits) { return bits & (bits + (bits & (~bits + 1))); }

// One bit per pixel, rows padded to whole 64-bit words. The rows a fill
// reaches form one band around the seed's row, since the area is connected;
// the band is cleared as it grows, so a small fill on a large surface pays
// for the rows it touches, not for the whole mask.
class VisitedMask {
public:
    VisitedMask(int width, int height, int seed_y)
        : words_per_row_((static_cast<std::size_t>(width) + 63) / 64),
          words_(std::make_unique_for_overwrite<std::uint64_t[]>(words_per_row_ * static_cast<std::size_t>(height))),
          height_(height),
          rows_per_clear_(static_cast<int>(std::max<std::size_t>(1, kClearBytes / 8 / words_per_row_))),
          top_(seed_y + 1),
          bottom_(seed_y) {}

    // Row y, cleared first if the band does not reach it yet.
    std::uint64_t* Row(int y) {
        if (y < top_) {
            const int top = std::max(0, std::min(y, top_ - rows_per_clear_));
            Clear(top, top_ - 1);
            top_ = top;
        } else if (y > bottom_) {
            const int bottom = std::min(height_ - 1, std::max(y, bottom_ + rows_per_clear_));
            Clear(bottom_ + 1, bottom);
            bottom_ = bottom;
        }
        return Start(y);
    }

    // Row y, which the band holds already.
    const std::uint64_t* ClearedRow(int y) {
        assert(y >= top_ && y <= bottom_);
        return Start(y);
    }

    // The first x in [from, to) not yet visited in the row, or to.
    static int NextUnvisited(const std::uint64_t* row, int from, int to) {
        if (from >= to) return to;
        auto index = static_cast<std::size_t>(from >> 6);
        std::uint64_t unvisited = ~row[index] & (kAllBits << (from & 63));
        while (unvisited == 0) {
            if (static_cast<int>(++index * 64) >= to) return to;
            unvisited = ~row[index];
        }
        return std::min(to, static_cast<int>(index * 64) + std::countr_zero(unvisited));
    }

    // Marks pixels left..right of a row.
    static void Mark(std::uint64_t* row, int left, int right) {
        const auto first = static_cast<std::size_t>(left >> 6);
        const auto last = static_cast<std::size_t>(right >> 6);
        const std::uint64_t head = kAllBits << (left & 63);
        const std::uint64_t tail = kAllBits >> (63 - (right & 63));
        if (first == last) {
            row[first] |= head & tail;
            return;
        }
        row[first] |= head;
        std::fill(row + first + 1, row + last, kAllBits);
        row[last] |= tail;
    }

private:
    // The band grows by a few kilobytes at a time: one memset that size
    // costs little more than a row's.
    static constexpr std::size_t kClearBytes = 4096;

    std::uint64_t* Start(int y) { return words_.get() + static_cast<std::size_t>(y) * words_per_row_; }
    void Clear(int top, int bottom) { std::fill(Start(top), Start(bottom + 1), 0); }

    std::size_t words_per_row_;
    std::unique_ptr<std::uint64_t[]> words_;
    int height_;
    int rows_per_clear_;
    int top_;  // the band of cleared rows
    int bottom_;
};

// Row y, pixels left..right, to be scanned for runs under visited pixels of
// row y - direction, which queued it.
struct Span {
    int y;
    int left;
    int right;
    std::int8_t direction;
    bool solid;  // every pixel of left..right in row y - direction is visited
};

// Gathers the ranges of visited pixels found along a row, left to right,
// into spans for the next row over: ranges less than a word apart share a
// span, since a scan passes over a word with nothing in it in a few
// instructions but pays for each span.
class SpanGatherer {
public:
    // Spans for row y go to `spans`; none go anywhere when it is null.
    SpanGatherer(std::vector<Span>* spans, int y, int direction)
        : spans_(spans), span_{y, 0, -1, static_cast<std::int8_t>(direction), false} {}

    // Pixels left..right, all visited (solid) or some of them.
    void Add(int left, int right, bool solid) {
        if (span_.left <= span_.right && left - span_.right <= kWordBits) {
            span_.solid = span_.solid && solid && left == span_.right + 1;
            span_.right = std::max(span_.right, right);
            return;
        }
        Flush();
        span_.left = left;
        span_.right = right;
        span_.solid = solid;
    }

    // Queues the span gathered so far.
    void Flush() {
        if (span_.left <= span_.right && spans_ != nullptr) spans_->push_back(span_);
        span_.right = span_.left - 1;
    }

private:
    std::vector<Span>* spans_;
    Span span_;
};

class SpanFiller {
public:
    SpanFiller(Surface& surface, const DrawState& state, int seed_y, std::uint8_t border)
        : surface_(surface), border_(border), visited_(surface.width(), surface.height(), seed_y) {
        for (int phase = 0; phase < 8; ++phase) paint_[static_cast<std::size_t>(phase)] = FillRow(state, phase);
    }

    Rect Fill(int x, int y) {
        const std::uint8_t* row = surface_.row(y);
        const int left = FindByteBackward(row, 0, x, border_) + 1;
        const int right = FindByte(row, x, surface_.width(), border_) - 1;
        painted_ = {left, y, right, y};
        VisitedMask::Mark(visited_.Row(y), left, right);
        PaintSpan(surface_.row(y), left, right, PaintFor(y));
        for (int direction : {-1, +1}) {
            SpanGatherer next = Gatherer(y + direction, direction);
            next.Add(left, right, true);
            next.Flush();
        }
        // NOTE: the two lists trade places by pointer. Swapped as vectors,
        // GCC loaded both of a list's pointers in one 16-byte load just
        // after push_back had stored one of them: a store-forwarding stall
        // every pass, a tenth of a small fill's time.
        for (std::vector<Span>* scanning = found_; !scanning->empty(); scanning = found_) {
            found_ = scanning == &passes_[0] ? &passes_[1] : &passes_[0];
            for (const Span& span : *scanning) Scan(span);
            scanning->clear();
        }
        return painted_;
    }

private:
    void Scan(const Span& span) {
        if (span.solid)
            ScanUnderRun(span);
        else
            ScanByWords(span);
    }

    // A span under one run, as in an open area: one run after another,
    // each found with byte searches.
    void ScanUnderRun(const Span& span) {
        std::uint8_t* row = surface_.row(span.y);
        std::uint64_t* visited = visited_.Row(span.y);
        SpanGatherer onward = Gatherer(span.y + span.direction, span.direction);
        const int end = span.right + 1;
        int x = VisitedMask::NextUnvisited(visited, span.left, end);
        while (x < end) {
            if (row[x] == border_) {
                x = VisitedMask::NextUnvisited(visited, SkipByte(row, x, end, border_), end);
                continue;
            }
            // Left of the span's first pixel the run may go on; further in,
            // the pixel before x is a border pixel, or the scan would have
            // stopped there.
            const int left = x == span.left ? RunStart(row, x) : x;
            const int right = FindByte(row, x + 1, surface_.width(), border_) - 1;
            VisitedMask::Mark(visited, left, right);
            PaintSpan(row, left, right, PaintFor(span.y));
            Painted(span.y, left, right);
            onward.Add(left, right, true);
            // Where the run reaches past the span, back to the row it came
            // from.
            if (left < span.left) Queue({span.y - span.direction, left, span.left - 1, Back(span), true});
            if (right > span.right) Queue({span.y - span.direction, span.right + 1, right, Back(span), true});
            if (right + 2 >= end) break;
            x = VisitedMask::NextUnvisited(visited, right + 2, end);
        }
        onward.Flush();
    }

    // Where a word-by-word scan stands: the span, the pixel and mask rows,
    // and the spans it queues.
    struct Scanning {
        const Span& span;
        std::uint8_t* row;
        std::uint64_t* visited;
        const std::uint64_t* source;  // the mask row of the row the span came from
        SpanGatherer onward;
        SpanGatherer back;
    };

    // A span under several runs: a word of pixels at a time, each word's
    // border bits found at once and every seeded run of it taken at once.
    void ScanByWords(const Span& span) {
        const int from = span.y - span.direction;
        Scanning scan{span,
                      surface_.row(span.y),
                      visited_.Row(span.y),
                      visited_.ClearedRow(from),
                      Gatherer(span.y + span.direction, span.direction),
                      Gatherer(from, Back(span))};
        for (int word = span.left >> 6; word <= span.right >> 6; ++word) {
            const std::uint64_t candidates =
                scan.source[word] & ~scan.visited[word] & WordRange(word, span.left, span.right);
            if (candidates == 0) continue;
            const int first = word * kWordBits;
            const std::uint64_t open = ~MatchBits(scan.row, first, surface_.width(), border_);
            const std::uint64_t seeds = candidates & open;
            if (seeds == 0) continue;
            const int high = TakeRuns(scan, first, RunsHolding(open, seeds));
            // After a run followed past this word, on at the word it ends
            // in, which may hold more runs.
            word = std::max(word, (high >> 6) - 1);
        }
        scan.onward.Flush();
        scan.back.Flush();
    }

    // Takes the runs of `runs`, bits of the word of pixels from `first`,
    // following the lowest one left and the highest one right past the word
    // where they go on. Returns the last pixel taken.
    int TakeRuns(Scanning& scan, int first, std::uint64_t runs) {
        const int word = first >> 6;
        int low = first + std::countr_zero(runs);
        int high = first + 63 - std::countl_zero(runs);
        if (low == first) low = RunStart(scan.row, first);
        if (high == first + 63 && first + kWordBits < surface_.width() && scan.row[first + kWordBits] != border_)
            high = FindByte(scan.row, first + kWordBits, surface_.width(), border_) - 1;

        scan.visited[word] |= runs;
        PaintRuns(scan, first, runs, low, high);
        Painted(scan.span.y, low, high);
        scan.onward.Add(low, high, WithoutLowestRun(runs) == 0);
        if (low < first) {
            VisitedMask::Mark(scan.visited, low, first - 1);
            QueueUncovered(scan, low, first - 1);
        }
        if (const std::uint64_t uncovered = runs & ~scan.source[word]; uncovered != 0)
            scan.back.Add(first + std::countr_zero(uncovered), first + 63 - std::countl_zero(uncovered), false);
        if (high >= first + kWordBits) {
            VisitedMask::Mark(scan.visited, first + kWordBits, high);
            QueueUncovered(scan, first + kWordBits, high);
        }
        return high;
    }

    // Paints the runs of the word; the lowest from `low`, the highest to
    // `high`, which may lie beyond the word.
    void PaintRuns(const Scanning& scan, int first, std::uint64_t runs, int low, int high) {
        const PaintRow& paint = PaintFor(scan.span.y);
        if (low < first) PaintSpan(scan.row, low, first - 1, paint);
        if (high >= first + kWordBits) PaintSpan(scan.row, first + kWordBits, high, paint);
        if (first + kWordBits <= surface_.width()) {
            PaintMasked(scan.row + first, runs, paint);
            return;
        }
        // The row's last word, cut short: run by run, so as not to touch
        // pixels past its end.
        while (runs != 0) {
            const int start = std::countr_zero(runs);
            const int length = std::countr_one(runs >> start);
            PaintSpan(scan.row, first + start, first + start + length - 1, paint);
            runs = WithoutLowestRun(runs);
        }
    }

    // Queues back to the row the span came from the parts of left..right,
    // just taken, that lie next to pixels of that row not yet visited: those
    // may be area pixels that nothing else leads to.
    void QueueUncovered(Scanning& scan, int left, int right) {
        const int last = right >> 6;
        for (int word = left >> 6; word <= last; ++word) {
            // Under a long run the row it came from is mostly all visited.
            while (word + 4 < last && (scan.source[word] & scan.source[word + 1] & scan.source[word + 2] &
                                       scan.source[word + 3]) == kAllBits)
                word += 4;
            const std::uint64_t uncovered = ~scan.source[word] & WordRange(word, left, right);
            if (uncovered == 0) continue;
            const int first = word * kWordBits;
            scan.back.Add(first + std::countr_zero(uncovered), first + 63 - std::countl_zero(uncovered), false);
        }
    }

    // The first pixel of the run through x; usually x itself.
    int RunStart(const std::uint8_t* row, int x) const {
        if (x == 0 || row[x - 1] == border_) return x;
        return FindByteBackward(row, 0, x - 1, border_) + 1;
    }

    // Widens the painted rectangle to pixels left..right of row y. Branches
    // rather than min and max: it rarely grows, and the compiler packs four
    // min and max into vector registers at a higher cost per run.
    void Painted(int y, int left, int right) {
        if (left < painted_.left) painted_.left = left;
        if (right > painted_.right) painted_.right = right;
        if (y < painted_.top) painted_.top = y;
        if (y > painted_.bottom) painted_.bottom = y;
    }

    void Queue(const Span& span) {
        if (span.y >= 0 && span.y < surface_.height()) found_->push_back(span);
    }

    static std::int8_t Back(const Span& span) { return static_cast<std::int8_t>(-span.direction); }

    // Gathers spans for row y, unless it is off the surface.
    SpanGatherer Gatherer(int y, int direction) {
        return {y >= 0 && y < surface_.height() ? found_ : nullptr, y, direction};
    }

    const PaintRow& PaintFor(int y) const { return paint_[static_cast<std::size_t>(y & 7)]; }

    Surface& surface_;
    std::uint8_t border_;
    std::array<PaintRow, 8> paint_;  // by y % 8
    VisitedMask visited_;
    // The spans of this pass, and those found for the next.
    std::array<std::vector<Span>, 2> passes_;
    std::vector<Span>* found_ = &passes_[0];
    Rect painted_;
};

}  // namespace

Rect FloodFill(Surface& surface, const DrawState& state, int x, int y, std::uint8_t border) {
    if (!surface.contains(x, y) || surface.pixel(x, y) == border) return {};
    return SpanFiller(surface, state, y, border).Fill(x, y);
}

}  // namespace graph
