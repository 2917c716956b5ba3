// Painting horizontal runs of pixels, in one colour or in a repeating
// 8-pixel fill pattern. Every shape ends up here: a rectangle side, an
// ellipse row, a flood-filled run.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "byte_scan.h"
#include "surface.h"

namespace graph {

// What to paint along one row: the colours of pixels with x % 8 == 0..7,
// written twice so that any eight consecutive pixels are one straight copy
// starting at offset x % 8.
struct PaintRow {
    std::array<std::uint8_t, 16> colours{};
    bool uniform = true;  // all eight the same: paint with memset
};

inline PaintRow SolidRow(std::uint8_t colour) {
    PaintRow paint;
    paint.colours.fill(colour);
    return paint;
}

// memset, with the short runs that dominate narrow fills done inline in at
// most two (overlapping) stores instead of a library call.
inline void FillBytes(std::uint8_t* bytes, std::size_t count, std::uint8_t value) {
    const std::uint64_t word = kEveryByteOne * value;
    if (count >= 16) {
        std::memset(bytes, value, count);
    } else if (count >= 8) {
        std::memcpy(bytes, &word, 8);
        std::memcpy(bytes + count - 8, &word, 8);
    } else if (count >= 4) {
        std::memcpy(bytes, &word, 4);
        std::memcpy(bytes + count - 4, &word, 4);
    } else {
        for (std::size_t i = 0; i < count; ++i) bytes[i] = value;
    }
}

// Paints row[left..right]; both ends inclusive and on the row.
inline void PaintSpan(std::uint8_t* row, int left, int right, const PaintRow& paint) {
    std::uint8_t* out = row + left;
    auto count = static_cast<std::size_t>(right - left + 1);
    if (paint.uniform) {
        FillBytes(out, count, paint.colours[0]);
        return;
    }
    const std::uint8_t* phase = paint.colours.data() + (left & 7);
    for (; count >= 8; count -= 8, out += 8) std::memcpy(out, phase, 8);
    std::memcpy(out, phase, count);
}

// For each value of a byte, the word whose byte i (in memory order) is 0xff
// where bit i of the value is set and 0 where it is clear.
inline constexpr std::array<std::uint64_t, 256> kBitsToBytes = [] {
    std::array<std::uint64_t, 256> table{};
    for (std::size_t bits = 0; bits < table.size(); ++bits) {
        std::array<std::uint8_t, 8> bytes{};
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = (bits >> i) & 1 ? 0xff : 0;
        table[bits] = std::bit_cast<std::uint64_t>(bytes);
    }
    return table;
}();

// Paints those of the 64 pixels from `pixels` whose bits are set in
// `mask` (bit i for pixels[i]); `pixels` lies at a multiple of 8 in its
// row, so every group of 8 takes the pattern from its start. No branch per
// run, however many runs the mask holds.
inline void PaintMasked(std::uint8_t* pixels, std::uint64_t mask, const PaintRow& paint) {
    const std::uint64_t colours = LoadWord(paint.colours.data());
    for (int group = 0; group < 8; ++group, mask >>= 8) {
        const std::uint64_t chosen = kBitsToBytes[mask & 0xff];
        std::uint8_t* out = pixels + 8 * group;
        const std::uint64_t blended = (LoadWord(out) & ~chosen) | (colours & chosen);
        std::memcpy(out, &blended, sizeof blended);
    }
}

// Paints the pixels left..right of row y that lie on the surface. Wide
// integers, so that centre plus radius cannot overflow on the way here.
inline void PaintClippedSpan(Surface& surface, long long y, long long left, long long right,
                             const PaintRow& paint) {
    if (y < 0 || y >= surface.height()) return;
    left = std::max(left, 0LL);
    right = std::min(right, static_cast<long long>(surface.width()) - 1);
    if (left > right) return;
    PaintSpan(surface.row(static_cast<int>(y)), static_cast<int>(left), static_cast<int>(right), paint);
}

// The part of the box from (left, top) to (right, bottom), inclusive, that
// lies on the surface.
inline Rect ClipBox(const Surface& surface, long long left, long long top, long long right,
                    long long bottom) {
    left = std::max(left, 0LL);
    top = std::max(top, 0LL);
    right = std::min(right, static_cast<long long>(surface.width()) - 1);
    bottom = std::min(bottom, static_cast<long long>(surface.height()) - 1);
    if (left > right || top > bottom) return {};
    return {static_cast<int>(left), static_cast<int>(top), static_cast<int>(right),
            static_cast<int>(bottom)};
}

}  // namespace graph
