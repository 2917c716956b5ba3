// Byte searches along a row of pixels, eight pixels per step (a 64-bit word
// at a time, or the C library's vectorised memchr), so that finding where a
// run of pixels ends costs no branch per pixel.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace graph {

inline constexpr std::uint64_t kEveryByteOne = 0x0101010101010101;
inline constexpr std::uint64_t kEveryByteLow7 = 0x7f7f7f7f7f7f7f7f;

inline std::uint64_t LoadWord(const std::uint8_t* bytes) {
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// 0x80 in every byte of the word that is zero, 0 in the others. Exact: no
// borrow runs from one byte into the next, so the last zero byte is found
// as reliably as the first.
inline std::uint64_t ZeroBytes(std::uint64_t word) {
    return ~(((word & kEveryByteLow7) + kEveryByteLow7) | word | kEveryByteLow7);
}

// The eight bytes from `bytes` as a word whose lowest byte is the first,
// whatever the machine's byte order.
inline std::uint64_t LoadLittleEndian(const std::uint8_t* bytes) {
    if constexpr (std::endian::native == std::endian::little) return LoadWord(bytes);
    std::uint64_t word = 0;
    for (int i = 0; i < 8; ++i) word |= std::uint64_t{bytes[i]} << (8 * i);
    return word;
}

// Bit i set where bytes[i] == value, for i in 0..7.
inline std::uint64_t MatchBits8(const std::uint8_t* bytes, std::uint8_t value) {
    const std::uint64_t flags = ZeroBytes(LoadLittleEndian(bytes) ^ (kEveryByteOne * value)) >> 7;
    // Moves the flag in the low bit of byte i to bit 56 + i; no two partial
    // products meet, so nothing carries.
    return (flags * 0x0102040810204080) >> 56;
}

// Bit i set where row[first + i] == value, for the 64 pixels from first;
// those at or past end count as equal.
inline std::uint64_t MatchBits(const std::uint8_t* row, int first, int end, std::uint8_t value) {
    std::uint64_t bits = 0;
    if (end - first >= 64) {
        for (int group = 0; group < 8; ++group) bits |= MatchBits8(row + first + 8 * group, value) << (8 * group);
        return bits;
    }
    for (int i = 0; i < end - first; ++i) bits |= std::uint64_t{row[first + i] == value} << i;
    return bits | ~std::uint64_t{0} << (end - first);
}

// Offset of the lowest-addressed byte of the word with a bit set in mask.
inline int FirstMarkedByte(std::uint64_t mask) {
    if constexpr (std::endian::native == std::endian::little) return std::countr_zero(mask) / 8;
    else return std::countl_zero(mask) / 8;
}

// Offset of the highest-addressed byte of the word with a bit set in mask.
inline int LastMarkedByte(std::uint64_t mask) {
    if constexpr (std::endian::native == std::endian::little) return 7 - std::countl_zero(mask) / 8;
    else return 7 - std::countr_zero(mask) / 8;
}

// The first i in [from, to) with row[i] == value, or to. The first word is
// tested inline because most runs end within it; longer ones go to memchr.
inline int FindByte(const std::uint8_t* row, int from, int to, std::uint8_t value) {
    if (to - from < 8) {
        while (from < to && row[from] != value) ++from;
        return from;
    }
    std::uint64_t hits = ZeroBytes(LoadWord(row + from) ^ (kEveryByteOne * value));
    if (hits != 0) return from + FirstMarkedByte(hits);
    const void* found = std::memchr(row + from + 8, value, static_cast<std::size_t>(to - from - 8));
    return found ? static_cast<int>(static_cast<const std::uint8_t*>(found) - row) : to;
}

// The first i in [from, to) with row[i] != value, or to.
inline int SkipByte(const std::uint8_t* row, int from, int to, std::uint8_t value) {
    const std::uint64_t repeated = kEveryByteOne * value;
    for (; to - from >= 8; from += 8) {
        std::uint64_t differing = LoadWord(row + from) ^ repeated;
        if (differing != 0) return from + FirstMarkedByte(differing);
    }
    while (from < to && row[from] == value) ++from;
    return from;
}

// The last i in [from, to) with row[i] == value, or from - 1.
inline int FindByteBackward(const std::uint8_t* row, int from, int to, std::uint8_t value) {
    const std::uint64_t repeated = kEveryByteOne * value;
    for (; to - from >= 8; to -= 8) {
        std::uint64_t hits = ZeroBytes(LoadWord(row + to - 8) ^ repeated);
        if (hits != 0) return to - 8 + LastMarkedByte(hits);
    }
    while (to > from && row[to - 1] != value) --to;
    return to - 1;
}

}  // namespace graph
