/*
 * Wakes a window thread through an eventfd and bounds its waits. Signal raises the descriptor's
 * counter, which poll reports as readable; Drain empties it and lowers the flag, so that the next
 * Request signals again. AwaitDrawingPause repeats this until drawing rests.
 */
#include "window_thread.h"

#include <errno.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace graph {

int PollRetrying(pollfd* fds, nfds_t count, int timeout_ms) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        int ready = poll(fds, count, timeout_ms);
        if (ready >= 0 || errno != EINTR) return ready;
        if (timeout_ms < 0) continue;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // Clamped at zero because poll takes a negative timeout as no limit: resumed 3 ms past the
        // deadline, -3 would wait for ever.
        timeout_ms = static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
    }
}

WakeUp::WakeUp() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

WakeUp::~WakeUp() {
    if (fd_ >= 0) close(fd_);
}

void WakeUp::Signal() {
    std::uint64_t one = 1;
    // The only failure possible is a full counter, which still wakes.
    [[maybe_unused]] ssize_t written = write(fd_, &one, sizeof one);
}

void WakeUp::Drain() {
    std::uint64_t count = 0;
    // One read resets the counter to zero, so five signals take one drain.
    [[maybe_unused]] ssize_t drained = read(fd_, &count, sizeof count);
    pending_ = false;
}

bool WakeUp::SleepUntilSignalled() {
    pending_ = true;
    pollfd wake{fd_, POLLIN, 0};
    if (PollRetrying(&wake, 1, -1) < 0) return false;
    std::uint64_t count = 0;
    [[maybe_unused]] ssize_t drained = read(fd_, &count, sizeof count);
    return true;
}

bool WakeUp::AwaitRequest() {
    pollfd wake{fd_, POLLIN, 0};
    if (PollRetrying(&wake, 1, -1) < 0) return SleepUntilSignalled();
    Drain();
    return true;
}

void AwaitDrawingPause(WakeUp& wake, const std::atomic<bool>& stopping, ExitRounds& exit_rounds) {
    pollfd request{wake.fd(), POLLIN, 0};
    for (int i = 0; i < 50 && !stopping && exit_rounds.Begin() == 0; ++i) {
        // Zero means a millisecond passed without a signal, the pause looked for; a failed poll
        // ends the wait too.
        if (PollRetrying(&request, 1, 1) <= 0) return;
        wake.Drain();
    }
}

}  // namespace graph
