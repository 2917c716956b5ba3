// Runs a program as a child process with a changed environment, standard
// input from /dev/null and its standard output and error captured.
#pragma once

#include "exec_strings.h"

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

using namespace std::chrono_literals;

struct ChildResult {
    bool exited = false;  // false: killed by a signal or by the timeout
    int status = -1;      // exit status when exited
    std::string output;
    std::string error_output;
};

class ChildProcess {
public:
    // Starts argv[0] (a path) with the arguments; throws std::runtime_error
    // when it cannot be started.
    ChildProcess(const std::vector<std::string>& argv, const EnvironmentChanges& changes);
    // Kills the child (SIGKILL) if it is still running.
    ~ChildProcess();

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    bool Running();
    // Waits for the end; after the timeout (a hang guard) the child is
    // killed, and standard error says so.
    ChildResult Wait(std::chrono::milliseconds timeout = 30s);

private:
    std::string program_;
    pid_t pid_ = -1;
    int output_fd_ = -1;  // memfds holding the child's standard output
    int error_fd_ = -1;   // and standard error
    std::optional<int> wait_status_;
};

}  // namespace test_support
