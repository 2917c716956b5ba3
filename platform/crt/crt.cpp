// Placeholder keyboard query until the terminal handling lands.
#include "crt.h"

#include <poll.h>
#include <unistd.h>

#include "crt_lifecycle.h"

namespace crt {
void StartCrt() {}
void StopCrt() {}
}  // namespace crt

bool KeyPressed() {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    return poll(&input, 1, 0) != 0;
}
