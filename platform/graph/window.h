// What the drawing side asks of a window backend. The backend shows the
// canvas in a window and keeps it painted from a thread of its own; the
// drawing side only changes the canvas under its lock and calls
// Invalidate(). x11/ and wayland/ are the desktop backends, console/ shows
// the canvas on the Linux console's screen, terminal/ on the terminal's
// (window_system.cpp picks one at run time), null/ a windowless one for
// headless runs.
#pragma once

#include <memory>
#include <mutex>
#include <string_view>

#include "surface.h"

namespace graph {

inline constexpr int kScreenWidth = 640;
inline constexpr int kScreenHeight = 480;
inline constexpr std::string_view kWindowTitle = "Graph window application";

// The surface shared between the drawing thread and the window thread.
struct Canvas {
    std::mutex lock;
    Surface surface{kScreenWidth, kScreenHeight};
    Rect dirty;  // changed since the window thread last copied it
    // Everything drawn since the surface was made. Outside it the surface
    // is still black, which the server paints by itself as the window's
    // background: exposed areas need sending only where they meet it.
    Rect drawn;
};

class Window {
public:
    virtual ~Window() = default;  // takes the window down and joins its thread

    // canvas.dirty has grown: have the window thread repaint it. Cheap and
    // coalesced, so a burst of calls costs one wake-up.
    virtual void Invalidate() = 0;

    // Called once, by the exit handler. Returns once the window system has
    // taken the window, so that a process ending now has still shown it (a
    // backend that finishes opening on its thread waits for that here,
    // within a bound); a backend may also wake its thread for the end. The
    // window itself stays until the process ends.
    virtual void PrepareForExit() {}
};

// What a backend's opener returns to the function that picks the window
// system.
struct WindowAttempt {
    std::unique_ptr<Window> window;  // the window, when it is up
    // The window system answered. When it could not show the window all
    // the same, the backend has told the user so.
    bool reached = false;
};

enum class OpenError { none, registration, creation };

// Opens the window showing the canvas and starts its thread. On failure
// the user has been told (message box, or standard error when no display
// can show one), the reason is stored in error and nullptr comes back.
std::unique_ptr<Window> OpenWindow(Canvas& canvas, OpenError& error);

}  // namespace graph
