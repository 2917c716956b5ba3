// Small helpers over a libxcb connection shared by the graph window and the
// message box: waiting on descriptors, interning atoms in one round trip,
// and setting the usual window-manager properties.
#pragma once

#include <poll.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>

#include "placement.h"
#include "window_thread.h"
#include "xcb_library.h"

namespace graph {

// libxcb replies and events are malloc'ed and owned by the caller.
struct FreeDeleter {
    void operator()(void* pointer) const { std::free(pointer); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

// The next event, waiting for it; nullptr once the connection has failed.
Reply<xcb_generic_event_t> WaitForEvent(xcb_connection_t* connection);

// The screen of that number, or nullptr.
const xcb_screen_t* NthScreen(xcb_connection_t* connection, int number);

// Atoms the library uses beyond the predefined ones.
enum class Atom {
    wm_protocols,
    wm_delete_window,
    wm_take_focus,
    net_wm_name,
    utf8_string,
    net_wm_pid,
    net_workarea,
    net_frame_extents,
    net_client_list,
    net_supporting_wm_check,
    count
};
using Atoms = std::array<xcb_atom_t, static_cast<std::size_t>(Atom::count)>;

// Sends every InternAtom request before reading any reply: one round trip.
Atoms InternAtoms(xcb_connection_t* connection);

// The same in two halves, so that other questions share the round trip.
using AtomRequests = std::array<xcb_intern_atom_cookie_t, static_cast<std::size_t>(Atom::count)>;
AtomRequests RequestAtoms(xcb_connection_t* connection);
Atoms ReadAtoms(xcb_connection_t* connection, const AtomRequests& requests);

inline xcb_atom_t Get(const Atoms& atoms, Atom which) {
    return atoms[static_cast<std::size_t>(which)];
}

// Whether and how the window manager may give the window the keyboard
// focus (ICCCM 4.1.7's input models): accept is the Passive model; never,
// input False with WM_TAKE_FOCUS, is the Globally Active model whose offer
// the window leaves unanswered; no_input, input False alone, is the No
// Input model.
enum class Focus { accept, never, no_input };

// The properties every top-level window of ours carries: title (WM_NAME and
// _NET_WM_NAME), WM_CLASS, WM_CLIENT_MACHINE with _NET_WM_PID, a fixed size
// (and where its frame's top-left corner goes on the root window, if
// asked) in WM_NORMAL_HINTS, the input hint,
// and WM_DELETE_WINDOW in WM_PROTOCOLS (with WM_TAKE_FOCUS for
// Focus::never).
void SetTopLevelProperties(xcb_connection_t* connection, xcb_window_t window, const Atoms& atoms,
                           std::string_view title, int width, int height, Focus focus,
                           std::optional<Point> position = std::nullopt);

// Whether the event is the window manager asking the window to close
// (ICCCM 4.2.8.1, WM_DELETE_WINDOW).
bool IsDeleteRequest(const xcb_generic_event_t& event, const Atoms& atoms);

// Event type without the "sent by SendEvent" bit.
inline std::uint8_t EventType(const xcb_generic_event_t& event) {
    return event.response_type & 0x7f;
}

}  // namespace graph
