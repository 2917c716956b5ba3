// Waiting for a child process, and ending one, within a bound: a test that
// waits without one hangs until ctest's timeout and leaves an empty log.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string_view>
#include <vector>

namespace test_support {

using namespace std::chrono_literals;

// Waits up to `limit` for the child to end and reaps it: its wait status,
// or nullopt while it still runs.
std::optional<int> WaitForChild(pid_t pid, std::chrono::milliseconds limit);

// Ends a server or helper the test started and reaps it: SIGTERM, repeated
// until it ends or `grace` has passed, then SIGKILL. When SIGKILL was
// needed, says so on standard error, naming `what` and the pid. Returns the
// wait status.
int StopChild(pid_t pid, std::string_view what, std::chrono::milliseconds grace = 10s);

// The processes whose parent is `parent`, from /proc.
std::vector<pid_t> ChildrenOf(pid_t parent);

// Stops (StopChild) every child of this process but `spared`: with the
// process a subreaper (PR_SET_CHILD_SUBREAPER), the programs that the
// servers it started left behind when they ended, named `what`.
void StopAdoptedChildren(pid_t spared, std::string_view what);

// Kills the child (SIGKILL) and reaps it; returns the wait status.
int KillChild(pid_t pid);

// KillChild for a program under test that a hang guard gave up on after
// `waited`: says so on standard error, naming it and its pid, with what each
// of its threads was doing.
int KillHungChild(pid_t pid, std::string_view program, std::chrono::milliseconds waited);

}  // namespace test_support
