// The kitty graphics protocol: an APC "G" command per piece. The first
// piece carries the keys (transmit and show, format, size, id), every piece
// says whether more follow (m=1) and asks for no answer (q=2).
#include <zlib.h>

#include <stdexcept>
#include <vector>

#include "client_library.h"
#include "picture_encoding.h"

namespace graph {
namespace {

constexpr std::size_t kPieceSize = 4096;  // the protocol's limit per command

std::vector<unsigned char> RgbRows(const DrawnRows& rows, const Palette& palette) {
    std::vector<unsigned char> rgb(static_cast<std::size_t>(rows.width()) * rows.height() * 3);
    unsigned char* out = rgb.data();
    for (int y = 0; y < rows.height(); ++y) {
        const std::uint8_t* row = rows.row(y);
        for (int x = 0; x < rows.width(); ++x, out += 3) {
            const Rgb& colour = palette[row[x] % kPaletteSize];
            out[0] = colour.red;
            out[1] = colour.green;
            out[2] = colour.blue;
        }
    }
    return rgb;
}

// zlib, opened the first time a kitty picture is encoded, so that a
// program whose window shows elsewhere never loads it. Only its header is
// used at build time.
class Zlib {
public:
    Zlib() {
        library_.Take("compressBound", compress_bound_);
        library_.Take("compress2", compress_);
    }
    bool available() const { return library_.complete(); }

    std::vector<unsigned char> Compress(const std::vector<unsigned char>& data) const {
        uLongf size = compress_bound_(static_cast<uLong>(data.size()));
        std::vector<unsigned char> compressed(size);
        if (compress_(compressed.data(), &size, data.data(), static_cast<uLong>(data.size()), 9) != Z_OK)
            throw std::bad_alloc();  // the only failure with a large enough buffer
        compressed.resize(size);
        return compressed;
    }

private:
    ClientLibrary library_{"libz.so.1"};
    decltype(&::compressBound) compress_bound_ = nullptr;
    decltype(&::compress2) compress_ = nullptr;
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
    // Without zlib the rows go as they are: about 1.2 MB instead of 2.5 KB
    // for the lorry, but shown all the same.
    const Zlib& zlib = TheZlib();
    const std::vector<unsigned char> rgb = RgbRows(rows, palette);
    const std::string payload = Base64(zlib.available() ? zlib.Compress(rgb) : rgb);
    const std::string compression = zlib.available() ? "o=z," : "";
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
