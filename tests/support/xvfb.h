// A private X server for tests: Xvfb on a display it picks itself
// (-displayfd), so tests never collide with other servers on the machine.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace test_support {

class Xvfb {
public:
    // Starts Xvfb with one 1024x768 24-bit screen, no TCP listener, and the
    // extra arguments after those (a later -screen 0 overrides the default
    // one). Returns once the server accepts connections; throws
    // std::runtime_error when it does not start.
    explicit Xvfb(std::vector<std::string> extra_args = {});
    // Stops the server this object started (SIGTERM, SIGKILL should it not
    // end within a bound).
    ~Xvfb();

    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    const std::string& display() const { return display_; }  // ":N"
    // Merges resources ("name: value" lines) into the resource database of
    // the root window, with xrdb as a desktop session does; throws
    // std::runtime_error when xrdb fails.
    void MergeResources(const std::string& resources);
    // Kills the server at once (SIGKILL), as a crash would, and reaps it.
    void Kill();
    pid_t pid() const { return pid_; }

private:
    void Stop(int signal_number);

    std::string display_;
    pid_t pid_ = -1;
};

}  // namespace test_support
