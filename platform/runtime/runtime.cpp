// The runtime's start-up and exit: the console library is set up before the
// graphics library, before main() runs; at exit their handling runs in the
// reverse order (atexit handlers run last-registered first), so the window
// is gone before the terminal is given back.
#include <cstdlib>

#include "crt_lifecycle.h"
#include "graph_lifecycle.h"

namespace {

// Priority 101 runs this ahead of every ordinary static initialiser, so no
// C++ start-up code of the program sees the libraries half set up.
[[gnu::constructor(101)]] void StartRuntime() {
    crt::StartCrt();
    std::atexit(crt::StopCrt);
    // The graphics library needs no start-up work before InitGraph; only
    // its exit handling is registered, after the console's.
    std::atexit(graph::StopGraph);
}

}  // namespace
