// Which window system shows the canvas: on Linux both Wayland and X11 may
// be there, and this is the one place that decides.
#include <cstdlib>

#include "wayland_window.h"
#include "x11_window.h"

namespace graph {

// A Wayland session names its compositor in WAYLAND_DISPLAY, and a native
// window there is sharp on scaled outputs and needs no XWayland; without
// one, X11 exactly as always. The variable is read here rather than left
// to libwayland, which connects to "wayland-0" when it is unset and could
// pick a compositor the session is not part of.
std::unique_ptr<Window> OpenWindow(Canvas& canvas, OpenError& error) {
    const char* compositor = std::getenv("WAYLAND_DISPLAY");
    if (!compositor || !*compositor) return OpenX11Window(canvas, error);
    WaylandAttempt attempt = OpenWaylandWindow(canvas, compositor);
    if (attempt.window) {
        error = OpenError::none;
        return std::move(attempt.window);
    }
    // A compositor that answered but could not show the window makes it a
    // failure to create one, should X11 not be there either.
    return OpenX11Window(canvas, error, attempt.connected ? OpenError::creation : OpenError::registration);
}

}  // namespace graph
