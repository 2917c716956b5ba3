// Built and run on the build machine, not on Windows: draws the lorry with
// the graphics library's own rasteriser (no window) and writes lorry.exe's
// icon from the picture, at 16, 32, 48 and 256 pixels.
//   lorry_icon OUTPUT.ico
// The icon shows the square of the picture around the lorry; the black
// background becomes transparent, and each icon pixel is the average of the
// picture's pixels it covers, so the small sizes keep the colours and lose
// no shape outright. 16 to 48 pixels are 32-bit bitmaps, which every
// Windows reads; 256 is a PNG, as Windows (Vista on) stores large icons.
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "graph.h"
#include "lorry_drawing.h"
#include "surface.h"

namespace {

// The lorry lies within x = 150..380, y = 199..430 of the picture.
constexpr int kCropLeft = 145;
constexpr int kCropTop = 195;
constexpr int kCropSide = 240;
constexpr int kIconSizes[] = {16, 32, 48, 256};
constexpr int kLargestBitmap = 48;

struct Rgba {
    std::uint8_t red = 0, green = 0, blue = 0, alpha = 0;
};

// Rows top to bottom.
using Image = std::vector<Rgba>;

// The picture's pixels one icon pixel covers along one axis: at least one.
std::pair<int, int> Covered(int index, int size) {
    int first = index * kCropSide / size;
    int end = std::max(first + 1, (index + 1) * kCropSide / size);
    return {first, end};
}

Rgba Average(int column, int row, int size) {
    auto [left, right] = Covered(column, size);
    auto [top, bottom] = Covered(row, size);
    unsigned red = 0, green = 0, blue = 0, shown = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) {
            auto colour = GetPixel(static_cast<std::int16_t>(kCropLeft + x), static_cast<std::int16_t>(kCropTop + y));
            if (colour == 0) continue;  // the background
            const graph::Rgb& rgb = graph::kDefaultPalette[colour];
            red += rgb.red, green += rgb.green, blue += rgb.blue, ++shown;
        }
    if (shown == 0) return {};
    unsigned all = static_cast<unsigned>((right - left) * (bottom - top));
    return {static_cast<std::uint8_t>(red / shown), static_cast<std::uint8_t>(green / shown),
            static_cast<std::uint8_t>(blue / shown), static_cast<std::uint8_t>((255 * shown + all / 2) / all)};
}

Image IconImage(int size) {
    Image image;
    for (int row = 0; row < size; ++row)
        for (int column = 0; column < size; ++column) image.push_back(Average(column, row, size));
    return image;
}

void PutLittle(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i) & 0xff);
}

void PutBig(std::string& out, std::uint32_t value) {
    for (int i = 3; i >= 0; --i) out += static_cast<char>(value >> (8 * i) & 0xff);
}

// An icon bitmap: a BITMAPINFOHEADER of twice the height, the colour rows
// bottom up in BGRA, then the 1-bit mask (set: transparent), each row
// padded to 4 bytes.
std::string BitmapImage(const Image& image, int size) {
    std::string out;
    for (std::uint32_t field : {40u, std::uint32_t(size), std::uint32_t(2 * size)}) PutLittle(out, field, 4);
    PutLittle(out, 1, 2);   // planes
    PutLittle(out, 32, 2);  // bits per pixel
    for (int i = 0; i < 6; ++i) PutLittle(out, 0, 4);
    for (int row = size - 1; row >= 0; --row)
        for (int column = 0; column < size; ++column) {
            const Rgba& pixel = image[row * size + column];
            out += {char(pixel.blue), char(pixel.green), char(pixel.red), char(pixel.alpha)};
        }
    const int mask_row = (size + 31) / 32 * 4;
    for (int row = size - 1; row >= 0; --row) {
        std::string bits(mask_row, '\0');
        for (int column = 0; column < size; ++column)
            if (image[row * size + column].alpha == 0) bits[column / 8] |= char(0x80 >> column % 8);
        out += bits;
    }
    return out;
}

void PutChunk(std::string& out, const char* type, const std::string& data) {
    PutBig(out, static_cast<std::uint32_t>(data.size()));
    std::string typed = type + data;
    out += typed;
    auto bytes = reinterpret_cast<const Bytef*>(typed.data());
    PutBig(out, static_cast<std::uint32_t>(crc32(0, bytes, static_cast<uInt>(typed.size()))));
}

// A PNG of 8-bit RGBA, every row unfiltered, deflated by zlib.
std::string PngImage(const Image& image, int size) {
    std::string rows;
    for (int row = 0; row < size; ++row) {
        rows += '\0';
        for (int column = 0; column < size; ++column) {
            const Rgba& pixel = image[row * size + column];
            rows += {char(pixel.red), char(pixel.green), char(pixel.blue), char(pixel.alpha)};
        }
    }
    uLongf packed_size = compressBound(rows.size());
    std::string packed(packed_size, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size, reinterpret_cast<const Bytef*>(rows.data()),
              rows.size(), Z_BEST_COMPRESSION);
    packed.resize(packed_size);

    std::string header;
    PutBig(header, static_cast<std::uint32_t>(size));
    PutBig(header, static_cast<std::uint32_t>(size));
    header += {8, 6, 0, 0, 0};  // 8 bits a channel, RGBA, deflate, no filter, no interlace
    std::string out = "\x89PNG\r\n\x1a\n";
    PutChunk(out, "IHDR", header);
    PutChunk(out, "IDAT", packed);
    PutChunk(out, "IEND", "");
    return out;
}

// The icon file: a directory of one 16-byte entry per image, then the images.
std::string IconFile() {
    std::vector<std::string> images;
    for (int size : kIconSizes) {
        Image image = IconImage(size);
        images.push_back(size > kLargestBitmap ? PngImage(image, size) : BitmapImage(image, size));
    }
    std::string out;
    PutLittle(out, 0, 2);
    PutLittle(out, 1, 2);  // an icon, not a cursor
    PutLittle(out, static_cast<std::uint32_t>(images.size()), 2);
    std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        int size = kIconSizes[i];
        out += static_cast<char>(size % 256);  // 256 is written as 0
        out += static_cast<char>(size % 256);
        PutLittle(out, 0, 2);   // no colour table
        PutLittle(out, 1, 2);   // planes
        PutLittle(out, 32, 2);  // bits per pixel
        PutLittle(out, static_cast<std::uint32_t>(images[i].size()), 4);
        PutLittle(out, offset, 4);
        offset += static_cast<std::uint32_t>(images[i].size());
    }
    for (const std::string& image : images) out += image;
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: lorry_icon OUTPUT.ico\n");
        return 64;
    }
    std::int16_t driver = Detect;
    std::int16_t mode = 0;
    InitGraph(driver, mode, "");
    test_support::DrawLorry();
    std::string icon = IconFile();
    std::FILE* file = std::fopen(argv[1], "wb");
    if (!file || std::fwrite(icon.data(), 1, icon.size(), file) != icon.size() || std::fclose(file) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
