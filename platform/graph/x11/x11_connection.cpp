#include "x11_connection.h"

#include <errno.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <string>

namespace graph {

Reply<xcb_generic_event_t> WaitForEvent(xcb_connection_t* connection) {
    for (;;) {
        // Flushing first: sending can make libxcb read events into its
        // queue, where poll() does not see them.
        xcb_flush(connection);
        if (xcb_generic_event_t* event = xcb_poll_for_event(connection)) return Reply<xcb_generic_event_t>(event);
        if (xcb_connection_has_error(connection)) return nullptr;
        pollfd readable{xcb_get_file_descriptor(connection), POLLIN, 0};
        if (PollRetrying(&readable, 1, -1) < 0) return nullptr;
    }
}

const xcb_screen_t* NthScreen(xcb_connection_t* connection, int number) {
    auto it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (; it.rem && number > 0; --number) xcb_screen_next(&it);
    return it.rem ? it.data : nullptr;
}

namespace {

void SetProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                 xcb_atom_t type, std::uint8_t format, std::uint32_t length, const void* data) {
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, property, type, format, length,
                        data);
}

void SetText(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
             xcb_atom_t type, std::string_view text) {
    SetProperty(connection, window, property, type, 8, static_cast<std::uint32_t>(text.size()),
                text.data());
}

void SetCardinal(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                 std::uint32_t value) {
    SetProperty(connection, window, property, XCB_ATOM_CARDINAL, 32, 1, &value);
}

// ICCCM 4.1.2.5: instance name, then class name, each NUL-terminated. The
// instance is RESOURCE_NAME when set, else the program's name; the class
// is the program's name with its first letter capitalised, the X resource
// convention, so that desktops name and group the window as "Lorry" here
// and by the same name as the program's Wayland app id.
void SetClass(xcb_connection_t* connection, xcb_window_t window) {
    const char* resource_name = std::getenv("RESOURCE_NAME");
    std::string names = resource_name && *resource_name ? resource_name : program_invocation_short_name;
    names += '\0';
    std::string class_name = program_invocation_short_name;
    if (!class_name.empty()) class_name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(class_name[0])));
    names += class_name;
    names += '\0';
    SetText(connection, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, names);
}

// ICCCM 4.1.2.3: a minimum equal to the maximum tells the window manager
// the size is fixed. A position is the program's (PPosition), for the
// frame's top-left corner (NorthWest gravity); the window itself is moved
// there too, where window managers read it.
void SetSizeHints(xcb_connection_t* connection, xcb_window_t window, int width, int height,
                  std::optional<Point> position) {
    constexpr std::uint32_t kPosition = 4;
    constexpr std::uint32_t kMinSize = 16;
    constexpr std::uint32_t kMaxSize = 32;
    constexpr std::uint32_t kWinGravity = 512;
    constexpr std::uint32_t kNorthWest = 1;
    std::array<std::uint32_t, 18> hints{};
    hints[0] = kMinSize | kMaxSize;
    hints[5] = hints[7] = static_cast<std::uint32_t>(width);
    hints[6] = hints[8] = static_cast<std::uint32_t>(height);
    if (position) {
        hints[0] |= kPosition | kWinGravity;
        hints[1] = static_cast<std::uint32_t>(position->x);
        hints[2] = static_cast<std::uint32_t>(position->y);
        hints[17] = kNorthWest;
        const std::uint32_t corner[] = {hints[1], hints[2]};
        xcb_configure_window(connection, window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, corner);
    }
    SetProperty(connection, window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32,
                hints.size(), hints.data());
}

// ICCCM 4.1.2.4 and 4.1.7: with input False the window manager never sets
// the keyboard focus on the window itself.
void SetInputHint(xcb_connection_t* connection, xcb_window_t window, Focus focus) {
    constexpr std::uint32_t kInputHint = 1;
    constexpr std::uint32_t kStateHint = 2;
    constexpr std::uint32_t kNormalState = 1;
    std::array<std::uint32_t, 9> hints{};
    hints[0] = kInputHint | kStateHint;
    hints[1] = focus == Focus::accept ? 1u : 0u;
    hints[2] = kNormalState;
    SetProperty(connection, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, hints.size(),
                hints.data());
}

// EWMH: _NET_WM_PID is only meaningful next to WM_CLIENT_MACHINE.
void SetClientIdentity(xcb_connection_t* connection, xcb_window_t window, const Atoms& atoms) {
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) != 0) return;
    SetText(connection, window, XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING, host);
    SetCardinal(connection, window, Get(atoms, Atom::net_wm_pid), static_cast<std::uint32_t>(getpid()));
}

// ICCCM 4.1.7: input False with WM_TAKE_FOCUS is the globally active
// model: the window manager offers the focus by a WM_TAKE_FOCUS message,
// which the window leaves unanswered, so the keyboard stays where it was,
// when the window maps and when it is clicked. Without it KWin takes a
// window that refuses input for one that cannot be minimised and offers it
// a close button only, and mutter, offered nothing to send, moves the focus
// off the terminal to a window of its own on a click.
//
// No _NET_WM_USER_TIME of 0 (EWMH, "don't focus on map"): mutter and KWin
// answer it by stacking the new window below the focused one, the terminal,
// which would hide it; the globally active model alone keeps the focus at
// the terminal under mutter, KWin, xfwm4 and openbox. Where the window
// manager takes WM_TAKE_FOCUS for a window that wants the keyboard
// (NeedsOf), the No Input model leaves it out.
void SetProtocols(xcb_connection_t* connection, xcb_window_t window, const Atoms& atoms, Focus focus) {
    const xcb_atom_t protocols[] = {Get(atoms, Atom::wm_delete_window), Get(atoms, Atom::wm_take_focus)};
    const std::uint32_t count = focus == Focus::never ? 2 : 1;
    SetProperty(connection, window, Get(atoms, Atom::wm_protocols), XCB_ATOM_ATOM, 32, count, protocols);
}

}  // namespace

AtomRequests RequestAtoms(xcb_connection_t* connection) {
    static constexpr std::array<std::string_view, static_cast<std::size_t>(Atom::count)> kNames = {
        "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "_NET_WM_NAME", "UTF8_STRING", "_NET_WM_PID",
        "_NET_WORKAREA", "_NET_FRAME_EXTENTS", "_NET_CLIENT_LIST", "_NET_SUPPORTING_WM_CHECK"};
    AtomRequests requests;
    for (std::size_t i = 0; i < kNames.size(); ++i)
        requests[i] = xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(kNames[i].size()),
                                      kNames[i].data());
    return requests;
}

Atoms ReadAtoms(xcb_connection_t* connection, const AtomRequests& requests) {
    Atoms atoms{};
    for (std::size_t i = 0; i < requests.size(); ++i) {
        Reply<xcb_intern_atom_reply_t> reply{xcb_intern_atom_reply(connection, requests[i], nullptr)};
        atoms[i] = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    }
    return atoms;
}

Atoms InternAtoms(xcb_connection_t* connection) { return ReadAtoms(connection, RequestAtoms(connection)); }

void SetTopLevelProperties(xcb_connection_t* connection, xcb_window_t window, const Atoms& atoms,
                           std::string_view title, int width, int height, Focus focus,
                           std::optional<Point> position) {
    SetText(connection, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, title);
    SetText(connection, window, Get(atoms, Atom::net_wm_name), Get(atoms, Atom::utf8_string), title);
    SetClass(connection, window);
    SetClientIdentity(connection, window, atoms);
    SetSizeHints(connection, window, width, height, position);
    SetInputHint(connection, window, focus);
    SetProtocols(connection, window, atoms, focus);
}

bool IsDeleteRequest(const xcb_generic_event_t& event, const Atoms& atoms) {
    if (EventType(event) != XCB_CLIENT_MESSAGE) return false;
    const auto& message = reinterpret_cast<const xcb_client_message_event_t&>(event);
    return message.type == Get(atoms, Atom::wm_protocols) && message.format == 32 &&
           message.data.data32[0] == Get(atoms, Atom::wm_delete_window);
}

}  // namespace graph
