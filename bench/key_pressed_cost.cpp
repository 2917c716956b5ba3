// The main loop's cost per KeyPressed call on a Windows console with
// nothing typed, next to the floor's poll (one peek at the console, then
// the core handed on), each called back to back.
//   key_pressed_cost [CALLS]     (default 20000)
// Prints: key_pressed_ns floor_poll_ns. Needs a console on standard input;
// bench/run-windows runs it under Wine on a pseudo-terminal.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "crt.h"
#include "crt_lifecycle.h"

namespace {

double Seconds() {
    LARGE_INTEGER frequency, now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

bool FloorPoll(HANDLE input) {
    INPUT_RECORD record;
    DWORD count = 0;
    PeekConsoleInputW(input, &record, 1, &count);
    if (count == 0) SwitchToThread();
    return count != 0;
}

template <typename Poll>
double NanosecondsPerCall(int calls, Poll poll) {
    double start = Seconds();
    int seen = 0;
    for (int call = 0; call < calls; ++call) seen += poll() ? 1 : 0;
    double elapsed = Seconds() - start;
    if (seen != 0) std::fprintf(stderr, "key_pressed_cost: %d polls saw input\n", seen);
    return elapsed * 1e9 / calls;
}

}  // namespace

int main(int argc, char** argv) {
    int calls = argc > 1 ? std::atoi(argv[1]) : 20000;
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (calls <= 0 || !GetConsoleMode(input, &mode)) {
        std::fputs("key_pressed_cost: needs a console on standard input and CALLS > 0\n", stderr);
        return 2;
    }
    crt::StartCrt();
    double key_pressed = NanosecondsPerCall(calls, [] { return KeyPressed(); });
    double floor_poll = NanosecondsPerCall(calls, [&] { return FloorPoll(input); });
    crt::StopCrt();
    std::printf("%.0f %.0f\n", key_pressed, floor_poll);
    return 0;
}
