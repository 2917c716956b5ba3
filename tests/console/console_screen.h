// What a screendump of the console must show: the 640x480 picture scaled
// by the largest whole factor that fits the screen and centred, black
// around it; or the virtual terminal's text, as fbcon draws it.
#pragma once

#include <gtest/gtest.h>

#include "console_vm.h"
#include "lorry_picture.h"
#include "x11_probe.h"

namespace test_support {

// The factor the picture is scaled by on a screen of that size.
int PictureScale(int width, int height);

// The palette index of picture pixel (x, y) on the screen: the colour of
// its block when the whole block has one palette colour (read at the
// precision given, for a 16-bit framebuffer), -1 otherwise.
PaletteAt PictureOnScreen(const Screen& screen, ChannelBits precision = {});

// Every pixel of the screen: the picture's through `expected`, black
// around it.
::testing::AssertionResult ScreenShows(const Screen& screen, const PaletteAt& expected, ChannelBits precision = {});

// The whole lorry, black around it.
::testing::AssertionResult LorryOnScreen(const Screen& screen, ChannelBits precision = {});

// A screen smaller than the picture: `picture` shown smaller by the least
// whole factor that fits, centred, black around it; each screen pixel one
// of the colours of the block it stands for (the last blocks cut at the
// picture's edges), and black only where the whole block is.
::testing::AssertionResult ScaledDownPictureOnScreen(const Screen& screen, const PaletteAt& picture);

// The terminal's text is what the screen shows, cell by cell (the cursor's
// cell aside): a blank cell all of its background colour, any other cell
// holding more than one colour, and the cells of the same character and
// attributes alike, pixel for pixel, those of different ones not.
::testing::AssertionResult ScreenShowsText(const Screen& screen, const ConsoleText& text);

// The two screens are the same, pixel for pixel.
::testing::AssertionResult SameScreen(const Screen& before, const Screen& after);

}  // namespace test_support
