// A second X client for tests: looks at windows of the program under test
// from outside, the way a window manager or a screenshot tool would.
#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

using namespace std::chrono_literals;

struct PixelRgb {
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
    bool operator==(const PixelRgb&) const = default;
};

// Calls the condition every few milliseconds until it holds or the timeout
// (a guard against hangs, not a measurement) runs out; returns the last result.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 10s);

class X11Probe {
public:
    // Connects to the display (":N"); throws std::runtime_error on failure.
    explicit X11Probe(const std::string& display);
    ~X11Probe();

    X11Probe(const X11Probe&) = delete;
    X11Probe& operator=(const X11Probe&) = delete;

    xcb_connection_t* connection() const { return connection_; }
    xcb_window_t root() const { return root_; }

    // The first window in the tree whose WM_NAME is name; 0 when none.
    xcb_window_t FindWindow(std::string_view name);
    // FindWindow, retried until the window appears (0 on timeout).
    xcb_window_t WaitForWindow(std::string_view name, std::chrono::milliseconds timeout = 10s);
    // True once no window of that name is left.
    bool WaitUntilGone(std::string_view name, std::chrono::milliseconds timeout = 10s);

    // The window's pixels, row by row, read with GetImage and decoded
    // through its visual's colour masks.
    std::vector<PixelRgb> ReadRgb(xcb_window_t window, int width, int height);
    // The same for an area whose top-left corner is at (x, y).
    std::vector<PixelRgb> ReadArea(xcb_window_t window, int x, int y, int width, int height);
    // One pixel of the window; black when it cannot be read.
    PixelRgb ReadPixel(xcb_window_t window, int x, int y);

    struct Geometry {
        int width = 0;
        int height = 0;
        int depth = 0;
    };
    Geometry GetGeometry(xcb_window_t window);
    // The event mask every client together selected on the window.
    std::uint32_t AllEventMasks(xcb_window_t window);

    xcb_atom_t Atom(std::string_view name);
    std::string AtomName(xcb_atom_t atom);
    // A property's raw bytes and its type; an empty value when it is unset.
    std::string GetProperty(xcb_window_t window, std::string_view name, xcb_atom_t* type = nullptr);
    // A format-32 property as numbers.
    std::vector<std::uint32_t> GetProperty32(xcb_window_t window, std::string_view name);

    // What a window manager sends when the user closes the window (ICCCM 4.2.8.1).
    void SendDeleteWindow(xcb_window_t window);
    // A synthetic key press of the keysym's first keycode.
    void SendKeyPress(xcb_window_t window, xcb_keysym_t keysym);
    // A synthetic Expose of the area, as if the server had sent it; queued
    // only (call Sync or flush), so that a caller can send a storm of them.
    void SendExpose(xcb_window_t window, int x, int y, int width, int height);
    // A synthetic click (press and release of button 1) at window coordinates.
    void SendClick(xcb_window_t window, int x, int y);

    // An override-redirect window over the given area, mapped; destroy
    // it to uncover what lies below.
    xcb_window_t MapCoveringWindow(int x, int y, int width, int height);
    void DestroyWindow(xcb_window_t window);
    // Closes the connection of the client that owns the window (XKillClient).
    void KillClient(xcb_window_t window);

    // Waits until the server has handled everything sent so far.
    void Sync();

private:
    void SendButton(xcb_window_t window, std::uint8_t type, int x, int y);
    xcb_window_t FindIn(xcb_window_t parent, std::string_view name);
    const xcb_visualtype_t* Visual(xcb_visualid_t id) const;

    xcb_connection_t* connection_ = nullptr;
    const xcb_screen_t* screen_ = nullptr;
    xcb_window_t root_ = 0;
};

}  // namespace test_support
