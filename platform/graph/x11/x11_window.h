// The X11 backend's entry point, for the function that picks the window
// system at run time.
#pragma once

#include <memory>

#include "window.h"

namespace graph {

// OpenWindow on the X server named by DISPLAY. Without a reachable server
// the failure reported (on standard error) is without_server: registration
// when X11 was the first choice, creation when another window system was
// tried first and could not set the window up.
std::unique_ptr<Window> OpenX11Window(Canvas& canvas, OpenError& error,
                                      OpenError without_server = OpenError::registration);

}  // namespace graph
