/*
 * Turns screenshots back into palette indices and checks them against an expected picture.
 * PixelAt() reads one real pixel and SurfacePixel() folds a scale x scale block of them into one
 * index. Neither checks bounds, so each check first makes sure that the screenshot has the right
 * size or that the picture fits in it.
 */
#include "output_picture.h"

#include <png.h>

#include "lorry_program.h"
#include "x11_probe.h"

namespace test_support {
namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

int PixelAt(const Weston::Screenshot& shot, int x, int y) {
    // Rows are packed, four bytes a pixel: in a shot 640 wide, (2, 1) starts at byte (640 + 2) * 4
    // = 2568.
    const auto* rgba = &shot.rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(shot.width) +
                                   static_cast<std::size_t>(x)) * 4];
    if (rgba[3] != 255) return -1;
    return PaletteIndex({rgba[0], rgba[1], rgba[2]});
}

::testing::AssertionResult SizeMatches(const Weston::Screenshot& shot, int scale) {
    if (shot.width == kWidth * scale && shot.height == kHeight * scale) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "screenshot of " << shot.width << "x" << shot.height
                                         << ", expected " << kWidth * scale << "x" << kHeight * scale;
}

}  // namespace

Weston::Screenshot ReadPng(const std::string& path) {
    Weston::Screenshot shot;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return shot;
    // Makes libpng convert whatever the file holds to four bytes a pixel. It has to be set before
    // PNG_IMAGE_SIZE, which depends on it.
    image.format = PNG_FORMAT_RGBA;
    std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means rows without padding, as PixelAt() expects.
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return shot;
    shot.width = static_cast<int>(image.width);
    shot.height = static_cast<int>(image.height);
    shot.rgba = std::move(pixels);
    return shot;
}

int SurfacePixel(const Weston::Screenshot& shot, int scale, int x, int y) {
    // The top-left pixel sets the colour the rest must match: at scale 2, surface pixel (3, 5)
    // covers columns 6 and 7 of rows 10 and 11.
    const int colour = PixelAt(shot, x * scale, y * scale);
    for (int dy = 0; dy < scale; ++dy)
        for (int dx = 0; dx < scale; ++dx)
            if (PixelAt(shot, x * scale + dx, y * scale + dy) != colour) return -1;
    return colour;
}

::testing::AssertionResult OutputShows(const Weston::Screenshot& shot, int scale, const PaletteAt& expected) {
    if (auto size = SizeMatches(shot, scale); !size) return size;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (int shown = SurfacePixel(shot, scale, x, y); shown != expected(x, y))
                return ::testing::AssertionFailure()
                       << "pixel " << x << "," << y << " shows " << shown << ", expected " << expected(x, y);
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult LorryInScreenshot(const Weston::Screenshot& shot, int left, int top) {
    // In a shot 1024 wide the largest left that fits is 1024 - 640 = 384.
    if (left < 0 || top < 0 || left + kWidth > shot.width || top + kHeight > shot.height)
        return ::testing::AssertionFailure() << "a picture at " << left << "," << top << " does not fit a screenshot of "
                                             << shot.width << "x" << shot.height;
    return LorryPictureMatches([&](int x, int y) { return PixelAt(shot, left + x, top + y); }, kYellow);
}

::testing::AssertionResult LorryOnOutput(const Weston& weston) {
    const Weston::Screenshot shot = weston.TakeScreenshot();
    if (auto size = SizeMatches(shot, weston.scale()); !size) return size;
    return LorryPictureMatches([&](int x, int y) { return SurfacePixel(shot, weston.scale(), x, y); }, kYellow);
}

::testing::AssertionResult WaitForLorryOnOutput(const Weston& weston) {
    // Each try takes a new screenshot. The bool drops the failure message, so after a timeout one
    // more try supplies it, and that try may still succeed.
    if (WaitUntil([&] { return bool(LorryOnOutput(weston)); }, 30s)) return ::testing::AssertionSuccess();
    return LorryOnOutput(weston);
}

}  // namespace test_support
