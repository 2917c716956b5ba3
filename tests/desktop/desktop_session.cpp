/*
 * Runs a private X desktop for a test: a server, a window manager with a session bus if it needs
 * one, and an xterm, whose programs share one temporary home. The probe holds the X connection
 * through which the methods here send input, read properties and look up windows. A caller that
 * wants a window manager starts it before the terminal, then waits for the terminal's window
 * before typing or clicking. Requests to the window manager return before it has acted, so their
 * effect has to be polled for through the query methods.
 */
#include "desktop_session.h"

#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "child_stop.h"
#include "hang_guard.h"

namespace desktop {
namespace {

// Owns a reply that xcb allocated with malloc and frees it at the end of the scope. The reply is
// null when the request failed, so test it before using the arrow. Initialise it in place and
// don't copy it, since both copies would free the same pointer.
template <typename T>
struct Freed {
    T* reply;
    ~Freed() { std::free(reply); }
    T* operator->() const { return reply; }
    explicit operator bool() const { return reply != nullptr; }
};

// mkdtemp writes the unique name over the X's, so the template has to be a writable array and not
// a string literal.
std::string MakePrivateHome() {
    char path[] = "/tmp/lorry-desktop-XXXXXX";
    if (!mkdtemp(path)) throw std::runtime_error("mkdtemp failed");
    std::string home = path;
    mkdir((home + "/run").c_str(), 0700);  // XDG_RUNTIME_DIR must be the user's alone
    return home;
}

// The last lines of a program's error output, for a skip message.
std::string Tail(const std::string& text, std::size_t length = 600) {
    // Cuts by bytes, not at a line break: of 1000 characters it keeps the last 600, from index 400
    // on, behind the dots.
    return text.size() <= length ? text : "..." + text.substr(text.size() - length);
}

}  // namespace

// Nullopt means the program can be run. access does not search PATH, so the program has to be
// given with its path.
std::optional<std::string> NotInstalled(const std::string& program) {
    if (access(program.c_str(), X_OK) == 0) return std::nullopt;
    return program + " is not installed here (scripts/deps test installs it)";
}

// A subreaper (PR_SET_CHILD_SUBREAPER): what the session bus starts (xfconfd
// for xfwm4) outlives the bus, and is ours to stop, not init's.
DesktopSession::DesktopSession(const std::string& screen)
    : home_(MakePrivateHome()),
      server_({"-screen", "0", screen}),
      probe_(std::make_unique<test_support::X11Probe>(server_.display())) {
    // The setting belongs to the whole test process and stays on after this session is gone.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
}

// The programs go first: they write into the home until they end.
DesktopSession::~DesktopSession() {
    terminal_.reset();
    window_manager_.reset();
    session_bus_.reset();
    // Comes after the bus is reset, because what the bus started becomes our child only once the
    // bus has ended. The server is still running here, as server_ is destroyed after this body.
    test_support::StopAdoptedChildren(server_.pid(), "a program the session bus started");
    // With an error code, remove_all reports a file system error there instead of throwing out of
    // the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(home_, ignored);
}

// Settings, caches and runtime files of the session's own: window managers
// write them, and two tests side by side must not share them. A D-Bus
// session bus of the session's own, whose socket exists only once
// StartSessionBus has started it: nothing reaches another session's bus
// or starts one.
test_support::EnvironmentChanges DesktopSession::SessionEnvironment() const {
    // The bus path here has to match the address and the socket check in StartSessionBus.
    return {{"DISPLAY", server_.display()},
            {"HOME", home_},
            {"XDG_CONFIG_HOME", home_ + "/config"},
            {"XDG_CACHE_HOME", home_ + "/cache"},
            {"XDG_DATA_HOME", home_ + "/data"},
            {"XDG_RUNTIME_DIR", home_ + "/run"},
            {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + home_ + "/bus"},
            {"SESSION_MANAGER", std::nullopt},
            {"NO_AT_BRIDGE", "1"},  // no accessibility bus for GTK's window managers to start
            {"WAYLAND_DISPLAY", std::nullopt}};
}

std::optional<std::string> DesktopSession::StartSessionBus() {
    const std::string program = "/usr/bin/dbus-daemon";
    if (std::optional<std::string> why = NotInstalled(program)) return why;
    // With --nofork the daemon stays the very process that session_bus_ tracks; if it forked away,
    // Running would tell nothing about it.
    session_bus_ = std::make_unique<test_support::ChildProcess>(
        std::vector<std::string>{program, "--session", "--nofork", "--nopidfile",
                                 "--address=unix:path=" + home_ + "/bus"},
        SessionEnvironment());
    test_support::Step step("waiting for the D-Bus session bus's socket");
    // The wait also ends when the daemon does, so a failed start is reported without sitting out
    // the timeout. Running is asked again because the wait's success alone does not tell a socket
    // from an exit.
    if (test_support::WaitUntil(
            [&] { return !session_bus_->Running() || access((home_ + "/bus").c_str(), F_OK) == 0; }) &&
        session_bus_->Running())
        return std::nullopt;
    return "dbus-daemon cannot start here: " + Tail(session_bus_->Wait(1s).error_output);
}

std::optional<std::string> DesktopSession::StartWindowManager(const WindowManager& manager) {
    if (std::optional<std::string> why = NotInstalled(manager.command.at(0))) return why;
    if (manager.needs_session_bus)
        if (std::optional<std::string> why = StartSessionBus()) return why;
    test_support::EnvironmentChanges environment = SessionEnvironment();
    environment.insert(environment.end(), manager.environment.begin(), manager.environment.end());
    window_manager_ = std::make_unique<test_support::ChildProcess>(manager.command, environment);
    test_support::Step step(std::string("waiting for ") + manager.name + " to manage the screen");
    // The 0 in WM_S0 is the screen number, the same as in the server's -screen argument.
    const xcb_atom_t selection = probe_->Atom("WM_S0");
    bool ended = false;
    bool managing = test_support::WaitUntil([&] {
        ended = !window_manager_->Running();
        Freed<xcb_get_selection_owner_reply_t> owner{xcb_get_selection_owner_reply(
            probe_->connection(), xcb_get_selection_owner(probe_->connection(), selection), nullptr)};
        // Both signs are required, because a window manager may own the selection before it has
        // set the property on the root window.
        return ended || (owner && owner->owner != XCB_NONE &&
                         !probe_->GetProperty32(probe_->root(), "_NET_SUPPORTING_WM_CHECK").empty());
    });
    // Has to be tested before managing, which is also true when the wait stopped because the
    // process ended.
    if (ended) {
        test_support::ChildResult result = window_manager_->Wait();
        return std::string(manager.name) + " cannot start here: it ended (status " + std::to_string(result.status) +
               ") saying: " + Tail(result.error_output);
    }
    if (!managing) return std::string(manager.name) + " cannot start here: it did not manage the screen within 30 s";
    return std::nullopt;
}

void DesktopSession::StartTerminal(const std::string& title, const std::string& script,
                                   const std::string& script_name) {
    // xterm takes everything after -e as the command to run, so its own options have to come
    // before it.
    terminal_ = std::make_unique<test_support::ChildProcess>(
        std::vector<std::string>{kXterm, "-title", title, "-geometry", "80x24+0+0", "-e", "/bin/sh", "-c", script,
                                 script_name},
        SessionEnvironment());
}

// A click in the middle of it: click to focus under every window manager,
// and with none, the pointer resting on it gives it the keys.
xcb_window_t DesktopSession::WaitForTerminal(const std::string& title) {
    test_support::Step step("waiting for the xterm's window to be shown and to have the focus");
    xcb_window_t terminal = 0;
    Box area;
    // Viewable means that the window and all its ancestors are mapped, so a client inside a frame
    // that is not yet mapped does not count. While no window has the title, the wait goes on.
    bool shown = test_support::WaitUntil([&] {
        terminal = probe_->FindWindow(title);
        Freed<xcb_get_window_attributes_reply_t> attributes{xcb_get_window_attributes_reply(
            probe_->connection(), xcb_get_window_attributes(probe_->connection(), terminal), nullptr)};
        return terminal && attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    });
    if (!shown) return 0;
    area = FramedArea(terminal);
    ClickAt((area.left + area.right) / 2, (area.top + area.bottom) / 2);
    // FocusIn is false while the focus is PointerRoot, so without a window manager waiting for it
    // could only time out.
    if (!window_manager_) return terminal;
    return test_support::WaitUntil([&] { return FocusIn(terminal); }) ? terminal : 0;
}

// Only queues the event; callers end their sequence with Sync. The detail is a keycode or a button
// number, and 0 for a motion makes x and y absolute. Coordinates have to fit in 16 signed bits.
void DesktopSession::FakeInput(std::uint8_t type, std::uint8_t detail, int x, int y) {
    xcb_test_fake_input(probe_->connection(), type, detail, XCB_CURRENT_TIME, probe_->root(),
                        static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), 0);
}

// No modifier is held, so a keysym that needs Shift would not come out as itself.
void DesktopSession::TypeKey(xcb_keysym_t keysym) {
    const xcb_keycode_t keycode = probe_->KeycodeOf(keysym);
    FakeInput(XCB_KEY_PRESS, keycode);
    FakeInput(XCB_KEY_RELEASE, keycode);
    probe_->Sync();
}

// The motion goes first because a button event happens wherever the pointer is.
void DesktopSession::ClickAt(int x, int y) {
    FakeInput(XCB_MOTION_NOTIFY, 0, x, y);
    FakeInput(XCB_BUTTON_PRESS, 1);
    FakeInput(XCB_BUTTON_RELEASE, 1);
    probe_->Sync();
}

// Climbs from the focused window through its parents. If the focus is on a child of the given
// window, the second pass finds it; reaching the root, or a window that vanished on the way, gives
// false.
bool DesktopSession::FocusIn(xcb_window_t window) {
    xcb_window_t focus = probe_->InputFocus();
    while (focus != XCB_NONE && focus != XCB_INPUT_FOCUS_POINTER_ROOT && focus != probe_->root()) {
        if (focus == window) return true;
        Freed<xcb_query_tree_reply_t> tree{
            xcb_query_tree_reply(probe_->connection(), xcb_query_tree(probe_->connection(), focus), nullptr)};
        if (!tree) return false;
        focus = tree->parent;
    }
    return false;
}

std::vector<xcb_window_t> DesktopSession::Stacking() {
    return probe_->GetProperty32(probe_->root(), "_NET_CLIENT_LIST_STACKING");
}

bool DesktopSession::StackedAbove(xcb_window_t upper, xcb_window_t lower) {
    // Both searches need this one copy, as iterators from two separate lists could not be
    // compared. For the list 5, 9, 7, window 7 is above 9; a window that is not listed gives
    // false.
    std::vector<xcb_window_t> stacking = Stacking();
    auto upper_at = std::find(stacking.begin(), stacking.end(), upper);
    auto lower_at = std::find(stacking.begin(), stacking.end(), lower);
    return upper_at != stacking.end() && lower_at != stacking.end() && upper_at > lower_at;
}

Box DesktopSession::FramedArea(xcb_window_t client) {
    xcb_connection_t* connection = probe_->connection();
    Freed<xcb_get_geometry_reply_t> geometry{
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, client), nullptr)};
    Freed<xcb_translate_coordinates_reply_t> corner{xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, client, probe_->root(), 0, 0), nullptr)};
    // A client that is gone gives the default Box, whose right and bottom are -1.
    if (!geometry || !corner) return {};
    std::vector<std::uint32_t> frame = probe_->GetProperty32(client, "_NET_FRAME_EXTENTS");
    frame.resize(4);  // none when unset
    const int border = geometry->border_width;
    // The translated corner lies inside the border, and the extents come as left, right, top,
    // bottom. A 300x200 client at (10,30) with no border and extents 5, 5, 25, 5 covers
    // (5,5)-(314,234).
    return {corner->dst_x - border - static_cast<int>(frame[0]), corner->dst_y - border - static_cast<int>(frame[2]),
            corner->dst_x + geometry->width + border - 1 + static_cast<int>(frame[1]),
            corner->dst_y + geometry->height + border - 1 + static_cast<int>(frame[3])};
}

Box DesktopSession::WorkArea() {
    std::vector<std::uint32_t> area = probe_->GetProperty32(probe_->root(), "_NET_WORKAREA");
    // Without the property, the whole root window counts as the work area.
    if (area.size() < 4) {
        test_support::X11Probe::Geometry root = probe_->GetGeometry(probe_->root());
        return {0, 0, root.width - 1, root.height - 1};
    }
    const int left = static_cast<int>(area[0]);
    const int top = static_cast<int>(area[1]);
    // The property holds x, y, width and height, while Box edges are inclusive: 0, 30, 1400, 970
    // becomes (0,30)-(1399,999).
    return {left, top, left + static_cast<int>(area[2]) - 1, top + static_cast<int>(area[3]) - 1};
}

void DesktopSession::SendToRoot(xcb_window_t window, const char* type, std::uint32_t first, std::uint32_t second) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = probe_->Atom(type);
    message.data.data32[0] = first;
    message.data.data32[1] = second;
    // The window manager selects substructure redirect on the root, so this mask is what delivers
    // the message to it. Sync waits for the server only, not for the window manager to act.
    xcb_send_event(probe_->connection(), 0, probe_->root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    probe_->Sync();
}

void DesktopSession::Minimise(xcb_window_t client) {
    constexpr std::uint32_t kIconicState = 3;
    SendToRoot(client, "WM_CHANGE_STATE", kIconicState, 0);
}

bool DesktopSession::Iconic(xcb_window_t client) {
    constexpr std::uint32_t kIconicState = 3;
    std::vector<std::uint32_t> state = probe_->GetProperty32(client, "WM_STATE");
    // A client without WM_STATE counts as not iconic.
    return !state.empty() && state[0] == kIconicState;
}

// Source indication 2: a pager or task bar, acting for the user (EWMH).
void DesktopSession::Close(xcb_window_t client) {
    // In this message the timestamp comes first and the source second.
    constexpr std::uint32_t kFromPager = 2;
    SendToRoot(client, "_NET_CLOSE_WINDOW", XCB_CURRENT_TIME, kFromPager);
}

}  // namespace desktop
