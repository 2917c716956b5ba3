// The drawing surface: one palette index per pixel, rows packed top to
// bottom. It knows nothing of windows or RGB; pixels become colours only
// where they leave for the screen, through the palette below.
#pragma once

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace graph {

// A pixel rectangle. All four edges are inclusive: {0, 0, 0, 0} is one
// pixel, and any rectangle with right < left or bottom < top is empty.
struct Rect {
    int left = 0;
    int top = 0;
    int right = -1;
    int bottom = -1;

    bool empty() const { return right < left || bottom < top; }
    int width() const { return empty() ? 0 : right - left + 1; }
    int height() const { return empty() ? 0 : bottom - top + 1; }
};

// The smallest rectangle holding both.
inline Rect Union(const Rect& a, const Rect& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top),
            std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

inline Rect Intersection(const Rect& a, const Rect& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top),
            std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

class Surface {
public:
    // A black surface. Width and height must be positive.
    Surface(int width, int height) : width_(width), height_(height), pixels_(ZeroedPixels(size())) {
        assert(width > 0 && height > 0);
    }
    Surface(const Surface& other)
        : width_(other.width_), height_(other.height_), pixels_(ZeroedPixels(size())) {
        std::memcpy(pixels_.get(), other.pixels_.get(), size());
    }
    Surface& operator=(const Surface& other) {
        if (this != &other) *this = Surface(other);
        return *this;
    }
    Surface(Surface&&) noexcept = default;
    Surface& operator=(Surface&&) noexcept = default;

    int width() const { return width_; }
    int height() const { return height_; }
    Rect bounds() const { return {0, 0, width_ - 1, height_ - 1}; }
    bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }

    std::uint8_t pixel(int x, int y) const {
        assert(contains(x, y));
        return row(y)[x];
    }
    void set_pixel(int x, int y, std::uint8_t colour) {
        assert(contains(x, y));
        row(y)[x] = colour;
    }

    std::uint8_t* row(int y) { return pixels_.get() + offset(y); }
    const std::uint8_t* row(int y) const { return pixels_.get() + offset(y); }

    void clear(std::uint8_t colour) { std::memset(pixels_.get(), colour, size()); }

private:
    struct FreeDeleter {
        void operator()(std::uint8_t* pixels) const { std::free(pixels); }
    };
    using Pixels = std::unique_ptr<std::uint8_t[], FreeDeleter>;

    // calloc, not a zero-filled vector: a large block comes as fresh pages
    // from the kernel, already zero, and only the rows that are drawn on
    // are ever touched, which keeps start-up fast and memory small.
    static Pixels ZeroedPixels(std::size_t bytes) {
        auto* pixels = static_cast<std::uint8_t*>(std::calloc(bytes, 1));
        if (!pixels) throw std::bad_alloc();
        return Pixels(pixels);
    }

    std::size_t size() const { return static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_); }
    std::size_t offset(int y) const {
        assert(y >= 0 && y < height_);
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_);
    }

    int width_;
    int height_;
    Pixels pixels_;
};

struct Rgb {
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
};

inline constexpr int kPaletteSize = 16;

// The standard EGA/VGA colours, 8 bits per channel.
inline constexpr std::array<Rgb, kPaletteSize> kDefaultPalette = {{
    {0, 0, 0},       {0, 0, 168},     {0, 168, 0},     {0, 168, 168},
    {168, 0, 0},     {168, 0, 168},   {168, 84, 0},    {168, 168, 168},
    {84, 84, 84},    {84, 84, 252},   {84, 252, 84},   {84, 252, 252},
    {252, 84, 84},   {252, 84, 252},  {252, 252, 84},  {252, 252, 252},
}};

}  // namespace graph
