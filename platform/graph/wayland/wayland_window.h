// The Wayland backend's entry point, for the function that picks the
// window system at run time.
#pragma once

#include <memory>

#include "window.h"

namespace graph {

struct WaylandAttempt {
    std::unique_ptr<Window> window;  // the window, when it is up
    bool connected = false;  // a compositor answered, whether or not it could show the window
};

// Opens the window on the compositor at that socket name. Reports nothing:
// the caller decides what a failure means.
WaylandAttempt OpenWaylandWindow(Canvas& canvas, const char* socket_name);

}  // namespace graph
