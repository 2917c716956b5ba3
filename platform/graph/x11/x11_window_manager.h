// Which window manager runs, for the few choices that depend on it: how
// the window refuses the keyboard focus, and whether it is a dialog.
#pragma once

#include <string>
#include <string_view>

#include "x11_connection.h"

namespace graph {

// The question the window manager's name starts with (EWMH
// _NET_SUPPORTING_WM_CHECK on the root window), asked only where one runs,
// so that it shares a round trip with the window's placement.
struct WindowManagerQuestion {
    bool asked = false;
    xcb_get_property_cookie_t check{};
};

WindowManagerQuestion AskForWindowManager(xcb_connection_t* connection, const xcb_screen_t& screen,
                                          const Atoms& atoms, bool window_manager_runs);

// The name the window manager gives itself (_NET_WM_NAME of its check
// window): one more round trip where one runs, none otherwise; empty when
// none runs or it gives no name.
std::string ReadWindowManagerName(xcb_connection_t* connection, const Atoms& atoms,
                                  const WindowManagerQuestion& asked);

// What the window does under one window manager beyond what it does
// under every other.
struct WindowManagerNeeds {
    // The input model that keeps the keyboard at the terminal when the
    // window maps.
    Focus focus = Focus::never;
    // WM_TRANSIENT_FOR an unmapped window of the program's own
    // (MakeTransient).
    bool transient = false;
};

WindowManagerNeeds NeedsOf(std::string_view window_manager);

// Makes the window transient for a window of its own that is never mapped.
void MakeTransient(xcb_connection_t* connection, const xcb_screen_t& screen, xcb_window_t window);

}  // namespace graph
