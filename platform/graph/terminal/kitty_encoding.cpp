// The kitty graphics protocol: an APC "G" command per piece. The first
// piece carries the keys (transmit and show, format, size, id), every piece
// says whether more follow (m=1) and asks for no answer (q=2).
#include <zlib.h>

#include <optional>
#include <vector>

#include "client_library.h"
#include "picture_encoding.h"

namespace graph {
namespace {

constexpr std::size_t kPieceSize = 4096;  // the protocol's limit per command

// The palette indices of one row as 24-bit RGB.
void ToRgb(const std::uint8_t* row, int width, const Palette& palette, unsigned char* out) {
    for (int x = 0; x < width; ++x, out += 3) {
        const Rgb& colour = palette[row[x] % kPaletteSize];
        out[0] = colour.red;
        out[1] = colour.green;
        out[2] = colour.blue;
    }
}

std::vector<unsigned char> RgbRows(const DrawnRows& rows, const Palette& palette) {
    const std::size_t row_bytes = static_cast<std::size_t>(rows.width()) * 3;
    std::vector<unsigned char> rgb(row_bytes * static_cast<std::size_t>(rows.height()));
    for (int y = 0; y < rows.height(); ++y)
        ToRgb(rows.row(y), rows.width(), palette, rgb.data() + row_bytes * static_cast<std::size_t>(y));
    return rgb;
}

// zlib, opened the first time a kitty picture is encoded, so that a
// program whose window shows elsewhere never loads it. Only its header is
// used at build time.
class Zlib {
public:
    Zlib() {
        library_.Take("deflateInit_", init_);
        library_.Take("deflate", deflate_);
        library_.Take("deflateEnd", end_);
    }

    // The rows as compressed 24-bit RGB, converted and compressed one row
    // at a time: the whole picture as RGB would be 900 kB of fresh memory
    // for a few kilobytes of output. None when zlib is missing or refuses
    // this header's version.
    std::optional<std::vector<unsigned char>> CompressRgb(const DrawnRows& rows, const Palette& palette) const {
        z_stream stream{};
        if (!library_.complete() || init_(&stream, kLevel, ZLIB_VERSION, sizeof stream) != Z_OK)
            return std::nullopt;
        std::vector<unsigned char> row(static_cast<std::size_t>(rows.width()) * 3);
        std::vector<unsigned char> compressed;
        for (int y = 0; y < rows.height(); ++y) {
            ToRgb(rows.row(y), rows.width(), palette, row.data());
            stream.next_in = row.data();
            stream.avail_in = static_cast<uInt>(row.size());
            Deflate(stream, Z_NO_FLUSH, compressed);
        }
        Deflate(stream, Z_FINISH, compressed);
        end_(&stream);
        return compressed;
    }

private:
    // The default level: for the lorry the highest took a third longer
    // (5.1 against 3.8 ms) to save 600 of its 3000 bytes.
    static constexpr int kLevel = Z_DEFAULT_COMPRESSION;

    // Runs deflate over the stream's input (and to its end, with Z_FINISH),
    // appending what comes out.
    void Deflate(z_stream& stream, int flush, std::vector<unsigned char>& compressed) const {
        unsigned char chunk[16384];
        do {
            stream.next_out = chunk;
            stream.avail_out = sizeof chunk;
            deflate_(&stream, flush);  // cannot fail on a stream it set up itself
            compressed.insert(compressed.end(), chunk, chunk + (sizeof chunk - stream.avail_out));
        } while (stream.avail_out == 0);
    }

    ClientLibrary library_{"libz.so.1"};
    decltype(&::deflateInit_) init_ = nullptr;
    decltype(&::deflate) deflate_ = nullptr;
    decltype(&::deflateEnd) end_ = nullptr;
};

const Zlib& TheZlib() {
    static const Zlib zlib;
    return zlib;
}

std::string Base64(const std::vector<unsigned char>& data) {
    static constexpr char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((data.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < data.size(); i += 3) {
        const std::size_t left = data.size() - i;
        unsigned value = static_cast<unsigned>(data[i]) << 16;
        if (left > 1) value |= static_cast<unsigned>(data[i + 1]) << 8;
        if (left > 2) value |= data[i + 2];
        out += kDigits[(value >> 18) & 63];
        out += kDigits[(value >> 12) & 63];
        out += left > 1 ? kDigits[(value >> 6) & 63] : '=';
        out += left > 2 ? kDigits[value & 63] : '=';
    }
    return out;
}

}  // namespace

std::string EncodeKitty(const DrawnRows& rows, const Palette& palette, int id) {
    // Without zlib the rows go as they are: about 1.2 MB instead of 3 KB
    // for the lorry, but shown all the same.
    const std::optional<std::vector<unsigned char>> compressed = TheZlib().CompressRgb(rows, palette);
    const std::string payload = Base64(compressed ? *compressed : RgbRows(rows, palette));
    const std::string compression = compressed ? "o=z," : "";
    std::string out;
    for (std::size_t start = 0; start < payload.size(); start += kPieceSize) {
        const bool more = start + kPieceSize < payload.size();
        out += "\033_G";
        if (start == 0)
            out += "a=T,f=24," + compression + "s=" + std::to_string(rows.width()) + ",v=" +
                   std::to_string(rows.height()) + ",i=" + std::to_string(id) + ",C=1,";
        out += more ? "m=1,q=2;" : "m=0,q=2;";
        out.append(payload, start, kPieceSize);
        out += "\033\\";
    }
    return out;
}

std::string DeleteKittyImage(int id) { return "\033_Ga=d,d=I,i=" + std::to_string(id) + ",q=2\033\\"; }

}  // namespace graph
