// Pictures read back from a weston output: each pixel of a 640x480
// palette surface shown as a scale x scale block of real pixels.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "lorry_picture.h"
#include "weston.h"

namespace test_support {

// A PNG file's pixels, four bytes (red, green, blue, alpha) each; empty
// when it cannot be read.
Weston::Screenshot ReadPng(const std::string& path);

// The palette index of surface pixel (x, y) in a screenshot `scale` times
// the surface's size: the colour of its block when the whole block is one
// opaque palette colour (alpha 255: a pad byte of 0xFF), -1 otherwise.
int SurfacePixel(const Weston::Screenshot& shot, int scale, int x, int y);

// Every surface pixel of the screenshot through `expected`, which gives
// the palette index each should have.
::testing::AssertionResult OutputShows(const Weston::Screenshot& shot, int scale, const PaletteAt& expected);

// The whole lorry in a screenshot, its top-left corner at (left, top).
::testing::AssertionResult LorryInScreenshot(const Weston::Screenshot& shot, int left, int top);

// The whole lorry on the compositor's output, every pixel checked.
::testing::AssertionResult LorryOnOutput(const Weston& weston);
// LorryOnOutput once it holds, or its last failure after the timeout (a
// guard against hangs, not a measurement).
::testing::AssertionResult WaitForLorryOnOutput(const Weston& weston);

}  // namespace test_support
