// graph.h - a 16-colour palette raster graphics library: rectangles, filled
// ellipses, flood fills in patterns and single pixels on a 640x480
// surface, shown in a desktop window kept painted by the library.
//
// Coordinates are pixels, (0, 0) is the top-left pixel, x grows right and y
// grows down; rectangle corners and ellipse centres are inclusive pixel
// positions. Colours are indices 0..15 into the EGA/VGA default palette.
#pragma once

#include <cstdint>
#include <string_view>

// Driver and mode numbers for InitGraph.
inline constexpr std::int16_t Detect = 0;
inline constexpr std::int16_t VGA = 9;
inline constexpr std::int16_t VGAHi = 2;  // 640x480, 16 colours

// GraphResult codes.
inline constexpr std::int16_t grOk = 0;
inline constexpr std::int16_t grNoInitGraph = -1;
inline constexpr std::int16_t grNotDetected = -2;
inline constexpr std::int16_t grInvalidDriver = -4;
inline constexpr std::int16_t grInvalidMode = -10;
inline constexpr std::int16_t grError = -11;

// Fill patterns for SetFillStyle.
inline constexpr std::uint16_t EmptyFill = 0;  // background colour
inline constexpr std::uint16_t SolidFill = 1;
inline constexpr std::uint16_t LineFill = 2;
inline constexpr std::uint16_t LtSlashFill = 3;
inline constexpr std::uint16_t SlashFill = 4;
inline constexpr std::uint16_t BkSlashFill = 5;
inline constexpr std::uint16_t LtBkSlashFill = 6;
inline constexpr std::uint16_t HatchFill = 7;
inline constexpr std::uint16_t XHatchFill = 8;
inline constexpr std::uint16_t InterleaveFill = 9;
inline constexpr std::uint16_t WideDotFill = 10;
inline constexpr std::uint16_t CloseDotFill = 11;
inline constexpr std::uint16_t UserFill = 12;

// Opens the graphics window. With driver Detect the library chooses the
// mode itself and writes the driver and mode it chose back. On failure the
// user is told (message box or standard error), GraphResult is non-zero and
// graphics stay off. The path names no driver file this library needs,
// and is ignored.
void InitGraph(std::int16_t& driver, std::int16_t& mode, std::string_view path);

// Returns the last error code and resets it to grOk.
std::int16_t GraphResult();

// Drawing state: outline colour, and fill pattern and colour for filled
// shapes. Invalid values set GraphResult to grError and change nothing.
void SetColor(std::uint16_t colour);
void SetFillStyle(std::uint16_t pattern, std::uint16_t colour);

// Painting. Everything is clipped to the drawing surface. Called before
// graphics are started, these print an error and end the process with
// status 1.
void Rectangle(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2);
void FillEllipse(std::int16_t x, std::int16_t y, std::uint16_t x_radius, std::uint16_t y_radius);
void FloodFill(std::int16_t x, std::int16_t y, std::uint16_t border);
void PutPixel(std::int16_t x, std::int16_t y, std::uint16_t colour);

// Colour of one pixel; 0 outside the surface or before graphics start.
std::uint16_t GetPixel(std::int16_t x, std::int16_t y);
