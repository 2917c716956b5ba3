#include "x11_window_manager.h"

namespace graph {
namespace {

// Far longer than any window manager's name.
constexpr std::uint32_t kMaxNameWords = 64;

// wlroots' X window manager, in the compositors built on wlroots (sway,
// cage, ...), names itself so.
constexpr std::string_view kWlrootsWindowManager = "wlroots wm";

xcb_window_t ReadCheckWindow(xcb_connection_t* connection, xcb_get_property_cookie_t request) {
    Reply<xcb_get_property_reply_t> reply{xcb_get_property_reply(connection, request, nullptr)};
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4) return XCB_WINDOW_NONE;
    return *static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
}

}  // namespace

WindowManagerQuestion AskForWindowManager(xcb_connection_t* connection, const xcb_screen_t& screen,
                                          const Atoms& atoms, bool window_manager_runs) {
    const xcb_atom_t check = Get(atoms, Atom::net_supporting_wm_check);
    if (!window_manager_runs || check == XCB_ATOM_NONE) return {};
    return {true, xcb_get_property(connection, 0, screen.root, check, XCB_ATOM_WINDOW, 0, 1)};
}

std::string ReadWindowManagerName(xcb_connection_t* connection, const Atoms& atoms,
                                  const WindowManagerQuestion& asked) {
    if (!asked.asked) return {};
    const xcb_window_t check = ReadCheckWindow(connection, asked.check);
    if (check == XCB_WINDOW_NONE) return {};
    Reply<xcb_get_property_reply_t> name{xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, check, Get(atoms, Atom::net_wm_name), Get(atoms, Atom::utf8_string), 0,
                         kMaxNameWords),
        nullptr)};
    if (!name || name->format != 8) return {};
    return {static_cast<const char*>(xcb_get_property_value(name.get())),
            static_cast<std::size_t>(xcb_get_property_value_length(name.get()))};
}

// wlroots' window manager gives a new window the keyboard when it maps
// unless the window follows the No Input model: with WM_TAKE_FOCUS listed
// (the Globally Active model) sway focuses it at once, the terminal loses
// the keyboard and the key typed there goes to a window that drops it;
// with input False alone the terminal keeps it. Everywhere else the
// Globally Active model stays: KWin takes a No Input window for one that
// cannot be minimised, and mutter moves the focus off the terminal when it
// is clicked (SetProtocols).
//
// NOTE: cage, a kiosk on wlroots, gives a window without a parent the
// whole output; covering the output, the window is shown by handing its
// buffer to the output as it is (direct scan-out), and cage 0.1.4 drops
// the damage of every frame shown so: when cage next draws the output
// itself (for a screenshot, say), it redraws only what changed since, on
// what it drew before the window grew, and a band of the picture shows, or
// none. A transient window is a dialog to cage: shown at its own size in
// the middle of the output and drawn by cage every frame. sway places it,
// and leaves the keyboard, as it does the window without a parent.
WindowManagerNeeds NeedsOf(std::string_view window_manager) {
    if (window_manager == kWlrootsWindowManager) return {Focus::no_input, true};
    return {};
}

// ICCCM 4.1.2.6: the window it is transient for is a top-level window; an
// InputOnly one never shows, mapped or not.
void MakeTransient(xcb_connection_t* connection, const xcb_screen_t& screen, xcb_window_t window) {
    const xcb_window_t owner = xcb_generate_id(connection);
    xcb_create_window(connection, 0, owner, screen.root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1,
                        &owner);
}

}  // namespace graph
