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

// How many top bits of each 8-bit channel a visual keeps.
struct ChannelBits {
    int red = 8;
    int green = 8;
    int blue = 8;
};

// The colour as a visual of that precision shows it: the lower bits of
// each channel cleared.
PixelRgb Quantise(const PixelRgb& colour, const ChannelBits& bits);

// Calls the condition every few milliseconds (or, for a slow condition, as
// often as it leaves half the time free) until it holds or the timeout (a
// guard against hangs, not a measurement) runs out; returns the last result.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 30s);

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
    xcb_window_t WaitForWindow(std::string_view name, std::chrono::milliseconds timeout = 30s);
    // True once no window of that name is left.
    bool WaitUntilGone(std::string_view name, std::chrono::milliseconds timeout = 30s);

    // The window's pixels, row by row, read with GetImage in whatever
    // layout the server uses for its depth, and decoded through its visual:
    // each channel's top 8 bits from the colour masks of TrueColor, the
    // colormap's entries for any other visual.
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
    // The window's visual; nullptr when the window is gone.
    const xcb_visualtype_t* VisualOf(xcb_window_t window);
    // What the window's visual keeps of each channel: the width of a
    // TrueColor mask, or the colormap's significant bits, at most 8.
    ChannelBits Precision(xcb_window_t window);
    // The event mask every client together selected on the window.
    std::uint32_t AllEventMasks(xcb_window_t window);

    xcb_atom_t Atom(std::string_view name);
    std::string AtomName(xcb_atom_t atom);
    // A property's raw bytes and its type; an empty value when it is unset.
    std::string GetProperty(xcb_window_t window, std::string_view name, xcb_atom_t* type = nullptr);
    // A format-32 property as numbers.
    std::vector<std::uint32_t> GetProperty32(xcb_window_t window, std::string_view name);

    // What a window manager sends when the user closes the window (ICCCM 4.2.8.1).
    // A WM_PROTOCOLS message of that protocol (WM_TAKE_FOCUS, ...), as a
    // window manager sends it (ICCCM 4.2.8).
    void SendProtocolMessage(xcb_window_t window, const char* protocol);
    // The window with the keyboard focus (or None, PointerRoot).
    xcb_window_t InputFocus();
    void SendDeleteWindow(xcb_window_t window);
    // The first keycode that gives the keysym unshifted; 0 when none does.
    xcb_keycode_t KeycodeOf(xcb_keysym_t keysym);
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

    // Allocates every free cell of the default colormap read-write, as a
    // greedy client may; they stay taken while this probe is connected or
    // until released. Returns how many cells were taken.
    int FillDefaultColormap();
    // Gives back that many of the cells FillDefaultColormap took.
    void ReleaseCells(int count);
    // How many cells of the default colormap are free (found by taking
    // them and giving them back).
    int CountFreeCells();

    // Waits until the server has handled everything sent so far.
    void Sync();

private:
    std::vector<PixelRgb> ColormapColours(xcb_window_t window, const std::vector<std::uint32_t>& pixels);
    xcb_colormap_t ColormapOf(xcb_window_t window);
    bool AllocateCells(std::uint16_t count, std::vector<std::uint32_t>& cells);
    int AllocateAllCells(std::vector<std::uint32_t>& cells);
    void FreeCells(const std::uint32_t* cells, std::size_t count);
    void SendButton(xcb_window_t window, std::uint8_t type, int x, int y);
    xcb_window_t FindIn(xcb_window_t parent, std::string_view name);
    const xcb_visualtype_t* Visual(xcb_visualid_t id) const;

    xcb_connection_t* connection_ = nullptr;
    const xcb_screen_t* screen_ = nullptr;
    xcb_window_t root_ = 0;
    std::vector<std::uint32_t> held_cells_;
};

}  // namespace test_support
