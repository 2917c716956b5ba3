// Waits for a key at the terminal as the lorry program does, with the same
// runtime start and exit, but never starts graphics.
//   key_wait [delay_ms [then]]
// Writes "ready PID" once main() runs, sleeps delay_ms (a key typed meanwhile
// must still be seen), then:
//   wait   (default) polls KeyPressed until a key, then returns 0;
//   paint  draws outside graphics mode, which ends the process with 1.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

#include "crt.h"
#include "graph.h"

int main(int argc, char** argv) {
    int delay_ms = argc > 1 ? std::atoi(argv[1]) : 0;
    std::string_view then = argc > 2 ? argv[2] : "wait";
    std::string ready = "ready " + std::to_string(getpid()) + "\n";
    if (write(STDOUT_FILENO, ready.data(), ready.size()) < 0) return 2;
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
    if (then == "paint") FillEllipse(200, 400, 30, 30);
    while (!KeyPressed()) {
    }
    return 0;
}
