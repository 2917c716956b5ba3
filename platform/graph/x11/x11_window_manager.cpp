#include "x11_window_manager.h"

namespace graph {
namespace {

// Far longer than any window manager's name.
constexpr std::uint32_t kMaxNameWords = 64;

// wlroots' X window manager, in every compositor built on wlroots (sway,
// cage, labwc, ...), names itself so.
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
Focus FocusUnder(std::string_view window_manager) {
    return window_manager == kWlrootsWindowManager ? Focus::no_input : Focus::never;
}

}  // namespace graph
