// The terminal backend's entry point, for the function that picks the
// window system at run time.
#pragma once

#include "window.h"

namespace graph {

// Shows the canvas on the screen of the terminal that standard input reads,
// as sixel or kitty graphics. Not reached when standard input is no
// terminal of ours (nothing is written then), or the terminal answers no
// graphics; reports nothing then.
WindowAttempt OpenTerminalWindow(Canvas& canvas);

}  // namespace graph
