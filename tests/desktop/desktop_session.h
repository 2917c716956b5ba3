// A desktop for tests, all of it started by the test: a private Xvfb, a real
// window manager on it with a home of its own, an xterm as the terminal the
// user types in, and real input through the XTEST extension, which goes
// where a user's keys and clicks go: through the window manager's grabs to
// the window with the focus.
#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"
#include "x11_probe.h"
#include "xvfb.h"

namespace desktop {

using namespace std::chrono_literals;

// A window manager as the test starts it: its command (the program's full
// path first), what its environment needs beyond the session's own, and
// whether it needs a D-Bus session bus (xfwm4 reads its settings from
// xfconfd, which the bus starts).
struct WindowManager {
    const char* name;
    std::vector<std::string> command;
    test_support::EnvironmentChanges environment;
    bool needs_session_bus = false;
};

// A rectangle on the root window, edges inclusive.
struct Box {
    int left = 0;
    int top = 0;
    int right = -1;
    int bottom = -1;
};

inline constexpr const char* kXterm = "/usr/bin/xterm";

// Why the program cannot be run here (it is not installed), if it cannot.
std::optional<std::string> NotInstalled(const std::string& program);

class DesktopSession {
public:
    // Starts Xvfb with a screen of that size ("1400x1000x24").
    explicit DesktopSession(const std::string& screen);
    ~DesktopSession();
    DesktopSession(const DesktopSession&) = delete;
    DesktopSession& operator=(const DesktopSession&) = delete;

    // Starts the window manager and waits until it manages the screen (ICCCM
    // 2.8: it owns WM_S0; EWMH: _NET_SUPPORTING_WM_CHECK is set). Why it
    // could not, when it ends first or never does.
    std::optional<std::string> StartWindowManager(const WindowManager& manager);

    // Starts an xterm (kXterm) titled `title` at the top left of the screen, running
    // /bin/sh with the script; the script's $0 is script_name.
    void StartTerminal(const std::string& title, const std::string& script, const std::string& script_name);
    // Waits until the window manager lists the terminal among its clients and
    // it has the focus, clicking on it once should the window manager not
    // have given it the focus by itself. Its window, 0 on timeout.
    xcb_window_t WaitForTerminal(const std::string& title);

    // A key pressed and released, or a click of the first button at a point
    // of the root window, through XTEST.
    void TypeKey(xcb_keysym_t keysym);
    void ClickAt(int x, int y);

    // Whether the keyboard focus is on the window or inside it.
    bool FocusIn(xcb_window_t window);
    // The window manager's clients, bottom to top (_NET_CLIENT_LIST_STACKING).
    std::vector<xcb_window_t> Stacking();
    // Whether `upper` is listed above `lower` in that order.
    bool StackedAbove(xcb_window_t upper, xcb_window_t lower);
    // The area a client shows on the screen, with the frame the window
    // manager draws around it (_NET_FRAME_EXTENTS).
    Box FramedArea(xcb_window_t client);
    // The first desktop's work area (_NET_WORKAREA).
    Box WorkArea();
    // ICCCM 4.1.4: asks the window manager to iconify the client, as a
    // task bar's minimise does; ICCCM 4.1.3.1: its WM_STATE is Iconic then.
    void Minimise(xcb_window_t client);
    bool Iconic(xcb_window_t client);
    // EWMH _NET_CLOSE_WINDOW, as a task bar or the frame's close button asks
    // the window manager to close a client.
    void Close(xcb_window_t client);

    const std::string& home() const { return home_; }
    test_support::X11Probe& probe() { return *probe_; }
    const std::string& display() const { return server_.display(); }

private:
    std::optional<std::string> StartSessionBus();
    void SendToRoot(xcb_window_t window, const char* type, std::uint32_t first, std::uint32_t second);
    void FakeInput(std::uint8_t type, std::uint8_t detail, int x = 0, int y = 0);
    test_support::EnvironmentChanges SessionEnvironment() const;

    std::string home_;
    test_support::Xvfb server_;
    std::unique_ptr<test_support::X11Probe> probe_;
    std::unique_ptr<test_support::ChildProcess> session_bus_;
    std::unique_ptr<test_support::ChildProcess> window_manager_;
    std::unique_ptr<test_support::ChildProcess> terminal_;
};

}  // namespace desktop
