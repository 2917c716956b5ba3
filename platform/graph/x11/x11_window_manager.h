// Which window manager runs, for the one choice that depends on it: how
// the window refuses the keyboard focus.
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

// The input model that keeps the keyboard at the terminal when the window
// maps, under the window manager of that name.
Focus FocusUnder(std::string_view window_manager);

}  // namespace graph
