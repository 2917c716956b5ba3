// A compositor as a child process with a runtime directory of its own
// (XDG_RUNTIME_DIR, mode 0700), where its socket, log and config live.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace test_support {

class CompositorProcess {
public:
    // Makes the runtime directory; Start() runs the compositor in it.
    CompositorProcess();
    // Stops the compositor (SIGTERM, SIGKILL should it not end within a
    // bound) and removes the
    // runtime directory.
    ~CompositorProcess();
    CompositorProcess(const CompositorProcess&) = delete;
    CompositorProcess& operator=(const CompositorProcess&) = delete;

    // Starts argv[0] (a path) with XDG_RUNTIME_DIR set to the directory,
    // no WAYLAND_DISPLAY or DISPLAY, and its output going to `log` there.
    void Start(const std::vector<std::string>& argv, const std::string& log);
    // Sends the signal and reaps the process; SIGKILL is a crash, SIGTERM
    // is followed by SIGKILL should it not end within a bound.
    void Stop(int signal_number);
    // False once the process has ended.
    bool Running();

    const std::string& runtime_dir() const { return runtime_dir_; }
    pid_t pid() const { return pid_; }

private:
    std::string runtime_dir_;
    pid_t pid_ = -1;
};

// stub_compositor (see its source) on a socket of its own; the lines it
// writes are read from its log.
class StubCompositor {
public:
    // Starts the program at `path` with the action it is to take once the
    // first frame is in; returns once it listens.
    StubCompositor(const std::string& path, const std::string& action);

    std::vector<std::string> Lines() const;
    bool HasLine(const std::string& wanted) const;
    // HasLine, retried until it holds or the timeout (a guard) runs out.
    bool WaitForLine(const std::string& wanted) const;
    // The lines beginning "frame ", in order.
    std::vector<std::string> Frames() const;
    // The lines reporting a broken protocol rule, one per line.
    std::string Violations() const;

    // XDG_RUNTIME_DIR and WAYLAND_DISPLAY naming it, and no DISPLAY, as
    // "NAME=value" (or "NAME" to remove).
    std::vector<std::string> ClientEnvironment() const;

private:
    CompositorProcess process_;
};

}  // namespace test_support
