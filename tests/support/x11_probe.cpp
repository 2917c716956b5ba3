/*
 * Acts as an X11 client of its own beside the program under test: it finds windows by name, reads
 * back their pixels and properties, sends them synthetic events and uses up colormap cells.
 * Queries wait for the server's reply, and a missing reply becomes an empty, zero or null result
 * instead of an exception; only a failed connection throws. Pixel reads go from GetImage through
 * the server's image layout to 8-bit colours, by channel masks or by the window's colormap.
 * Requests without a reply sit in the connection's buffer until a flush or a later round trip such
 * as Sync. The screen and visual pointers point into the connection's setup data, so they are
 * valid only until the destructor disconnects.
 */
#include "x11_probe.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <thread>
#include <unordered_map>

#include "hang_guard.h"

namespace test_support {
namespace {

// xcb hands out replies as malloc'ed blocks that the caller must free, so plain delete would be
// the wrong match.
struct FreeDeleter {
    void operator()(void* pointer) const { std::free(pointer); }
};
// An empty Reply stands for a failed request: the calls pass nullptr for the error, and xcb then
// drops the error itself.
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

// Scales the channel under mask to 8 bits, filling missing low bits with zeros. With the mask
// 0xf800, pixel 0xffff gives 31, and 31 << 3 is 248, not 255. Quantise yields the same 248 for 255
// at 5 bits, so the two can be compared. A channel of 10 bits loses its lowest two.
std::uint8_t Channel(std::uint32_t pixel, std::uint32_t mask) {
    // countr_zero of 0 is 32, and shifting a 32-bit value by that much is undefined.
    if (mask == 0) return 0;
    std::uint32_t value = (pixel & mask) >> std::countr_zero(mask);
    int bits = std::popcount(mask);
    return static_cast<std::uint8_t>(bits >= 8 ? value >> (bits - 8) : value << (8 - bits));
}

// Reads one pixel value of bits_per_pixel at data in the server's byte order.
std::uint32_t ReadValue(const std::uint8_t* data, int bits_per_pixel, bool big_endian) {
    std::uint32_t value = 0;
    int bytes = bits_per_pixel / 8;
    for (int i = 0; i < bytes; ++i) {
        // The bytes 0x12 0x34 give 0x1234 in big-endian order (shifts 8, 0) and 0x3412 in
        // little-endian order (shifts 0, 8).
        int shift = big_endian ? 8 * (bytes - 1 - i) : 8 * i;
        value |= std::uint32_t{data[i]} << shift;
    }
    return value;
}

// The pixel values of a ZPixmap image, row by row, undoing the layout the
// server uses for the image's depth (8, 16 or 32 bits a pixel, rows
// padded); empty when the image is not what was asked for.
std::vector<std::uint32_t> PixelValues(const xcb_setup_t* setup, const xcb_get_image_reply_t& image,
                                       int width, int height) {
    const xcb_format_t* format = nullptr;
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it))
        if (it.data->depth == image.depth) format = it.data;
    // Depths packed below a byte, such as 1 bit a pixel, are turned away here, because ReadValue
    // works in whole bytes.
    if (!format || format->bits_per_pixel % 8 != 0) return {};
    std::size_t pad = format->scanline_pad;
    // Rounds a row up to the pad, in bits, then converts to bytes: 5 pixels of 16 bits with a pad
    // of 32 make 80 bits, rounded to 96, so 12 bytes of which the last 2 are filler.
    std::size_t stride = (static_cast<std::size_t>(width) * format->bits_per_pixel + pad - 1) / pad * pad / 8;
    auto rows = static_cast<std::size_t>(height);
    // Checked before any pixel is read, since the loops below index the data by the size asked for
    // and not by the size received.
    if (static_cast<std::size_t>(xcb_get_image_data_length(&image)) < stride * rows) return {};
    const std::uint8_t* data = xcb_get_image_data(&image);
    bool big_endian = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
    std::size_t bytes_per_pixel = format->bits_per_pixel / 8u;
    std::vector<std::uint32_t> values;
    values.reserve(rows * static_cast<std::size_t>(width));
    for (std::size_t y = 0; y < rows; ++y)
        for (std::size_t x = 0; x < static_cast<std::size_t>(width); ++x)
            values.push_back(ReadValue(data + y * stride + x * bytes_per_pixel, format->bits_per_pixel, big_endian));
    return values;
}

}  // namespace

// Cuts a colour down to the bits a window can show, by clearing the low bits of each channel: 0xff
// at 5 bits becomes 0xf8. Precision supplies the bit counts, which must lie between 0 and 8 for
// the shift to be valid.
PixelRgb Quantise(const PixelRgb& colour, const ChannelBits& bits) {
    auto keep = [](std::uint8_t value, int kept) {
        return static_cast<std::uint8_t>(value & (0xff << (8 - kept)));
    };
    return {keep(colour.red, bits.red), keep(colour.green, bits.green), keep(colour.blue, bits.blue)};
}

// Between two looks, sleeps as long as the last look took (5 ms at least):
// a look at a whole window under a sanitizer takes so long that looking
// without a pause kept a core busy that the program and its server need.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    using Clock = std::chrono::steady_clock;
    // The deadline is tested only after a look has failed, so the condition is tried at least once
    // even with a timeout of 0, and a slow look can carry the wait past its limit.
    auto deadline = Clock::now() + timeout;
    for (;;) {
        auto look = Clock::now();
        if (condition()) return true;
        auto now = Clock::now();
        if (now > deadline) {
            std::fprintf(stderr, "gave up after %lld ms %s\n", static_cast<long long>(timeout.count()),
                         CurrentStep().c_str());
            return false;
        }
        // A look of 40 ms is followed by a pause of 40 ms, one of 1 ms by a pause of 5 ms.
        std::this_thread::sleep_for(std::max<Clock::duration>(now - look, 5ms));
    }
}

X11Probe::X11Probe(const std::string& display) {
    int screen_number = 0;
    connection_ = xcb_connect(display.c_str(), &screen_number);
    // xcb_connect returns a connection object even when it fails, and that object must still be
    // disconnected. It is done here because the destructor does not run when the constructor
    // throws.
    if (xcb_connection_has_error(connection_)) {
        xcb_disconnect(connection_);
        throw std::runtime_error("cannot connect to " + display);
    }
    // The display string may name a screen, as ":0.1" does; xcb_connect stores its number, and the
    // iterator takes that many steps from the first root.
    auto it = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    for (; screen_number > 0; --screen_number) xcb_screen_next(&it);
    screen_ = it.data;
    root_ = screen_->root;
}

X11Probe::~X11Probe() { xcb_disconnect(connection_); }

// Searches depth first: a child is compared before its own descendants, and its whole subtree
// before its next sibling. The name must match exactly, and 0 means not found.
xcb_window_t X11Probe::FindIn(xcb_window_t parent, std::string_view name) {
    Reply<xcb_query_tree_reply_t> tree{
        xcb_query_tree_reply(connection_, xcb_query_tree(connection_, parent), nullptr)};
    // A window may be destroyed between being listed and being queried; its subtree then counts as
    // holding no match.
    if (!tree) return 0;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        if (GetProperty(children[i], "WM_NAME") == name) return children[i];
        if (xcb_window_t found = FindIn(children[i], name)) return found;
    }
    return 0;
}

xcb_window_t X11Probe::FindWindow(std::string_view name) { return FindIn(root_, name); }

xcb_window_t X11Probe::WaitForWindow(std::string_view name, std::chrono::milliseconds timeout) {
    Step step("waiting for a window named \"" + std::string(name) + "\"");
    xcb_window_t window = 0;
    // The condition stores what it found, so the window returned is that of the last look, and 0
    // after a timeout.
    WaitUntil([&] { return (window = FindWindow(name)) != 0; }, timeout);
    return window;
}

bool X11Probe::WaitUntilGone(std::string_view name, std::chrono::milliseconds timeout) {
    return WaitUntil([&] { return FindWindow(name) == 0; }, timeout);
}

// Searches the visuals of the probe's own screen. The result belongs to the connection and must
// not be freed.
const xcb_visualtype_t* X11Probe::Visual(xcb_visualid_t id) const {
    for (auto depth = xcb_screen_allowed_depths_iterator(screen_); depth.rem; xcb_depth_next(&depth))
        for (auto visual = xcb_depth_visuals_iterator(depth.data); visual.rem; xcb_visualtype_next(&visual))
            if (visual.data->visual_id == id) return visual.data;
    return nullptr;
}

std::vector<PixelRgb> X11Probe::ReadRgb(xcb_window_t window, int width, int height) {
    return ReadArea(window, 0, 0, width, height);
}

// A failed read gives black, the same as a pixel that really is black; a caller that must tell
// them apart needs ReadArea or ReadRgb, which return an empty vector.
PixelRgb X11Probe::ReadPixel(xcb_window_t window, int x, int y) {
    std::vector<PixelRgb> pixel = ReadArea(window, x, y, 1, 1);
    return pixel.empty() ? PixelRgb{0, 0, 0} : pixel[0];
}

// Coordinates are relative to the window. The server refuses the request when the window is not
// viewable or the area reaches outside it, and the result is then empty.
std::vector<PixelRgb> X11Probe::ReadArea(xcb_window_t window, int x, int y, int width, int height) {
    Reply<xcb_get_image_reply_t> image{xcb_get_image_reply(
        connection_,
        xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, static_cast<std::int16_t>(x),
                      static_cast<std::int16_t>(y),
                      static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), ~0u),
        nullptr)};
    const xcb_visualtype_t* visual = image ? Visual(image->visual) : nullptr;
    if (!visual) return {};
    std::vector<std::uint32_t> values = PixelValues(xcb_get_setup(connection_), *image, width, height);
    if (values.empty()) return {};
    // Only TrueColor pixels are decoded by their masks alone; for the other classes the value is
    // looked up in the window's colormap.
    if (visual->_class != XCB_VISUAL_CLASS_TRUE_COLOR) return ColormapColours(window, values);
    std::vector<PixelRgb> pixels(values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        pixels[i] = {Channel(values[i], visual->red_mask), Channel(values[i], visual->green_mask),
                     Channel(values[i], visual->blue_mask)};
    return pixels;
}

xcb_colormap_t X11Probe::ColormapOf(xcb_window_t window) {
    Reply<xcb_get_window_attributes_reply_t> attributes{xcb_get_window_attributes_reply(
        connection_, xcb_get_window_attributes(connection_, window), nullptr)};
    return attributes ? attributes->colormap : xcb_colormap_t{XCB_NONE};
}

// The colours of the pixel values in the window's colormap, asked for each
// distinct value once. Pixels come in runs of one value, which are looked
// up once a run.
std::vector<PixelRgb> X11Probe::ColormapColours(xcb_window_t window,
                                                const std::vector<std::uint32_t>& pixels) {
    // Maps a pixel value to its index in distinct. Pixels 7, 7, 3, 7 give distinct {7, 3} and
    // slots {0, 0, 1, 0}, so the server is asked for two colours and not four.
    std::unordered_map<std::uint32_t, std::size_t> slot;
    std::vector<std::uint32_t> distinct;
    std::vector<std::size_t> slots;  // of each pixel
    slots.reserve(pixels.size());
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        if (i > 0 && pixels[i] == pixels[i - 1]) {
            slots.push_back(slots.back());
            continue;
        }
        // The size before the push is the index the new value will get; for a known value emplace
        // changes nothing and returns the existing entry.
        auto [found, added] = slot.emplace(pixels[i], distinct.size());
        if (added) distinct.push_back(pixels[i]);
        slots.push_back(found->second);
    }
    Reply<xcb_query_colors_reply_t> reply{xcb_query_colors_reply(
        connection_,
        xcb_query_colors(connection_, ColormapOf(window), static_cast<std::uint32_t>(distinct.size()),
                         distinct.data()),
        nullptr)};
    // Colours come back in the order of distinct, so the slots index the reply directly, which is
    // sound only if the lengths agree.
    if (!reply || xcb_query_colors_colors_length(reply.get()) != static_cast<int>(distinct.size())) return {};
    const xcb_rgb_t* colours = xcb_query_colors_colors(reply.get());
    std::vector<PixelRgb> rgb(pixels.size());
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const xcb_rgb_t& colour = colours[slots[i]];
        // The server's colour channels have 16 bits; the high byte is the 8-bit value.
        rgb[i] = {static_cast<std::uint8_t>(colour.red >> 8), static_cast<std::uint8_t>(colour.green >> 8),
                  static_cast<std::uint8_t>(colour.blue >> 8)};
    }
    return rgb;
}

const xcb_visualtype_t* X11Probe::VisualOf(xcb_window_t window) {
    Reply<xcb_get_window_attributes_reply_t> attributes{xcb_get_window_attributes_reply(
        connection_, xcb_get_window_attributes(connection_, window), nullptr)};
    return attributes ? Visual(attributes->visual) : nullptr;
}

// Bits a channel that ReadRgb can deliver for this window, capped at 8 because PixelRgb holds
// 8-bit channels. TrueColor counts the bits of each mask, so a 565 visual gives 5, 6, 5; other
// classes use the visual's single figure for all three.
ChannelBits X11Probe::Precision(xcb_window_t window) {
    const xcb_visualtype_t* visual = VisualOf(window);
    if (!visual) return {};
    if (visual->_class != XCB_VISUAL_CLASS_TRUE_COLOR) {
        int bits = std::min<int>(visual->bits_per_rgb_value, 8);
        return {bits, bits, bits};
    }
    auto bits = [](std::uint32_t mask) { return std::min(std::popcount(mask), 8); };
    return {bits(visual->red_mask), bits(visual->green_mask), bits(visual->blue_mask)};
}

X11Probe::Geometry X11Probe::GetGeometry(xcb_window_t window) {
    Reply<xcb_get_geometry_reply_t> reply{
        xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr)};
    if (!reply) return {};
    return {reply->width, reply->height, reply->depth};
}

// The union of the events that all clients have selected on the window, not just this
// connection's. It is 0 as well when the window cannot be queried.
std::uint32_t X11Probe::AllEventMasks(xcb_window_t window) {
    Reply<xcb_get_window_attributes_reply_t> reply{xcb_get_window_attributes_reply(
        connection_, xcb_get_window_attributes(connection_, window), nullptr)};
    return reply ? reply->all_event_masks : 0;
}

// The 0 for only_if_exists makes the server create an unknown atom, so XCB_ATOM_NONE comes back
// only when the request fails.
xcb_atom_t X11Probe::Atom(std::string_view name) {
    Reply<xcb_intern_atom_reply_t> reply{xcb_intern_atom_reply(
        connection_,
        xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(name.size()), name.data()),
        nullptr)};
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

std::string X11Probe::AtomName(xcb_atom_t atom) {
    Reply<xcb_get_atom_name_reply_t> reply{
        xcb_get_atom_name_reply(connection_, xcb_get_atom_name(connection_, atom), nullptr)};
    if (!reply) return {};
    return {xcb_get_atom_name_name(reply.get()),
            static_cast<std::size_t>(xcb_get_atom_name_name_length(reply.get()))};
}

// Returns the raw bytes of a property of any type and leaves the property in place. The length
// limit counts 32-bit units, so values are cut after 4096 bytes. A property that is not set gives
// an empty string and the type XCB_ATOM_NONE.
std::string X11Probe::GetProperty(xcb_window_t window, std::string_view name, xcb_atom_t* type) {
    Reply<xcb_get_property_reply_t> reply{xcb_get_property_reply(
        connection_,
        xcb_get_property(connection_, 0, window, Atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
        nullptr)};
    if (type) *type = reply ? reply->type : xcb_atom_t{XCB_ATOM_NONE};
    if (!reply) return {};
    return {static_cast<const char*>(xcb_get_property_value(reply.get())),
            static_cast<std::size_t>(xcb_get_property_value_length(reply.get()))};
}

// For properties of format 32, which arrive in the client's byte order and can thus be copied as
// they are. Leftover bytes are dropped: 10 bytes give 2 values.
std::vector<std::uint32_t> X11Probe::GetProperty32(xcb_window_t window, std::string_view name) {
    std::string bytes = GetProperty(window, name);
    std::vector<std::uint32_t> values(bytes.size() / 4);
    // An empty vector's data() may be null, which memcpy must not be given.
    if (!values.empty()) std::memcpy(values.data(), bytes.data(), values.size() * 4);
    return values;
}

void X11Probe::SendDeleteWindow(xcb_window_t window) { SendProtocolMessage(window, "WM_DELETE_WINDOW"); }

void X11Probe::SendProtocolMessage(xcb_window_t window, const char* protocol) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = Atom("WM_PROTOCOLS");
    message.data.data32[0] = Atom(protocol);
    message.data.data32[1] = XCB_CURRENT_TIME;
    // With an empty event mask the server delivers the event to the client that created the
    // window, whatever that client has selected.
    xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    xcb_flush(connection_);
}

// Besides a window, the protocol allows the special values None (0) and PointerRoot (1) here.
xcb_window_t X11Probe::InputFocus() {
    Reply<xcb_get_input_focus_reply_t> reply{
        xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr)};
    return reply ? reply->focus : xcb_window_t{XCB_NONE};
}

// Looks only at the first keysym of each keycode, the one without modifiers, so a symbol reached
// with Shift alone is not found and gives 0.
xcb_keycode_t X11Probe::KeycodeOf(xcb_keysym_t keysym) {
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    auto count = static_cast<std::uint8_t>(setup->max_keycode - setup->min_keycode + 1);
    Reply<xcb_get_keyboard_mapping_reply_t> mapping{xcb_get_keyboard_mapping_reply(
        connection_, xcb_get_keyboard_mapping(connection_, setup->min_keycode, count), nullptr)};
    if (!mapping) return 0;
    const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(mapping.get());
    // The mapping is a flat table with a fixed number of keysyms a keycode: with 7 of them and a
    // lowest keycode of 8, entry 14 belongs to i = 2, keycode 10.
    for (int i = 0; i < count; ++i)
        if (keysyms[i * mapping->keysyms_per_keycode] == keysym)
            return static_cast<xcb_keycode_t>(setup->min_keycode + i);
    return 0;
}

// The modifier state stays 0, in keeping with KeycodeOf, which finds only unmodified symbols. Only
// clients that selected key presses on this very window receive it, as propagation is off.
void X11Probe::SendKeyPress(xcb_window_t window, xcb_keysym_t keysym) {
    xcb_key_press_event_t press{};
    press.detail = KeycodeOf(keysym);
    press.response_type = XCB_KEY_PRESS;
    press.root = root_;
    press.event = window;
    press.same_screen = 1;
    xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_KEY_PRESS, reinterpret_cast<const char*>(&press));
    xcb_flush(connection_);
}

// Only queues the event, so that many can be sent in one go; they leave with the next flush or
// with a request whose reply is awaited, such as Sync.
void X11Probe::SendExpose(xcb_window_t window, int x, int y, int width, int height) {
    xcb_expose_event_t expose{};
    expose.response_type = XCB_EXPOSE;
    expose.window = window;
    expose.x = static_cast<std::uint16_t>(x);
    expose.y = static_cast<std::uint16_t>(y);
    expose.width = static_cast<std::uint16_t>(width);
    expose.height = static_cast<std::uint16_t>(height);
    xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_EXPOSURE, reinterpret_cast<const char*>(&expose));
}

// Queues a press or release of button 1 without flushing; SendClick flushes once for the pair. The
// type also picks the event mask, since the server passes the event only to clients that selected
// that kind.
void X11Probe::SendButton(xcb_window_t window, std::uint8_t type, int x, int y) {
    xcb_button_press_event_t button{};
    button.response_type = type;
    button.detail = 1;
    button.root = root_;
    button.event = window;
    button.event_x = static_cast<std::int16_t>(x);
    button.event_y = static_cast<std::int16_t>(y);
    button.same_screen = 1;
    auto mask = type == XCB_BUTTON_PRESS ? XCB_EVENT_MASK_BUTTON_PRESS : XCB_EVENT_MASK_BUTTON_RELEASE;
    xcb_send_event(connection_, 0, window, mask, reinterpret_cast<const char*>(&button));
}

void X11Probe::SendClick(xcb_window_t window, int x, int y) {
    SendButton(window, XCB_BUTTON_PRESS, x, y);
    SendButton(window, XCB_BUTTON_RELEASE, x, y);
    xcb_flush(connection_);
}

xcb_window_t X11Probe::MapCoveringWindow(int x, int y, int width, int height) {
    xcb_window_t window = xcb_generate_id(connection_);
    // The values must follow the order of the mask bits, lowest first: background pixel, then
    // override-redirect. The latter keeps a window manager from moving or decorating the window.
    std::uint32_t values[] = {screen_->white_pixel, 1};
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, root_, static_cast<std::int16_t>(x),
                      static_cast<std::int16_t>(y), static_cast<std::uint16_t>(width),
                      static_cast<std::uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(connection_, window);
    // On return the window is mapped as far as the server is concerned, so what the test does next
    // finds it there.
    Sync();
    return window;
}

void X11Probe::DestroyWindow(xcb_window_t window) {
    xcb_destroy_window(connection_, window);
    Sync();
}

// Makes the server close the connection of whichever client created the window, not just remove
// the window.
void X11Probe::KillClient(xcb_window_t window) {
    xcb_kill_client(connection_, window);
    Sync();
}

// Takes count cells or none at all: the server does not grant part of a request. New cells are
// appended, leaving earlier entries of cells alone.
bool X11Probe::AllocateCells(std::uint16_t count, std::vector<std::uint32_t>& cells) {
    xcb_generic_error_t* error = nullptr;
    Reply<xcb_alloc_color_cells_reply_t> reply{xcb_alloc_color_cells_reply(
        connection_, xcb_alloc_color_cells(connection_, 0, screen_->default_colormap, count, 0), &error)};
    // Refusals are expected here, and an error asked for belongs to the caller; free accepts the
    // null left by success.
    std::free(error);
    if (!reply) return false;
    const std::uint32_t* pixels = xcb_alloc_color_cells_pixels(reply.get());
    cells.insert(cells.end(), pixels, pixels + xcb_alloc_color_cells_pixels_length(reply.get()));
    return true;
}

// Large requests first, halving after each refusal, so that taking every
// cell costs a few round trips rather than one a cell.
int X11Probe::AllocateAllCells(std::vector<std::uint32_t>& cells) {
    std::size_t before = cells.size();
    // With 100 cells free, 256 and 128 are refused, then 64, 32 and 4 are granted, and the final
    // refusal at 1 shows that nothing is left. Halving 1 gives 0, which ends the loop.
    for (std::uint16_t count = 256; count > 0; count /= 2)
        while (AllocateCells(count, cells)) {
        }
    return static_cast<int>(cells.size() - before);
}

void X11Probe::FreeCells(const std::uint32_t* cells, std::size_t count) {
    if (count == 0) return;
    xcb_free_colors(connection_, screen_->default_colormap, 0, static_cast<std::uint32_t>(count), cells);
    Sync();
}

// The cells stay allocated to this connection until ReleaseCells or the disconnect. A repeated
// call returns only the cells it newly gained.
int X11Probe::FillDefaultColormap() { return AllocateAllCells(held_cells_); }

// Gives back the most recently taken cells, at most as many as are held. They are freed before the
// resize, while the pointer to them is still valid.
void X11Probe::ReleaseCells(int count) {
    auto released = std::min(static_cast<std::size_t>(count), held_cells_.size());
    FreeCells(held_cells_.data() + held_cells_.size() - released, released);
    held_cells_.resize(held_cells_.size() - released);
}

// Counts by taking every free cell and giving them all back, so other clients can be refused a
// cell meanwhile. Cells held by FillDefaultColormap are not free and do not count.
int X11Probe::CountFreeCells() {
    std::vector<std::uint32_t> cells;
    int count = AllocateAllCells(cells);
    FreeCells(cells.data(), cells.size());
    return count;
}

// The server handles one connection's requests in order, so the reply to this cheap query shows
// that it has processed the earlier ones. It does not show that the program under test has reacted
// to them.
void X11Probe::Sync() {
    Reply<xcb_get_input_focus_reply_t> reply{
        xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr)};
}

}  // namespace test_support
