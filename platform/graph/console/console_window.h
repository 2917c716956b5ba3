// The console backend's entry point, for the function that picks the
// window system at run time.
#pragma once

#include "window.h"

namespace graph {

// Shows the canvas on the screen of the Linux virtual terminal that
// standard input reads, through its KMS display or its framebuffer device.
// Not reached when standard input is no virtual terminal, or no device
// shows it that the user may open; reports nothing then.
WindowAttempt OpenConsoleWindow(Canvas& canvas);

// Standard input is a Linux virtual terminal, which must never be asked
// the terminal's graphics questions: it would print them.
bool StandardInputIsVirtualTerminal();

}  // namespace graph
