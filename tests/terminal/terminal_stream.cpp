/*
 * Turns the bytes a program writes to a terminal back into pictures made of palette indices, and
 * compares such pictures with a surface. FindPicture cuts the first complete picture out of the
 * output and passes it to the sixel or the kitty decoder; both look colours up with
 * PaletteIndexNear. In a decoded picture -1 is a pixel never painted and -2 a colour the palette
 * lacks, and ShowsBlocksOf rejects both. No state outlives a call.
 */
#include "terminal_stream.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>

#include "surface.h"

namespace test_support {
namespace {

// Scales 0..255 to the 0..100 that sixel colours use, rounding to the nearest: 170 gives 17127 /
// 255 = 67.
int Percent(int channel) { return (channel * 100 + 127) / 255; }

// Reads "n;n;n" at `at`, moving past it.
std::vector<int> Numbers(std::string_view text, std::size_t& at) {
    // An empty field before a semicolon counts as 0, so ";5" gives 0 and 5, while a semicolon at
    // the end adds nothing. Reading stops at the first character that fits neither, which is left
    // for the caller; with no number at all the result is empty.
    std::vector<int> numbers;
    while (at < text.size()) {
        int value = 0;
        bool digits = false;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            value = value * 10 + (text[at++] - '0');
            digits = true;
        }
        if (!digits && (at >= text.size() || text[at] != ';')) break;
        numbers.push_back(value);
        if (at < text.size() && text[at] == ';') ++at;
        else break;
    }
    return numbers;
}

// The pen is column x in a band of six pixel rows. DecodeSixel fills the registers with -2 first,
// so selecting one that was never defined does not pass for palette colour 0.
struct SixelDecoder {
    TerminalPicture picture;
    std::array<int, 256> registers{};
    int colour = 0;
    int x = 0;
    int band = 0;

    // The character less '?' is six bits, the lowest being the top row: '@' paints only the top
    // pixel, '~' all six. Clear bits leave what an earlier colour painted in the band. The pen
    // moves on past the right edge, but pixels outside the picture are dropped.
    void Paint(char sixel, int count) {
        const int bits = sixel - '?';
        for (int i = 0; i < count; ++i, ++x) {
            for (int bit = 0; bit < 6; ++bit) {
                const int y = band * 6 + bit;
                if ((bits >> bit & 1) && x < picture.width && y < picture.height)
                    picture.pixels[static_cast<std::size_t>(y) * picture.width + x] = colour;
            }
        }
    }

    // One number selects a register; five define it and select it as well. Any other count fails
    // the whole picture.
    bool Colour(std::string_view body, std::size_t& at) {
        std::vector<int> numbers = Numbers(body, at);
        if (numbers.empty() || numbers[0] < 0 || numbers[0] > 255) return false;
        if (numbers.size() == 5) {
            // Only colour space 2, RGB in percent, is accepted.
            if (numbers[1] != 2) return false;
            // The tolerance of one lets the program round differently: for 170, both 66 and 67
            // match.
            registers[numbers[0]] = PaletteIndexNear(numbers[2], numbers[3], numbers[4], 1, Percent);
        } else if (numbers.size() != 1) {
            return false;
        }
        colour = registers[numbers[0]];
        return true;
    }

    bool Decode(std::string_view body) {
        std::size_t at = 0;
        while (at < body.size()) {
            const char byte = body[at++];
            if (byte == '"') {
                std::vector<int> numbers = Numbers(body, at);
                // The first two numbers are the pixel aspect ratio, which must be 1:1; the other
                // two are width and height.
                if (numbers.size() != 4 || numbers[0] != 1 || numbers[1] != 1) return false;
                picture.width = numbers[2];
                picture.height = numbers[3];
                picture.pixels.assign(static_cast<std::size_t>(picture.width) * picture.height, -1);
            } else if (byte == '#') {
                if (!Colour(body, at)) return false;
            } else if (byte == '!') {
                std::vector<int> count = Numbers(body, at);
                // A repeat needs exactly one count and a character after it: "!12~" paints twelve
                // full columns.
                if (count.size() != 1 || at >= body.size()) return false;
                Paint(body[at++], count[0]);
            } else if (byte == '$') {
                // Back to the left edge of the same band, so that another colour can be laid over
                // it.
                x = 0;
            } else if (byte == '-') {
                x = 0;
                ++band;
            } else if (byte >= '?' && byte <= '~') {
                Paint(byte, 1);
            } else {
                // Line breaks between the data end up here too and fail the picture.
                return false;
            }
        }
        return picture.width > 0;
    }
};

// Collects six bits for each character and emits a byte whenever eight are there. "TQ==" gives 19
// and 16, so 1232 with 12 bits; shifted right by 4 that is 77, 'M'. Decoding ends at the first
// '=', and leftover bits are dropped.
std::optional<std::string> Base64Decode(std::string_view text) {
    std::string out;
    unsigned value = 0;
    int bits = 0;
    for (char c : text) {
        int digit;
        if (c >= 'A' && c <= 'Z') digit = c - 'A';
        else if (c >= 'a' && c <= 'z') digit = c - 'a' + 26;
        else if (c >= '0' && c <= '9') digit = c - '0' + 52;
        else if (c == '+') digit = 62;
        else if (c == '/') digit = 63;
        else if (c == '=') break;
        else return std::nullopt;
        value = value << 6 | static_cast<unsigned>(digit);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>(value >> bits & 0xff);
        }
    }
    return out;
}

// The value of key `name` in "a=T,f=24,...", or -1.
int KeyValue(std::string_view keys, std::string_view name) {
    for (std::size_t start = 0; start < keys.size();) {
        std::size_t comma = keys.find(',', start);
        if (comma == std::string_view::npos) comma = keys.size();
        std::string_view pair = keys.substr(start, comma - start);
        // The '=' must follow the name directly, so a longer key that begins with it does not
        // match. A value that is no number, like the T of "a=T", reads as 0.
        if (pair.size() > name.size() && pair.substr(0, name.size()) == name && pair[name.size()] == '=')
            return std::atoi(std::string(pair.substr(name.size() + 1)).c_str());
        start = comma + 1;
    }
    return -1;
}

}  // namespace

// `channel` converts the palette's values to the unit of the arguments, such as percent. The
// lowest matching index wins.
int PaletteIndexNear(int red, int green, int blue, int tolerance, int (*channel)(int)) {
    for (int index = 0; index < graph::kPaletteSize; ++index) {
        const graph::Rgb& rgb = graph::kDefaultPalette[index];
        if (std::abs(channel(rgb.red) - red) <= tolerance && std::abs(channel(rgb.green) - green) <= tolerance &&
            std::abs(channel(rgb.blue) - blue) <= tolerance)
            return index;
    }
    return -2;
}

std::optional<TerminalPicture> DecodeSixel(std::string_view sequence) {
    // The sequence must be exactly one picture, with nothing between P and q. The length check
    // keeps the subtraction of 5 below from wrapping.
    if (sequence.substr(0, 3) != "\033Pq" || sequence.size() < 5 ||
        sequence.substr(sequence.size() - 2) != "\033\\")
        return std::nullopt;
    SixelDecoder decoder;
    decoder.registers.fill(-2);
    if (!decoder.Decode(sequence.substr(3, sequence.size() - 5))) return std::nullopt;
    decoder.picture.format = TerminalPicture::Format::sixel;
    return decoder.picture;
}

// Joins the base64 pieces of all commands, then decodes and inflates them as one. Only the first
// command has to describe the picture.
std::optional<TerminalPicture> DecodeKitty(std::string_view commands) {
    std::string payload;
    int width = -1;
    int height = -1;
    for (std::size_t at = 0; at < commands.size();) {
        if (commands.substr(at, 3) != "\033_G") return std::nullopt;
        const std::size_t end = commands.find("\033\\", at);
        const std::size_t semicolon = commands.find(';', at);
        // A missing semicolon is npos, greater than any position, so this comparison rejects it
        // too.
        if (end == std::string_view::npos || semicolon > end) return std::nullopt;
        const std::string_view keys = commands.substr(at + 3, semicolon - at - 3);
        if (at == 0) {
            // f=24 is three bytes per pixel; q=2 tells the terminal to send no replies, which
            // would otherwise arrive as input.
            if (KeyValue(keys, "f") != 24 || KeyValue(keys, "q") != 2) return std::nullopt;
            width = KeyValue(keys, "s");
            height = KeyValue(keys, "v");
        }
        payload += commands.substr(semicolon + 1, end - semicolon - 1);
        at = end + 2;
    }
    std::optional<std::string> compressed = Base64Decode(payload);
    // Size keys that were absent are still -1 here, as they are when there was no command.
    if (!compressed || width <= 0 || height <= 0) return std::nullopt;
    std::string rgb(static_cast<std::size_t>(width) * height * 3, '\0');
    // Goes in as the room available and comes back as the length written. Too much data makes
    // uncompress fail; too little is caught by comparing the sizes.
    uLongf size = static_cast<uLongf>(rgb.size());
    if (uncompress(reinterpret_cast<Bytef*>(rgb.data()), &size,
                   reinterpret_cast<const Bytef*>(compressed->data()),
                   static_cast<uLong>(compressed->size())) != Z_OK ||
        size != rgb.size())
        return std::nullopt;
    TerminalPicture picture;
    picture.format = TerminalPicture::Format::kitty;
    picture.width = width;
    picture.height = height;
    // Without the casts a signed char would turn 170 into -86. These bytes are exact, hence no
    // tolerance.
    for (std::size_t i = 0; i < rgb.size(); i += 3)
        picture.pixels.push_back(PaletteIndexNear(static_cast<unsigned char>(rgb[i]),
                                                   static_cast<unsigned char>(rgb[i + 1]),
                                                   static_cast<unsigned char>(rgb[i + 2]), 0));
    return picture;
}

// Pixels go in row by row, the order the decoders use.
TerminalPicture PictureOf(const graph::Surface& surface) {
    TerminalPicture picture;
    picture.width = surface.width();
    picture.height = surface.height();
    for (int y = 0; y < surface.height(); ++y)
        for (int x = 0; x < surface.width(); ++x) picture.pixels.push_back(surface.pixel(x, y));
    return picture;
}

::testing::AssertionResult ShowsBlocksOf(const graph::Surface& surface, const TerminalPicture& picture,
                                         int factor) {
    // Sizes round up: 5 columns at factor 2 make 3 blocks, the last one column wide.
    if (picture.width != (surface.width() + factor - 1) / factor ||
        picture.height != (surface.height() + factor - 1) / factor)
        return ::testing::AssertionFailure() << "size " << picture.width << "x" << picture.height;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            // A block may show any colour it contains, but not 0 if it holds another, so thin
            // lines must survive the shrinking. At factor 1 this means equality.
            bool has[graph::kPaletteSize] = {};
            bool coloured = false;
            for (int by = y * factor; by < std::min((y + 1) * factor, surface.height()); ++by)
                for (int bx = x * factor; bx < std::min((x + 1) * factor, surface.width()); ++bx) {
                    has[surface.pixel(bx, by)] = true;
                    coloured = coloured || surface.pixel(bx, by) != 0;
                }
            const int shown = picture.at(x, y);
            // Negative values are ruled out before `shown` is used as an index.
            if (shown < 0 || !has[shown] || (coloured && shown == 0))
                return ::testing::AssertionFailure() << "block (" << x << ", " << y << ") shown as " << shown;
        }
    }
    return ::testing::AssertionSuccess();
}

// Nothing is returned while no complete picture is there, so more output may still help. A
// complete but malformed one does return its end, with an empty picture.
std::optional<FoundPicture> FindPicture(std::string_view output, std::size_t from) {
    const std::size_t sixel = output.find("\033Pq", from);
    const std::size_t kitty = output.find("\033_Ga=T", from);
    if (sixel == std::string_view::npos && kitty == std::string_view::npos) return std::nullopt;
    // npos is the largest value, so this also holds when only a sixel picture was found.
    if (sixel < kitty) {
        const std::size_t end = output.find("\033\\", sixel);
        if (end == std::string_view::npos) return std::nullopt;
        return FoundPicture{end + 2, DecodeSixel(output.substr(sixel, end + 2 - sixel))};
    }
    // Pieces follow one another up to the one that says no more follow.
    for (std::size_t at = kitty;;) {
        const std::size_t end = output.find("\033\\", at);
        if (end == std::string_view::npos) return std::nullopt;
        const std::string_view command = output.substr(at, end - at);
        // Cut at the semicolon so that "m=0" is looked for among the keys and not in the payload.
        const std::string_view keys = command.substr(0, command.find(';'));
        if (keys.find("m=0") != std::string_view::npos)
            return FoundPicture{end + 2, DecodeKitty(output.substr(kitty, end + 2 - kitty))};
        at = end + 2;
    }
}

}  // namespace test_support
