/*
 * Judges a screendump by its pixels and reports the first pixel or cell that is wrong as a failed
 * gtest assertion. The picture checks work out the centred rectangle the picture must cover,
 * demand black outside it, then compare palette indexes inside it. The text and sameness checks
 * compare raw RGB bytes instead, so they need neither font nor palette. No state lasts between
 * calls, but the reader handed back for a picture refers to the caller's screen.
 */
#include "console_screen.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "lorry_program.h"

namespace test_support {
namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

// The screen's pixels the picture covers, centred.
struct Placement {
    int left, top, width, height;
    bool Inside(int x, int y) const { return x >= left && x < left + width && y >= top && y < top + height; }
    // Exact because PictureIn makes the width a multiple of kWidth; a placement narrower than
    // that, such as 320, would give 0.
    int scale() const { return width / kWidth; }  // of a picture shown larger
};

Placement Centred(const Screen& screen, int width, int height) {
    return {(screen.width - width) / 2, (screen.height - height) / 2, width, height};
}

Placement PictureIn(const Screen& screen) {
    // The screen must be at least 640x480 here: the scale never drops below 1, so on a smaller one
    // the offsets would turn negative and at() would be asked for pixels off the screen.
    const int scale = PictureScale(screen.width, screen.height);
    return Centred(screen, kWidth * scale, kHeight * scale);
}

int ColourAt(const Screen& screen, int x, int y, const ChannelBits& precision) {
    const std::uint8_t* rgb = screen.at(x, y);
    return PaletteIndex(Quantise({rgb[0], rgb[1], rgb[2]}, precision), precision);
}

bool SamePixel(const Screen& screen, int x1, int y1, int x2, int y2) {
    return std::memcmp(screen.at(x1, y1), screen.at(x2, y2), 3) == 0;
}

// A cell of the text as fbcon draws it: its pixels, and whether it has more
// than one colour.
struct Cell {
    std::vector<std::uint8_t> pixels;
    bool plain = true;
};

Cell CellAt(const Screen& screen, int left, int top, int width, int height) {
    Cell cell;
    for (int y = top; y < top + height; ++y)
        for (int x = left; x < left + width; ++x) {
            cell.pixels.insert(cell.pixels.end(), screen.at(x, y), screen.at(x, y) + 3);
            if (!SamePixel(screen, x, y, left, top)) cell.plain = false;
        }
    return cell;
}

::testing::AssertionResult BlackAroundPicture(const Screen& screen, const Placement& at, const ChannelBits& precision) {
    for (int y = 0; y < screen.height; ++y)
        for (int x = 0; x < screen.width; ++x)
            if (!at.Inside(x, y) && ColourAt(screen, x, y, precision) != kBlack)
                return ::testing::AssertionFailure() << "screen pixel " << x << "," << y << " beside the picture is "
                                                     << ColourAt(screen, x, y, precision) << ", not black";
    return ::testing::AssertionSuccess();
}

}  // namespace

// The tighter side decides: 1920x1080 gives min(3, 2) = 2, and 1280x800 gives min(2, 1) = 1.
int PictureScale(int width, int height) { return std::max(1, std::min(width / kWidth, height / kHeight)); }

PaletteAt PictureOnScreen(const Screen& screen, ChannelBits precision) {
    const Placement at = PictureIn(screen);
    // The screen is captured by reference and must outlive the returned function; the placement
    // and precision are copies.
    return [&screen, at, precision](int x, int y) {
        const int scale = at.scale(), left = at.left + x * scale, top = at.top + y * scale;
        // The block is compared by raw bytes, before any rounding to the precision, so two shades
        // that would round to one palette colour still give -1.
        for (int dy = 0; dy < scale; ++dy)
            for (int dx = 0; dx < scale; ++dx)
                if (!SamePixel(screen, left + dx, top + dy, left, top)) return -1;
        return ColourAt(screen, left, top, precision);
    };
}

::testing::AssertionResult ScreenShows(const Screen& screen, const PaletteAt& expected, ChannelBits precision) {
    const Placement at = PictureIn(screen);
    if (auto around = BlackAroundPicture(screen, at, precision); !around) return around;
    const PaletteAt shown = PictureOnScreen(screen, precision);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (shown(x, y) != expected(x, y))
                return ::testing::AssertionFailure() << "picture pixel " << x << "," << y << " shows " << shown(x, y)
                                                     << ", expected " << expected(x, y) << " (scale " << at.scale()
                                                     << " at " << at.left << "," << at.top << ")";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult LorryOnScreen(const Screen& screen, ChannelBits precision) {
    if (auto around = BlackAroundPicture(screen, PictureIn(screen), precision); !around) return around;
    return LorryPictureMatches(PictureOnScreen(screen, precision), kYellow);
}

::testing::AssertionResult ScaledDownPictureOnScreen(const Screen& screen, const PaletteAt& picture) {
    if (screen.width <= 0 || screen.height <= 0) return ::testing::AssertionFailure() << "an empty screen";
    // Both divisions round up, and the larger result wins. A 300x240 screen gives 3 across and 2
    // down, so the factor is 3 and the picture takes 214x160 pixels from 43,40.
    const int factor = std::max((kWidth + screen.width - 1) / screen.width, (kHeight + screen.height - 1) / screen.height);
    const Placement at = Centred(screen, (kWidth + factor - 1) / factor, (kHeight + factor - 1) / factor);
    if (auto around = BlackAroundPicture(screen, at, {}); !around) return around;
    for (int y = at.top; y < at.top + at.height; ++y)
        for (int x = at.left; x < at.left + at.width; ++x) {
            const int shown = ColourAt(screen, x, y, {});
            bool in_block = false, all_black = true;
            const int block_left = (x - at.left) * factor, block_top = (y - at.top) * factor;
            // The last block can be cut: at factor 3, block column 213 starts at picture column
            // 639 and has one column left. Without the limits, picture would be asked for pixels
            // beyond its edge.
            for (int by = block_top; by < std::min(block_top + factor, kHeight); ++by)
                for (int bx = block_left; bx < std::min(block_left + factor, kWidth); ++bx) {
                    in_block = in_block || picture(bx, by) == shown;
                    all_black = all_black && picture(bx, by) == kBlack;
                }
            // Black is refused in a mixed block even though it is one of the block's colours;
            // otherwise a thin line that vanished into a black background would pass.
            if (!in_block || (shown == kBlack && !all_black))
                return ::testing::AssertionFailure()
                       << "screen pixel " << x << "," << y << " shows " << shown << ", not a colour of picture block "
                       << block_left << "," << block_top << " (factor " << factor << ")";
        }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult ScreenShowsText(const Screen& screen, const ConsoleText& text) {
    if (text.columns <= 0 || text.rows <= 0) return ::testing::AssertionFailure() << "no text to look for";
    // The cell size comes from the text's dimensions: 1080 pixel rows over 67 lines give 16, and
    // the 8 left over at the bottom go unchecked. This holds while the leftover is smaller than
    // the number of lines or columns.
    const int width = screen.width / text.columns, height = screen.height / text.rows;
    // The two maps hold the match in both directions: seen finds the first drawing of a character
    // and attribute pair, drawn finds which pair already has those pixels.
    std::map<std::uint16_t, Cell> seen;
    std::map<std::vector<std::uint8_t>, std::uint16_t> drawn;
    for (int row = 0; row < text.rows; ++row)
        for (int column = 0; column < text.columns; ++column) {
            if (row == text.cursor_y && column == text.cursor_x) continue;
            const std::uint16_t value = text.cells[static_cast<std::size_t>(row * text.columns + column)];
            const Cell cell = CellAt(screen, column * width, row * height, width, height);
            const char character = static_cast<char>(value >> 8);
            auto failure = [&] {
                return ::testing::AssertionFailure() << "cell " << column << "," << row << " ('" << character
                                                     << "' in row \"" << text.Row(row) << "\") ";
            };
            if ((character == ' ') != cell.plain) return failure() << (cell.plain ? "is blank" : "is not blank");
            if (auto first = seen.find(value); first != seen.end()) {
                if (first->second.pixels != cell.pixels) return failure() << "differs from another of its kind";
                continue;
            }
            // Blanks are exempt, since two of them with different attributes but one background
            // are drawn alike.
            if (character != ' ' && drawn.count(cell.pixels))
                return failure() << "looks like another character's cell";
            seen[value] = cell;
            drawn[cell.pixels] = value;
        }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult SameScreen(const Screen& before, const Screen& after) {
    // Sizes come first because the loop indexes after with before's coordinates, which could run
    // past a smaller screen's pixels.
    if (before.width != after.width || before.height != after.height)
        return ::testing::AssertionFailure() << "the screen went from " << before.width << "x" << before.height
                                             << " to " << after.width << "x" << after.height;
    for (int y = 0; y < before.height; ++y)
        for (int x = 0; x < before.width; ++x)
            if (std::memcmp(before.at(x, y), after.at(x, y), 3) != 0)
                return ::testing::AssertionFailure() << "screen pixel " << x << "," << y << " changed";
    return ::testing::AssertionSuccess();
}

}  // namespace test_support
