// The X11 backend's entry point, for the function that picks the window
// system at run time.
#pragma once

#include "window.h"

namespace graph {

// Opens the window on the X server named by DISPLAY. Not reached when no
// server answers there; reports nothing then.
WindowAttempt OpenX11Window(Canvas& canvas);

}  // namespace graph
