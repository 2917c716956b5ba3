// The two ways a terminal takes a picture: DEC sixel graphics and the kitty
// graphics protocol. Both are pure functions from the surface's palette
// indices to the bytes that show it at the cursor.
#pragma once

#include <array>
#include <string>

#include "drawn_rows.h"

namespace graph {

using Palette = std::array<Rgb, kPaletteSize>;

// A sixel image (DCS q ... ST) of the whole surface at 1:1 pixel aspect.
// Every pixel is painted, black ones too: a pixel left out would show the
// terminal's background, white in some. Colours are given in percent, as
// sixel colour registers take them.
std::string EncodeSixel(const DrawnRows& rows, const Palette& palette);

// A kitty graphics protocol image: 24-bit RGB, zlib-compressed, base64 in
// pieces of 4096 bytes, transmitted and shown at the cursor as image `id`,
// quietly (q=2: the terminal answers nothing) and without moving the cursor.
std::string EncodeKitty(const DrawnRows& rows, const Palette& palette, int id);

// Deletes image `id` and frees its data, quietly.
std::string DeleteKittyImage(int id);

}  // namespace graph
