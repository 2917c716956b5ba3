// The Wayland backend's entry point, for the function that picks the
// window system at run time.
#pragma once

#include "window.h"

namespace graph {

// Opens the window on the compositor that WAYLAND_DISPLAY names. Not
// reached when it names none, or none answers there; reports nothing then.
WindowAttempt OpenWaylandWindow(Canvas& canvas);

}  // namespace graph
