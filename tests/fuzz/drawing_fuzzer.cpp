// Feeds random sequences of drawing calls with random arguments to small
// surfaces, and after every call checks that
//   - the rectangle the call reports as changed lies on the surface and
//     holds every pixel that did change (the window repaints only that),
//   - a rectangle outline painted exactly its clipped sides,
//   - a flood fill painted exactly the area a plain breadth-first fill
//     finds, each pixel as the fill pattern has it, and nothing else.
// Writes outside the surface are caught by the sanitizers the fuzzer is
// built with.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <vector>

#include "raster.h"

namespace {

using graph::DrawState;
using graph::Rect;
using graph::Surface;

// Wider than two 64-pixel words, so that flood fill meets runs crossing
// from word to word and rows that end inside a word.
constexpr int kMaxWidth = 160;
constexpr int kMaxHeight = 40;

void Check(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "drawing check failed: %s\n", what);
    std::abort();
}

// Reads the fuzzer's bytes as call arguments; zeros once they run out.
class ArgumentReader {
public:
    ArgumentReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool done() const { return position_ >= size_; }
    std::uint8_t byte() { return done() ? 0 : data_[position_++]; }
    std::uint16_t word() { return static_cast<std::uint16_t>(byte() | (byte() << 8)); }

    // Mostly near the surface, where shapes meet its edges; sometimes any
    // 16-bit value at all.
    int coordinate() {
        std::uint8_t choice = byte();
        if (choice < 224) return choice - 64;
        return static_cast<std::int16_t>(word());
    }
    int radius() {
        std::uint8_t choice = byte();
        if (choice < 224) return choice / 4;
        return word();
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

bool Inside(const Rect& rect, int x, int y) {
    return x >= rect.left && x <= rect.right && y >= rect.top && y <= rect.bottom;
}

// Every pixel that differs from before lies in the reported rectangle,
// and that rectangle lies on the surface.
void CheckChangeReported(const Surface& before, const Surface& after, const Rect& changed) {
    if (!changed.empty()) {
        Check(changed.left >= 0 && changed.top >= 0 && changed.right < after.width() &&
                  changed.bottom < after.height(),
              "changed rectangle leaves the surface");
    }
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x)
            if (before.pixel(x, y) != after.pixel(x, y))
                Check(Inside(changed, x, y), "a changed pixel lies outside the reported rectangle");
}

void CheckRectangle(const Surface& before, const Surface& after, const DrawState& state,
                    int x1, int y1, int x2, int y2) {
    Rect box{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x) {
            bool on_side = Inside(box, x, y) && (x == box.left || x == box.right ||
                                                 y == box.top || y == box.bottom);
            std::uint8_t expected = on_side ? state.colour : before.pixel(x, y);
            Check(after.pixel(x, y) == expected, "rectangle outline wrong");
        }
}

// The area a flood fill from (x, y) must cover: 4-connected pixels that
// are not of the border colour, found breadth first.
std::vector<bool> ReferenceArea(const Surface& surface, int x, int y, std::uint8_t border) {
    std::vector<bool> area(static_cast<std::size_t>(surface.width() * surface.height()), false);
    if (!surface.contains(x, y) || surface.pixel(x, y) == border) return area;
    std::deque<std::pair<int, int>> queue{{x, y}};
    area[static_cast<std::size_t>(y * surface.width() + x)] = true;
    while (!queue.empty()) {
        auto [px, py] = queue.front();
        queue.pop_front();
        const int steps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
        for (const auto& step : steps) {
            int nx = px + step[0], ny = py + step[1];
            if (!surface.contains(nx, ny) || surface.pixel(nx, ny) == border) continue;
            auto index = static_cast<std::size_t>(ny * surface.width() + nx);
            if (area[index]) continue;
            area[index] = true;
            queue.emplace_back(nx, ny);
        }
    }
    return area;
}

// A pattern image holds only the fill and background colours, repeats
// every 8 pixels from the surface origin, and is all one colour for the
// solid and empty patterns.
void CheckPatternImage(const Surface& image, const DrawState& state) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            std::uint8_t colour = image.pixel(x, y);
            Check(colour == state.fill_colour || colour == state.background,
                  "pattern paints a colour other than fill and background");
            Check(colour == image.pixel(x % 8, y % 8), "pattern does not repeat every 8 pixels");
            if (state.fill_pattern == 1) Check(colour == state.fill_colour, "solid fill has gaps");
            if (state.fill_pattern == 0) Check(colour == state.background, "empty fill paints");
        }
}

// What the fill pattern puts at each pixel: a fill of a surface that holds
// no border pixel at all covers all of it.
Surface PatternImage(int width, int height, const DrawState& state) {
    Surface image(width, height);
    graph::FloodFill(image, state, 0, 0, 1);
    CheckPatternImage(image, state);
    return image;
}

void CheckFloodFill(const Surface& before, const Surface& after, const DrawState& state,
                    int x, int y, std::uint8_t border) {
    std::vector<bool> area = ReferenceArea(before, x, y, border);
    Surface pattern = PatternImage(before.width(), before.height(), state);
    for (int py = 0; py < after.height(); ++py)
        for (int px = 0; px < after.width(); ++px) {
            bool filled = area[static_cast<std::size_t>(py * after.width() + px)];
            std::uint8_t expected = filled ? pattern.pixel(px, py) : before.pixel(px, py);
            Check(after.pixel(px, py) == expected, "flood fill painted the wrong area");
        }
}

// Runs one call chosen by the reader on the surface and checks it.
void RunCall(ArgumentReader& reader, Surface& surface, DrawState& state) {
    const Surface before = surface;
    switch (reader.byte() % 5) {
        case 0: {  // SetColor: only palette colours are accepted
            std::uint16_t colour = reader.byte() % 20;
            if (colour < graph::kPaletteSize) state.colour = static_cast<std::uint8_t>(colour);
            return;
        }
        case 1: {  // SetFillStyle: patterns 0..12 and palette colours
            std::uint16_t pattern = reader.byte() % 16, colour = reader.byte() % 20;
            if (pattern < graph::kPatternCount && colour < graph::kPaletteSize) {
                state.fill_pattern = static_cast<std::uint8_t>(pattern);
                state.fill_colour = static_cast<std::uint8_t>(colour);
            }
            return;
        }
        case 2: {
            int x1 = reader.coordinate(), y1 = reader.coordinate();
            int x2 = reader.coordinate(), y2 = reader.coordinate();
            Rect changed = graph::DrawRectangle(surface, state, x1, y1, x2, y2);
            CheckChangeReported(before, surface, changed);
            CheckRectangle(before, surface, state, x1, y1, x2, y2);
            return;
        }
        case 3: {
            int x = reader.coordinate(), y = reader.coordinate();
            int x_radius = reader.radius(), y_radius = reader.radius();
            Rect changed = graph::FillEllipse(surface, state, x, y, x_radius, y_radius);
            CheckChangeReported(before, surface, changed);
            return;
        }
        default: {
            int x = reader.coordinate(), y = reader.coordinate();
            auto border = static_cast<std::uint8_t>(reader.byte() % graph::kPaletteSize);
            Rect changed = graph::FloodFill(surface, state, x, y, border);
            CheckChangeReported(before, surface, changed);
            CheckFloodFill(before, surface, state, x, y, border);
            return;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ArgumentReader reader(data, size);
    const int width = reader.byte() % kMaxWidth + 1;
    const int height = reader.byte() % kMaxHeight + 1;
    Surface surface(width, height);
    DrawState state;
    for (int calls = 0; calls < 64 && !reader.done(); ++calls) RunCall(reader, surface, state);
    return 0;
}
