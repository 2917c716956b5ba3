/*
 * Picks the visual the graph window is created with and turns palette colours into pixel values
 * for it. ChooseVisual walks the depths and visuals of the screen and passes its pick to Describe,
 * which adds the image layout and, for TrueColor, the channel masks. The resulting kind decides
 * where pixels come from: TrueColourPixels computes them from the masks without asking the server,
 * while AllocatePaletteColours has to ask it for colormap cells. Nothing is kept between calls.
 */
#include "x11_visual.h"

#include <bit>
#include <vector>

#include "x11_connection.h"

namespace graph {
namespace {

// Fewer bits than this make a TrueColor visual a last resort: an 8-bit
// colormap shows the palette exactly.
constexpr int kFullTrueColourDepth = 15;
constexpr int kMinDepth = 8;

// An 8-bit channel value placed in the bits of one colour mask.
std::uint32_t ScaleToMask(std::uint8_t value, std::uint32_t mask) {
    // An empty mask would make countr_zero return 32 below, and shifting a 32-bit value that far
    // is undefined.
    if (mask == 0) return 0;
    int bits = std::popcount(mask);
    std::uint32_t scaled = value;
    if (bits < 8) {
        scaled >>= 8 - bits;
    } else {
        // Repeats the byte until the mask's width is covered, then drops the surplus low bits: for
        // 10 bits, 252 (0xFC) becomes 0xFCFC, and shifted right by 6 gives 1011 of 1023.
        for (int filled = 8; filled < bits; filled += 8) scaled = (scaled << 8) | value;
        scaled >>= (bits + 7) / 8 * 8 - bits;
    }
    return (scaled << std::countr_zero(mask)) & mask;
}

int ColourBits(const xcb_visualtype_t& visual) {
    return std::popcount(visual.red_mask) + std::popcount(visual.green_mask) +
           std::popcount(visual.blue_mask);
}

std::uint32_t DepthMask(std::uint8_t depth) {
    // Depth 32 is handled apart because a shift by the full width of the type is undefined; depth
    // 24 gives 0xFFFFFF.
    return depth >= 32 ? ~std::uint32_t{0} : (std::uint32_t{1} << depth) - 1;
}

// The image layout of a depth, when it is one we convert to.
std::optional<ImageFormat> ImageFormatOf(const xcb_setup_t* setup, std::uint8_t depth) {
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it)) {
        const xcb_format_t& format = *it.data;
        if (format.depth != depth) continue;
        // The first entry for the depth decides: at 24 bits per pixel, for instance, the search
        // ends without a layout.
        if (format.bits_per_pixel != 8 && format.bits_per_pixel != 16 && format.bits_per_pixel != 32)
            return std::nullopt;
        bool server_big_endian = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
        bool we_big_endian = std::endian::native == std::endian::big;
        return ImageFormat{format.bits_per_pixel, format.scanline_pad, server_big_endian != we_big_endian};
    }
    return std::nullopt;
}

std::optional<WindowVisual> Describe(const xcb_setup_t* setup, const xcb_visualtype_t& visual,
                                     std::uint8_t depth) {
    auto image = ImageFormatOf(setup, depth);
    if (!image) return std::nullopt;
    WindowVisual described{visual.visual_id, depth, VisualKind::indexed, {}, *image};
    if (visual._class == XCB_VISUAL_CLASS_TRUE_COLOR) {
        described.kind = VisualKind::true_colour;
        std::uint32_t colour = visual.red_mask | visual.green_mask | visual.blue_mask;
        // At depth 32 with three 8-bit masks in the low bytes this leaves 0xFF000000 as alpha; at
        // depth 24 it leaves 0.
        described.format = {visual.red_mask, visual.green_mask, visual.blue_mask, DepthMask(depth) & ~colour};
    }
    return described;
}

// The depth is carried along because xcb_visualtype_t does not hold it. The pointer leads into the
// connection's setup data, so it must not outlive the connection; null means nothing was found.
struct FoundVisual {
    const xcb_visualtype_t* visual = nullptr;
    std::uint8_t depth = 0;
};

FoundVisual FindVisual(const xcb_screen_t* screen, xcb_visualid_t id) {
    for (auto depth = xcb_screen_allowed_depths_iterator(screen); depth.rem; xcb_depth_next(&depth))
        for (auto visual = xcb_depth_visuals_iterator(depth.data); visual.rem; xcb_visualtype_next(&visual))
            if (visual.data->visual_id == id) return {visual.data, depth.data->depth};
    return {};
}

// Most colour bits first; of equals the shallower, which has no alpha
// channel for a compositor to blend.
bool Better(const FoundVisual& candidate, const FoundVisual& best) {
    if (!best.visual) return true;
    int candidate_bits = ColourBits(*candidate.visual);
    int best_bits = ColourBits(*best.visual);
    // With 24 colour bits each, depth 24 beats depth 32; 30 colour bits beat both. On a full tie
    // the visual listed first stays.
    return candidate_bits > best_bits || (candidate_bits == best_bits && candidate.depth < best.depth);
}

std::optional<WindowVisual> DeepestTrueColour(const xcb_setup_t* setup, const xcb_screen_t* screen) {
    FoundVisual best;
    for (auto depth = xcb_screen_allowed_depths_iterator(screen); depth.rem; xcb_depth_next(&depth)) {
        // Depths without a usable image layout are passed over here, so that one of them cannot
        // win and then fail in Describe.
        if (depth.data->depth < kFullTrueColourDepth || !ImageFormatOf(setup, depth.data->depth)) continue;
        for (auto visual = xcb_depth_visuals_iterator(depth.data); visual.rem; xcb_visualtype_next(&visual)) {
            FoundVisual candidate{visual.data, depth.data->depth};
            bool true_colour = visual.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR;
            if (true_colour && Better(candidate, best)) best = candidate;
        }
    }
    if (!best.visual) return std::nullopt;
    return Describe(setup, *best.visual, best.depth);
}

// Describe marks whatever is not TrueColor as indexed, so a class let through here must work with
// cells from AllocatePaletteColours.
bool ShowsColourAtAnyDepth(const xcb_visualtype_t& visual) {
    return visual._class == XCB_VISUAL_CLASS_TRUE_COLOR || visual._class == XCB_VISUAL_CLASS_PSEUDO_COLOR ||
           visual._class == XCB_VISUAL_CLASS_STATIC_COLOR;
}

}  // namespace

std::uint32_t PixelValue(const Rgb& colour, const PixelFormat& format) {
    return ScaleToMask(colour.red, format.red_mask) | ScaleToMask(colour.green, format.green_mask) |
           ScaleToMask(colour.blue, format.blue_mask) | format.alpha_mask;
}

std::optional<WindowVisual> ChooseVisual(const xcb_setup_t* setup, const xcb_screen_t* screen) {
    FoundVisual root = FindVisual(screen, screen->root_visual);
    if (!root.visual) return std::nullopt;
    // A root visual whose depth has no usable image layout falls through to the search below.
    if (root.visual->_class == XCB_VISUAL_CLASS_TRUE_COLOR && root.depth >= kFullTrueColourDepth)
        if (auto chosen = Describe(setup, *root.visual, root.depth)) return chosen;
    if (auto deepest = DeepestTrueColour(setup, screen)) return deepest;
    if (root.depth >= kMinDepth && ShowsColourAtAnyDepth(*root.visual))
        return Describe(setup, *root.visual, root.depth);
    return std::nullopt;
}

PalettePixels TrueColourPixels(const PixelFormat& format) {
    PalettePixels pixels{};
    for (int i = 0; i < kPaletteSize; ++i) pixels[i] = PixelValue(kDefaultPalette[i], format);
    return pixels;
}

std::optional<PalettePixels> AllocatePaletteColours(xcb_connection_t* connection, xcb_colormap_t colormap) {
    // The protocol's channels are 16 bits: 257 maps 255 to 65535.
    constexpr std::uint16_t kWiden = 257;
    std::array<xcb_alloc_color_cookie_t, kPaletteSize> cookies;
    // All requests go out before the first reply is read, which is what keeps this to one round
    // trip.
    for (int i = 0; i < kPaletteSize; ++i) {
        const Rgb& colour = kDefaultPalette[i];
        cookies[i] = xcb_alloc_color(connection, colormap, static_cast<std::uint16_t>(colour.red * kWiden),
                                     static_cast<std::uint16_t>(colour.green * kWiden),
                                     static_cast<std::uint16_t>(colour.blue * kWiden));
    }
    PalettePixels pixels{};
    std::vector<std::uint32_t> taken;
    for (int i = 0; i < kPaletteSize; ++i) {
        xcb_generic_error_t* error = nullptr;
        Reply<xcb_alloc_color_reply_t> reply{xcb_alloc_color_reply(connection, cookies[i], &error)};
        Reply<xcb_generic_error_t> discarded{error};
        // A refused colour does not end the loop: later requests may have succeeded, and their
        // pixels must reach the list to be freed.
        if (!reply) continue;
        pixels[i] = reply->pixel;
        // Two entries may get the same pixel. It is then listed twice, as the server counts
        // allocations and wants one free for each.
        taken.push_back(reply->pixel);
    }
    if (taken.size() == pixels.size()) return pixels;
    if (!taken.empty())
        xcb_free_colors(connection, colormap, 0, static_cast<std::uint32_t>(taken.size()), taken.data());
    return std::nullopt;
}

}  // namespace graph
