// DEC sixel: the picture in bands six pixels high. Within a band, each
// colour present is one pass over the band's columns, a character per
// column whose six bits say which of the six pixels have that colour; "$"
// goes back to the band's start for the next colour, "-" to the next band.
// Runs of a character are written "!count" and the character.
#include <array>
#include <cstdio>

#include "picture_encoding.h"

namespace graph {
namespace {

constexpr int kBandHeight = 6;

int Percent(std::uint8_t channel) { return (channel * 100 + 127) / 255; }

void AppendColourRegisters(const Palette& palette, std::string& out) {
    char text[32];
    for (int colour = 0; colour < kPaletteSize; ++colour) {
        const Rgb& rgb = palette[colour];
        std::snprintf(text, sizeof text, "#%d;2;%d;%d;%d", colour, Percent(rgb.red),
                      Percent(rgb.green), Percent(rgb.blue));
        out += text;
    }
}

void AppendRun(char sixel, int count, std::string& out) {
    if (count > 3) {
        out += '!';
        out += std::to_string(count);
        out += sixel;
    } else {
        out.append(static_cast<std::size_t>(count), sixel);
    }
}

// One colour's pass over a band; trailing empty columns are left out.
void AppendPass(const std::string& sixels, std::string& out) {
    std::size_t end = sixels.find_last_not_of('?');
    if (end == std::string::npos) return;
    for (std::size_t start = 0; start <= end;) {
        std::size_t next = start;
        while (next <= end && sixels[next] == sixels[start]) ++next;
        AppendRun(sixels[start], static_cast<int>(next - start), out);
        start = next;
    }
}

void AppendBand(const DrawnRows& rows, int top, std::string& out) {
    const int width = rows.width();
    const int bottom = std::min(top + kBandHeight, rows.height());
    std::array<std::string, kPaletteSize> passes;
    std::array<bool, kPaletteSize> present{};
    for (auto& pass : passes) pass.assign(static_cast<std::size_t>(width), 0);
    for (int y = top; y < bottom; ++y) {
        const std::uint8_t* row = rows.row(y);
        const char bit = static_cast<char>(1 << (y - top));
        for (int x = 0; x < width; ++x) {
            const int colour = row[x] % kPaletteSize;
            passes[colour][static_cast<std::size_t>(x)] |= bit;
            present[colour] = true;
        }
    }
    bool first = true;
    for (int colour = 0; colour < kPaletteSize; ++colour) {
        if (!present[colour]) continue;
        if (!first) out += '$';
        first = false;
        out += '#';
        out += std::to_string(colour);
        for (char& sixel : passes[colour]) sixel = static_cast<char>(sixel + '?');
        AppendPass(passes[colour], out);
    }
}

}  // namespace

std::string EncodeSixel(const DrawnRows& rows, const Palette& palette) {
    std::string out = "\033Pq";
    out += "\"1;1;" + std::to_string(rows.width()) + ";" + std::to_string(rows.height());
    AppendColourRegisters(palette, out);
    for (int top = 0; top < rows.height(); top += kBandHeight) {
        if (top > 0) out += '-';
        AppendBand(rows, top, out);
    }
    out += "\033\\";
    return out;
}

}  // namespace graph
