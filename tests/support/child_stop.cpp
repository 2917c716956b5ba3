#include "child_stop.h"

#include "hang_guard.h"

#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <thread>

namespace test_support {
namespace {

using Clock = std::chrono::steady_clock;

// How often SIGTERM is sent again while a child has not ended.
constexpr auto kTermRepeat = 100ms;

// waitpid without WNOHANG, retried on EINTR: only for a child that has
// been sent SIGKILL, which nothing can hold up for long.
int ReapKilled(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

}  // namespace

std::optional<int> WaitForChild(pid_t pid, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
        int status = 0;
        pid_t ended = waitpid(pid, &status, WNOHANG);
        if (ended == pid) return status;
        if (ended < 0 && errno != EINTR) return 0;  // not our child, or reaped already
        if (Clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(1ms);
    }
}

int KillChild(pid_t pid) {
    Step step("reaping pid " + std::to_string(pid) + " after SIGKILL");
    kill(pid, SIGKILL);
    return ReapKilled(pid);
}

int KillHungChild(pid_t pid, std::string_view program, std::chrono::milliseconds waited) {
    std::fprintf(stderr, "hang guard: %s (pid %d) still running after %lld ms: killed with SIGKILL\n",
                 std::string(program).c_str(), static_cast<int>(pid), static_cast<long long>(waited.count()));
    return KillChild(pid);
}

// NOTE: the X server looks for a pending SIGTERM just before it sleeps in
// epoll_wait, not atomically with it; a signal that lands between the two
// is acted on only at the next event, which on an idle server with no
// client left may be ten minutes away (the screen saver). Another SIGTERM
// wakes it. SIGCONT: a stopped process acts on nothing but SIGKILL.
int StopChild(pid_t pid, std::string_view what, std::chrono::milliseconds grace) {
    Step step("stopping " + std::string(what) + " (pid " + std::to_string(pid) + ")");
    const auto deadline = Clock::now() + grace;
    while (Clock::now() < deadline) {
        kill(pid, SIGTERM);
        kill(pid, SIGCONT);
        if (std::optional<int> status = WaitForChild(pid, kTermRepeat)) return *status;
    }
    std::fprintf(stderr, "%s (pid %d) did not end within %lld ms of SIGTERM: killed with SIGKILL\n",
                 std::string(what).c_str(), static_cast<int>(pid), static_cast<long long>(grace.count()));
    return KillChild(pid);
}

}  // namespace test_support
