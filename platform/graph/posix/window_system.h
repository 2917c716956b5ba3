// What the Linux window backends (x11/, wayland/) give the one function
// that picks between them, OpenWindow in window_system.cpp.
#pragma once

#include <memory>

#include "window.h"

namespace graph {

struct WindowAttempt {
    std::unique_ptr<Window> window;  // the window, when it is up
    // The window system answered. When it could not show the window all
    // the same, the backend has told the user so.
    bool reached = false;
};

}  // namespace graph
