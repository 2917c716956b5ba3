// Start-up and exit handling of the console library, called by the runtime.
#pragma once

namespace crt {

// Gets the console on standard input ready for KeyPressed: a terminal goes
// into keyboard mode (non-canonical, no echo, signals kept) with handlers
// that restore it; a Windows console keeps its mode.
void StartCrt();

// Gives the console back as found, without the input still waiting in it.
void StopCrt();

}  // namespace crt
