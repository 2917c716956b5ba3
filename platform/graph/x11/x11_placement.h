// Where the window goes on an X11 desktop: beside the terminal the program
// was started from, so that the terminal's text and prompt stay in sight,
// when that terminal is an X11 window that can be found: the window with
// the keyboard focus at start (the command was typed there), else a client
// whose _NET_WM_PID is one of the program's ancestor processes. Otherwise
// the window manager places the window as it places any new one.
#pragma once

#include <optional>

#include "placement.h"
#include "x11_connection.h"

namespace graph {

// The questions the search for the terminal starts with, which need no
// atoms and so go with the window's creation: the window with the focus,
// whether a window manager runs (it alone selects SubstructureRedirect on
// the root), and the root window's children, which are the clients when
// none does.
struct TerminalQuestions {
    xcb_get_input_focus_cookie_t focus;
    xcb_get_window_attributes_cookie_t root;
    xcb_query_tree_cookie_t children;
};

TerminalQuestions AskForTerminal(xcb_connection_t* connection, const xcb_screen_t& screen);

// Whether a window manager runs, from the root's attributes asked: read
// once, here, and handed to PlaceBesideTerminal.
bool ReadWindowManagerRuns(xcb_connection_t* connection, const TerminalQuestions& asked);

// The part of the screen windows may use: the work area the window manager
// publishes (EWMH _NET_WORKAREA, the first desktop's, as window managers
// give every desktop the same), else the whole root window.
Rect WorkArea(xcb_connection_t* connection, const xcb_screen_t& screen, xcb_atom_t workarea);

// The top-left corner of the frame of the program's window beside the
// terminal, for a window of width x height inside a frame like the
// terminal's; nullopt when no terminal window is found or none of its
// sides has room.
std::optional<Point> PlaceBesideTerminal(xcb_connection_t* connection, const xcb_screen_t& screen, const Atoms& atoms,
                                         const TerminalQuestions& asked, bool window_manager_runs,
                                         xcb_window_t window, int width, int height);

}  // namespace graph
