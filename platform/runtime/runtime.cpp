// The runtime's start-up and exit: the console library is set up before the
// graphics library, before main() runs; at exit the console's handling
// gives the terminal back.
#include <cstdlib>

#include "crt_lifecycle.h"

namespace {

// Priority 101 runs this ahead of every ordinary static initialiser, so no
// C++ start-up code of the program sees the libraries half set up.
[[gnu::constructor(101)]] void StartRuntime() {
    crt::StartCrt();
    std::atexit(crt::StopCrt);
    // The graphics library needs no start-up work before InitGraph. At
    // exit its window and the thread that keeps it painted go with the
    // process, as any program's windows do: taking them down would only
    // make the exit wait for the thread. InitGraph registers what an exit
    // needs of it: the wait for a window still being opened, and waking
    // the window thread for the end.
}

}  // namespace
