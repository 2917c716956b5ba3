// What the finished lorry picture must look like, for tests that read it
// from a surface or from the screen.
#pragma once

#include <gtest/gtest.h>

#include <functional>

namespace test_support {

inline constexpr int kBlack = 0, kRed = 4, kGrey = 7, kYellow = 14, kWhite = 15;

// The palette index of the pixel at (x, y); -1 for a colour outside the palette.
using PaletteAt = std::function<int(int x, int y)>;

// Checks every pixel of the 640x480 picture: the shapes in their colours,
// the cab window's interior in window_colour, the side the cab and cargo
// box share still red, the rows between bodies and wheels black, each
// wheel a red disc with a white rim symmetric about its centre, and black
// everywhere else.
::testing::AssertionResult LorryPictureMatches(const PaletteAt& at, int window_colour);

}  // namespace test_support
