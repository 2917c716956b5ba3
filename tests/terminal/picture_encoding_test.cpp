// The sixel and kitty encoders and the fitting of the picture, checked by
// decoding what they write back into palette indices.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "lorry_picture.h"
#include "lorry_surface.h"
#include "picture_encoding.h"
#include "picture_fit.h"
#include "terminal_stream.h"

namespace {

using graph::Surface;
using test_support::TerminalPicture;

Surface RandomSurface(int width, int height, unsigned seed, int colours = graph::kPaletteSize) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> colour(0, colours - 1);
    Surface surface(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) surface.set_pixel(x, y, static_cast<std::uint8_t>(colour(random)));
    return surface;
}

std::optional<TerminalPicture> Decode(const std::string& bytes) {
    auto found = test_support::FindPicture(bytes, 0);
    if (!found || found->end != bytes.size()) return std::nullopt;
    return found->picture;
}

::testing::AssertionResult SamePixels(const Surface& surface, const std::optional<TerminalPicture>& picture) {
    if (!picture) return ::testing::AssertionFailure() << "the picture does not decode";
    if (picture->width != surface.width() || picture->height != surface.height())
        return ::testing::AssertionFailure() << "size " << picture->width << "x" << picture->height;
    for (int y = 0; y < surface.height(); ++y)
        for (int x = 0; x < surface.width(); ++x)
            if (picture->at(x, y) != surface.pixel(x, y))
                return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is "
                                                     << picture->at(x, y) << ", not "
                                                     << int{surface.pixel(x, y)};
    return ::testing::AssertionSuccess();
}

graph::DrawnRows AllDrawn(const Surface& surface) { return graph::DrawnRows(surface, surface.bounds()); }

std::string Encode(TerminalPicture::Format format, const graph::DrawnRows& rows) {
    return format == TerminalPicture::Format::sixel ? graph::EncodeSixel(rows, graph::kDefaultPalette)
                                                    : graph::EncodeKitty(rows, graph::kDefaultPalette, 1);
}
std::string Encode(TerminalPicture::Format format, const Surface& surface) {
    return Encode(format, AllDrawn(surface));
}

class Encoding : public ::testing::TestWithParam<TerminalPicture::Format> {};

// Sizes that are and are not whole bands of six rows, every colour next to
// every other: the worst case for both encoders.
TEST_P(Encoding, EveryPixelComesBackInItsColour) {
    for (auto [width, height] : {std::pair{1, 1}, {7, 5}, {13, 6}, {64, 13}, {640, 480}}) {
        Surface surface = RandomSurface(width, height, static_cast<unsigned>(width * 1000 + height));
        EXPECT_TRUE(SamePixels(surface, Decode(Encode(GetParam(), surface)))) << width << "x" << height;
    }
}

TEST_P(Encoding, BlackIsPaintedToo) {
    Surface surface(20, 14);
    EXPECT_TRUE(SamePixels(surface, Decode(Encode(GetParam(), surface))));
}

// Rows outside what was drawn are black without being read: here they
// hold colours that a read would show.
TEST_P(Encoding, RowsOutsideTheDrawnAreaComeOutBlack) {
    const Surface surface = RandomSurface(30, 20, 3);
    Surface expected(30, 20);
    for (int y = 7; y <= 11; ++y)
        for (int x = 0; x < 30; ++x) expected.set_pixel(x, y, surface.pixel(x, y));
    const graph::DrawnRows rows(surface, graph::Rect{4, 7, 9, 11});
    EXPECT_TRUE(SamePixels(expected, Decode(Encode(GetParam(), rows))));
}

TEST_P(Encoding, TheLorryComesBackWhole) {
    const std::string bytes = Encode(GetParam(), test_support::LorrySurface());
    std::optional<TerminalPicture> picture = Decode(bytes);
    ASSERT_TRUE(picture);
    EXPECT_TRUE(test_support::LorryPictureMatches([&](int x, int y) { return picture->at(x, y); },
                                                  test_support::kYellow));
    // Small enough for a slow line: 8 KB as sixel, 7 KB as kitty graphics.
    EXPECT_LE(bytes.size(), GetParam() == TerminalPicture::Format::sixel ? 8192u : 7168u);
    std::printf("lorry picture: %zu bytes\n", bytes.size());
}

INSTANTIATE_TEST_SUITE_P(Formats, Encoding,
                         ::testing::Values(TerminalPicture::Format::sixel, TerminalPicture::Format::kitty),
                         [](const auto& test) {
                             return test.param == TerminalPicture::Format::sixel ? "sixel" : "kitty";
                         });

TEST(KittyEncoding, ComesInPiecesOfAtMost4096BytesEachAskingForNoAnswer) {
    const std::string bytes = graph::EncodeKitty(AllDrawn(RandomSurface(200, 100, 7)), graph::kDefaultPalette, 5);
    int pieces = 0;
    for (std::size_t at = 0; at < bytes.size(); ++pieces) {
        const std::size_t end = bytes.find("\033\\", at);
        ASSERT_NE(end, std::string::npos);
        const std::string command = bytes.substr(at, end - at);
        const std::size_t semicolon = command.find(';');
        EXPECT_LE(command.size() - semicolon - 1, 4096u);
        EXPECT_NE(command.substr(0, semicolon).find("q=2"), std::string::npos) << command.substr(0, 40);
        at = end + 2;
    }
    EXPECT_GT(pieces, 1);
}

struct Fit {
    int columns, rows;
    double cell_width, cell_height;
    int factor;
};

// 80x24 cells of 6x13 pixels leave 480x299 without the last row: half size.
TEST(PictureFit, TheSmallestWholeFactorThatFits) {
    const Fit fits[] = {
        {120, 45, 6, 13, 1}, {80, 24, 6, 13, 2}, {107, 38, 6, 13, 1}, {106, 38, 6, 13, 2},
        {107, 37, 6, 13, 2}, {40, 12, 6, 13, 4}, {80, 25, 8, 16, 2},  {80, 31, 8, 16, 1},
        {80, 24, 0, 0, 1},   {1, 2, 1, 1, 640},
        // cells of a fraction of a pixel: 626 and 640 pixels in 65 columns
        {65, 30, 626.0 / 65, 19.3, 2}, {65, 30, 640.0 / 65, 19.3, 1}, {65, 26, 640.0 / 65, 19.3, 1},
        {65, 25, 640.0 / 65, 19.3, 2},
    };
    for (const Fit& fit : fits) {
        graph::PixelArea area =
            graph::PictureArea({fit.columns, fit.rows, fit.cell_width, fit.cell_height});
        EXPECT_EQ(graph::FittingFactor(640, 480, area), fit.factor)
            << fit.columns << "x" << fit.rows << " cells of " << fit.cell_width << "x" << fit.cell_height;
    }
}

TEST(PictureFit, ScaledDownEveryBlockKeepsAColourOfItsOwn) {
    for (int factor : {2, 3, 5}) {
        const Surface surface = RandomSurface(101, 67, static_cast<unsigned>(factor), 3);
        const Surface scaled = graph::ScaleDown(AllDrawn(surface), factor);
        EXPECT_TRUE(test_support::ShowsBlocksOf(surface, test_support::PictureOf(scaled), factor))
            << "factor " << factor;
    }
}

// The lorry's one-pixel outlines stay whole at half and a third of its size,
// but where they meet another outline.
TEST(PictureFit, OutlinesStayVisible) {
    const Surface lorry = test_support::LorrySurface();
    for (int factor : {2, 3}) {
        const Surface scaled = graph::ScaleDown(AllDrawn(lorry), factor);
        EXPECT_TRUE(test_support::ShowsBlocksOf(lorry, test_support::PictureOf(scaled), factor));
        for (int y = 284; y <= 360; ++y)  // the side the cab and the cargo box share
            EXPECT_EQ(scaled.pixel(220 / factor, y / factor), test_support::kRed) << "factor " << factor << " y " << y;
        for (int x = 156; x <= 376; ++x) {  // the bottom line, but where the shared side meets it
            if (x >= 218 && x <= 222) continue;
            EXPECT_EQ(scaled.pixel(x / factor, 365 / factor), test_support::kRed) << "factor " << factor << " x " << x;
        }
    }
}

}  // namespace
