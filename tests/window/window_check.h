// What the window tests draw and how they check that the window shows it:
// the surface through the palette, every pixel, each colour as the
// window's visual can show it.
#pragma once

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <map>
#include <tuple>
#include <vector>

#include "graph.h"
#include "lorry_drawing.h"
#include "surface.h"
#include "window.h"
#include "x11_probe.h"

namespace window_check {

using test_support::PixelRgb;

// Every colour of the palette, in diagonal bands, plus outlines.
inline void DrawPaletteBands() {
    for (std::int16_t y = 0; y < graph::kScreenHeight; ++y)
        for (std::int16_t x = 0; x < graph::kScreenWidth; ++x)
            PutPixel(x, y, static_cast<std::uint16_t>((x / 8 + y / 8) % graph::kPaletteSize));
    SetColor(15);
    Rectangle(0, 0, graph::kScreenWidth - 1, graph::kScreenHeight - 1);
    Rectangle(100, 100, 300, 200);
}

// The lorry as the program draws it, and a swatch of every palette colour
// in a row above it.
inline void DrawLorryAndSwatches() {
    test_support::DrawLorryUpToWindowOutline();
    test_support::FillLorryWindow();
    for (std::int16_t colour = 0; colour < graph::kPaletteSize; ++colour) {
        SetFillStyle(1, static_cast<std::uint16_t>(colour));
        auto left = static_cast<std::int16_t>(20 + 32 * colour);
        FillEllipse(static_cast<std::int16_t>(left + 12), 40, 12, 12);
    }
}

inline PixelRgb PaletteRgb(int index) {
    graph::Rgb colour = graph::kDefaultPalette.at(static_cast<std::size_t>(index));
    return {colour.red, colour.green, colour.blue};
}

// The palette colour closest to what the screen shows.
inline PixelRgb NearestPaletteRgb(const PixelRgb& shown) {
    auto distance = [&](const PixelRgb& colour) {
        auto square = [](int a, int b) { return (a - b) * (a - b); };
        return square(shown.red, colour.red) + square(shown.green, colour.green) +
               square(shown.blue, colour.blue);
    };
    PixelRgb best = PaletteRgb(0);
    for (int index = 1; index < graph::kPaletteSize; ++index)
        if (distance(PaletteRgb(index)) < distance(best)) best = PaletteRgb(index);
    return best;
}

// How shown colours are held against the palette: exactly, to the bits the
// visual keeps, or (StaticColor, whose fixed colormap holds colours near
// the palette's) by the palette colour they are closest to.
enum class Match { exact, nearest };

// What the surface holds, through the palette, as a visual of that
// precision shows it.
inline std::vector<PixelRgb> ExpectedPicture(const test_support::ChannelBits& precision) {
    std::vector<PixelRgb> pixels;
    for (std::int16_t y = 0; y < graph::kScreenHeight; ++y)
        for (std::int16_t x = 0; x < graph::kScreenWidth; ++x)
            pixels.push_back(test_support::Quantise(PaletteRgb(GetPixel(x, y)), precision));
    return pixels;
}

inline std::vector<PixelRgb> Shown(test_support::X11Probe& probe, xcb_window_t window, Match match) {
    std::vector<PixelRgb> shown = probe.ReadRgb(window, graph::kScreenWidth, graph::kScreenHeight);
    if (match == Match::nearest) {
        std::map<std::tuple<int, int, int>, PixelRgb> nearest;  // a few colours, many pixels
        for (PixelRgb& pixel : shown) {
            auto [at, added] = nearest.try_emplace({pixel.red, pixel.green, pixel.blue});
            if (added) at->second = NearestPaletteRgb(pixel);
            pixel = at->second;
        }
    }
    return shown;
}

// The window shows the surface pixel for pixel, once the window thread
// has caught up.
inline void ExpectWindowShowsSurface(test_support::X11Probe& probe, xcb_window_t window,
                                     Match match = Match::exact) {
    std::vector<PixelRgb> expected =
        ExpectedPicture(match == Match::exact ? probe.Precision(window) : test_support::ChannelBits{});
    test_support::WaitUntil([&] { return Shown(probe, window, match) == expected; });
    std::vector<PixelRgb> shown = Shown(probe, window, match);
    ASSERT_EQ(shown.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(shown[i], expected[i]) << "at x=" << i % graph::kScreenWidth
                                         << " y=" << i / graph::kScreenWidth;
}

}  // namespace window_check
