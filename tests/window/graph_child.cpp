// A small program using the graph library through the runtime, as a real
// program does, so tests can watch its exit status and standard error.
//   graph_child                    InitGraph, paint the whole surface, return
//   graph_child draw-without-init  paint without InitGraph
//   graph_child slow-exit          InitGraph, return; an exit handler of its
//                                  own, run after the library's, waits
//                                  300 ms and prints the CPU time (ms) the
//                                  other threads took meanwhile
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "graph.h"

namespace {

double CpuMilliseconds(clockid_t clock) {
    timespec time{};
    clock_gettime(clock, &time);
    return static_cast<double>(time.tv_sec) * 1e3 + static_cast<double>(time.tv_nsec) / 1e6;
}

double OtherThreadsCpu() {
    return CpuMilliseconds(CLOCK_PROCESS_CPUTIME_ID) - CpuMilliseconds(CLOCK_THREAD_CPUTIME_ID);
}

void SlowExitHandler() {
    const double before = OtherThreadsCpu();
    usleep(300'000);
    std::printf("%.1f\n", OtherThreadsCpu() - before);
}

}  // namespace

int main(int argc, char** argv) {
    std::string_view what = argc > 1 ? argv[1] : "";
    // Registered before InitGraph registers the library's, so run after it.
    if (what == "slow-exit") std::atexit(SlowExitHandler);
    if (what != "draw-without-init") {
        std::int16_t driver = Detect;
        std::int16_t mode = 1;
        InitGraph(driver, mode, "");
    }
    if (what == "slow-exit") return 0;
    // Returning right after a burst of drawing makes exit meet the window
    // thread while it is still sending the picture.
    for (std::int16_t y = 0; y < 480; ++y)
        for (std::int16_t x = 0; x < 640; ++x) PutPixel(x, y, static_cast<std::uint16_t>((x + y) % 16));
    return 0;
}
