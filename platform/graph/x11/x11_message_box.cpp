// The message box: a plain X window with the text and an OK button drawn
// in the core font "fixed", which every X server has. It runs its own
// small event loop on the caller's thread; no window thread exists yet.
// On a screen of high resolution it is scaled as the graph window is, its
// text in the same font at a multiple of its size, which the server
// scales from the bitmaps.
#include "x11_message_box.h"

#include <algorithm>
#include <bitset>
#include <cstdio>
#include <optional>
#include <string>

#include "x11_connection.h"
#include "x11_scale.h"

namespace graph {
namespace {

// Shows a failure text in a window that blocks the caller, and falls back to standard error when
// that cannot be done. ReportFailure tries ShowMessageBox, which checks the connection and the
// screen, then takes a MessageBox through Open and RunUntilDismissed in that order. Open settles
// the font, atoms, scale and dismissing keys before it creates the window, whose size and graphics
// context depend on them. After that scale_ and metrics_ stay fixed, and drawing and hit testing
// both derive their positions from them, so the two agree.
constexpr std::string_view kTitle = "Error";
constexpr std::string_view kFontName = "fixed";
constexpr std::string_view kButtonLabel = "OK";
// This and the three lengths below are pixels at scale 1; each use multiplies them by scale_.
constexpr int kMargin = 16;
constexpr int kMinWidth = 200;
constexpr int kButtonWidth = 64;
constexpr int kButtonHeight = 24;

// Keysyms that dismiss the box (X11 keysymdef: Return, KP_Enter, Escape).
constexpr std::uint32_t kDismissKeysyms[] = {0xff0d, 0xff8d, 0xff1b};

struct FontMetrics {
    int char_width = 0;
    int ascent = 0;
    int descent = 0;
};

// Opening a font has no reply of its own, so the query that follows doubles as the check: when the
// name matched no font, the query fails too and nullopt comes back.
std::optional<FontMetrics> OpenFont(xcb_connection_t* connection, xcb_font_t font, std::string_view name) {
    xcb_open_font(connection, font, static_cast<std::uint16_t>(name.size()), name.data());
    Reply<xcb_query_font_reply_t> reply(
        xcb_query_font_reply(connection, xcb_query_font(connection, font), nullptr));
    if (!reply) return std::nullopt;
    // The widest character's width stands for every character's, which holds for fonts of one
    // fixed cell width such as those asked for here.
    return FontMetrics{reply->max_bounds.character_width, reply->font_ascent, reply->font_descent};
}

// "fixed" at scale times its 13 pixels, by its full name.
std::string ScaledFontName(int scale) {
    // Scale 2 asks for 26 pixels. The c field demands a character-cell font, which TextWidth
    // relies on.
    return "-misc-fixed-medium-r-semicondensed--" + std::to_string(13 * scale) + "-*-*-*-c-*-iso8859-1";
}

// Keycodes whose unshifted keysym dismisses the box.
std::bitset<256> DismissKeycodes(xcb_connection_t* connection) {
    const xcb_setup_t* setup = xcb_get_setup(connection);
    // A full range of keycodes, 8 to 255, gives 248, which still fits the request's one-byte
    // count.
    auto count = static_cast<std::uint8_t>(setup->max_keycode - setup->min_keycode + 1);
    Reply<xcb_get_keyboard_mapping_reply_t> reply(xcb_get_keyboard_mapping_reply(
        connection, xcb_get_keyboard_mapping(connection, setup->min_keycode, count), nullptr));
    std::bitset<256> keycodes;
    // With no mapping the set stays empty: no key dismisses the box then, but the button and the
    // close request still do.
    if (!reply || reply->keysyms_per_keycode == 0) return keycodes;
    const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(reply.get());
    for (int i = 0; i < count; ++i) {
        // The reply holds one row of keysyms_per_keycode entries for each keycode, the unshifted
        // one first. With 7 entries a row and a lowest keycode of 8, keycode 36 is row 28 and its
        // keysym is at index 196.
        xcb_keysym_t keysym = keysyms[i * reply->keysyms_per_keycode];
        if (std::find(std::begin(kDismissKeysyms), std::end(kDismissKeysyms), keysym) != std::end(kDismissKeysyms))
            keycodes.set(static_cast<std::size_t>(setup->min_keycode + i));
    }
    return keycodes;
}

class MessageBox {
public:
    // Keeps a reference to the screen and a view of the text, so both must outlive the box. The
    // ids are only reserved here; the window and the graphics context come into being in
    // CreateWindow.
    MessageBox(xcb_connection_t* connection, const xcb_screen_t& screen, std::string_view text)
        : connection_(connection), screen_(screen), text_(text), resources_(RequestResources(connection, screen.root)),
          window_(xcb_generate_id(connection)), gc_(xcb_generate_id(connection)),
          font_(xcb_generate_id(connection)) {}

    // False when the font cannot be had; nothing is shown then.
    bool Open();
    void RunUntilDismissed();

private:
    // With characters 6 pixels wide at scale 1, 28 of them just fill the minimum (168 + 32 = 200);
    // a longer text widens the box.
    int Width() const { return std::max(kMinWidth * scale_, TextWidth(text_) + 2 * kMargin * scale_); }
    int Height() const { return (3 * kMargin + kButtonHeight) * scale_ + LineHeight(); }
    int LineHeight() const { return metrics_.ascent + metrics_.descent; }
    int TextWidth(std::string_view text) const { return static_cast<int>(text.size()) * metrics_.char_width; }
    xcb_rectangle_t Button() const;
    void ApplyScale(int wanted);
    void CreateWindow();
    void Draw();
    void DrawText(std::string_view text, int x, int y);
    bool Dismisses(const xcb_generic_event_t& event) const;
    bool ReleasedOnButton(const xcb_generic_event_t& event) const;

    xcb_connection_t* connection_;
    const xcb_screen_t& screen_;
    std::string_view text_;
    // Asked for in the constructor and answered in Open, so the question travels along with the
    // font's.
    xcb_get_property_cookie_t resources_;
    int scale_ = 1;
    xcb_window_t window_;
    xcb_gcontext_t gc_;
    xcb_font_t font_;
    FontMetrics metrics_;
    Atoms atoms_{};
    std::bitset<256> dismiss_keycodes_;
};

bool MessageBox::Open() {
    auto metrics = OpenFont(connection_, font_, kFontName);
    if (!metrics) return false;
    metrics_ = *metrics;
    atoms_ = InternAtoms(connection_);
    // Needs the atoms for the work area, and must precede CreateWindow, which fixes the size and
    // the font.
    ApplyScale(ReadScale(connection_, resources_));
    dismiss_keycodes_ = DismissKeycodes(connection_);
    CreateWindow();
    return true;
}

// The scale the graph window would have, lowered by the same rule until
// the box fits the screen. Should the scaled font not be had, the box
// stays as it is.
void MessageBox::ApplyScale(int wanted) {
    if (wanted == 1) return;
    ScreenRoom room = RoomOnScreen(connection_, screen_, Get(atoms_, Atom::net_workarea));
    // Width and Height still give the size at scale 1 here, as scale_ and metrics_ have not
    // changed yet.
    int scale = ScaleThatFitsRoom(wanted, Width(), Height(), room);
    if (scale == 1) return;
    // A second id leaves the plain font usable if the scaled one fails. Font, metrics and scale
    // then change together, since the layout mixes all three.
    xcb_font_t scaled = xcb_generate_id(connection_);
    auto metrics = OpenFont(connection_, scaled, ScaledFontName(scale));
    if (!metrics) return;
    font_ = scaled;
    metrics_ = *metrics;
    scale_ = scale;
}

void MessageBox::CreateWindow() {
    int width = Width();
    int height = Height();
    // The protocol reads the values in ascending order of their mask bits, whatever order the mask
    // names them in; the same goes for gc_values below.
    std::uint32_t window_values[] = {screen_.white_pixel,
                                     XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_KEY_PRESS |
                                         XCB_EVENT_MASK_BUTTON_RELEASE};
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen_.root,
                      static_cast<std::int16_t>((screen_.width_in_pixels - width) / 2),
                      static_cast<std::int16_t>((screen_.height_in_pixels - height) / 2),
                      static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), 1,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_.root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, window_values);
    // Set before the window is mapped, so that a window manager finds them when it first handles
    // the window.
    SetTopLevelProperties(connection_, window_, atoms_, kTitle, width, height, Focus::accept);
    std::uint32_t gc_values[] = {screen_.black_pixel, screen_.white_pixel, static_cast<std::uint32_t>(scale_),
                                 font_, 0};
    xcb_create_gc(connection_, gc_, window_,
                  XCB_GC_FOREGROUND | XCB_GC_BACKGROUND | XCB_GC_LINE_WIDTH | XCB_GC_FONT |
                      XCB_GC_GRAPHICS_EXPOSURES,
                  gc_values);
    xcb_map_window(connection_, window_);
}

xcb_rectangle_t MessageBox::Button() const {
    return {static_cast<std::int16_t>((Width() - kButtonWidth * scale_) / 2),
            static_cast<std::int16_t>(2 * kMargin * scale_ + LineHeight()),
            static_cast<std::uint16_t>(kButtonWidth * scale_), static_cast<std::uint16_t>(kButtonHeight * scale_)};
}

// The y given is the text's baseline, not its top, hence the ascent that Draw adds. Image text
// also fills the cells behind the characters with the background colour.
void MessageBox::DrawText(std::string_view text, int x, int y) {
    xcb_image_text_8(connection_, static_cast<std::uint8_t>(text.size()), window_, gc_,
                     static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), text.data());
}

void MessageBox::Draw() {
    DrawText(text_, (Width() - TextWidth(text_)) / 2, kMargin * scale_ + metrics_.ascent);
    xcb_rectangle_t button = Button();
    xcb_poly_rectangle(connection_, window_, gc_, 1, &button);
    int label_x = button.x + (button.width - TextWidth(kButtonLabel)) / 2;
    int label_y = button.y + (button.height - LineHeight()) / 2 + metrics_.ascent;
    DrawText(kButtonLabel, label_x, label_y);
}

// Event positions are relative to the window, as Button's are. The right and bottom bounds are
// exclusive: in a box 200 wide at scale 1 the button spans x 68 to 131.
bool MessageBox::ReleasedOnButton(const xcb_generic_event_t& event) const {
    const auto& release = reinterpret_cast<const xcb_button_release_event_t&>(event);
    xcb_rectangle_t button = Button();
    return release.event_x >= button.x && release.event_x < button.x + button.width &&
           release.event_y >= button.y && release.event_y < button.y + button.height;
}

bool MessageBox::Dismisses(const xcb_generic_event_t& event) const {
    switch (EventType(event)) {
    case XCB_KEY_PRESS:
        // The detail of a key event is a one-byte keycode, so it cannot exceed the 256 bits.
        return dismiss_keycodes_.test(reinterpret_cast<const xcb_key_press_event_t&>(event).detail);
    case XCB_BUTTON_RELEASE:
        return ReleasedOnButton(event);
    default:
        return IsDeleteRequest(event, atoms_);
    }
}

void MessageBox::RunUntilDismissed() {
    for (;;) {
        Reply<xcb_generic_event_t> event = WaitForEvent(connection_);
        if (!event || Dismisses(*event)) return;
        // Expose events come in runs whose count tells how many follow; drawing at 0 paints the
        // whole box once for each run. This is also how the first drawing happens.
        if (EventType(*event) == XCB_EXPOSE &&
            reinterpret_cast<const xcb_expose_event_t&>(*event).count == 0)
            Draw();
    }
}

bool ShowMessageBox(xcb_connection_t* connection, int screen_number, std::string_view text) {
    if (!connection || xcb_connection_has_error(connection)) return false;
    const xcb_screen_t* screen = NthScreen(connection, screen_number);
    if (!screen) return false;
    MessageBox box(connection, *screen, text);
    if (!box.Open()) return false;
    box.RunUntilDismissed();
    return true;
}

}  // namespace

void ReportFailure(xcb_connection_t* connection, int screen_number, std::string_view text) {
    if (ShowMessageBox(connection, screen_number, text)) return;
    // The precision bounds the output by the view's length, as a string_view need not end in a
    // zero byte.
    std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
}

}  // namespace graph
