// Start-up and exit handling of the console library, called by the runtime.
#pragma once

namespace crt {

// Puts the terminal on standard input into keyboard mode (non-canonical,
// no echo, signals kept) and installs the handlers that restore it.
void StartCrt();

// Restores the terminal settings found at start-up.
void StopCrt();

}  // namespace crt
