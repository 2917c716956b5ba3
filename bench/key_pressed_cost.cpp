// The main loop's cost per KeyPressed call on a Windows console with
// nothing typed, next to the floor's poll (the console handle's state
// asked without waiting, then the core handed on), each called back to back
// in alternating rounds.
//   key_pressed_cost [CALLS]     (default 2000)
// Prints: key_pressed_ns floor_poll_ns. Needs a console on standard input;
// bench/run-windows runs it under Wine on a pseudo-terminal.
#include <windows.h>

#include <algorithm>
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
    if (WaitForSingleObject(input, 0) == WAIT_TIMEOUT) {
        SwitchToThread();
        return false;
    }
    INPUT_RECORD record;
    DWORD count = 0;
    PeekConsoleInputW(input, &record, 1, &count);
    return count != 0;
}

// Seconds taken by `calls` back-to-back polls.
template <typename Poll>
double TimeOf(int calls, Poll poll) {
    double start = Seconds();
    int seen = 0;
    for (int call = 0; call < calls; ++call) seen += poll() ? 1 : 0;
    double elapsed = Seconds() - start;
    if (seen != 0) std::fprintf(stderr, "key_pressed_cost: %d polls saw input\n", seen);
    return elapsed;
}

}  // namespace

int main(int argc, char** argv) {
    int calls = argc > 1 ? std::atoi(argv[1]) : 2000;
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (calls <= 0 || !GetConsoleMode(input, &mode)) {
        std::fputs("key_pressed_cost: needs a console on standard input and CALLS > 0\n", stderr);
        return 2;
    }
    crt::StartCrt();
    // In alternating rounds, so that a change in the machine's load
    // weighs on both alike.
    constexpr int kRounds = 10;
    int per_round = std::max(calls / kRounds, 1);
    double key_pressed = 0, floor_poll = 0;
    for (int round = 0; round < kRounds; ++round) {
        key_pressed += TimeOf(per_round, [] { return KeyPressed(); });
        floor_poll += TimeOf(per_round, [&] { return FloorPoll(input); });
    }
    crt::StopCrt();
    double total = static_cast<double>(per_round) * kRounds;
    std::printf("%.0f %.0f\n", key_pressed * 1e9 / total, floor_poll * 1e9 / total);
    return 0;
}
