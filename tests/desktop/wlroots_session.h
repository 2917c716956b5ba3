// A wlroots desktop for tests, all of it started by the test: sway or cage
// on wlroots' headless backend, drawing with pixman, with Xwayland, in a
// runtime directory of its own (XDG_RUNTIME_DIR, its Wayland, Xwayland and
// IPC sockets, the home of the compositor and its clients), and a foot
// terminal that runs a script in it.
//
// Both compositors refuse to run as root, and CI runs the tests as root:
// then the compositor and every client (foot, grim, wtype, swaymsg) run as
// "nobody", through setpriv, and the runtime directory is handed to that
// user; a test run by any other user runs them as that user. The program
// is run from a copy in the runtime directory, which "nobody" can reach
// wherever the build lies (under /root, say).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"
#include "weston.h"

namespace wlroots {

using namespace std::chrono_literals;

class WlrootsSession {
public:
    // Makes the runtime directory, with a copy of the program at `program`,
    // and a script `start` (a /bin/sh script, body given) that foot runs.
    // `dir` in the script names the directory, `lorry` the copy and
    // `status` a file in it.
    WlrootsSession(const std::string& program, const std::string& script_body);
    ~WlrootsSession();
    WlrootsSession(const WlrootsSession&) = delete;
    WlrootsSession& operator=(const WlrootsSession&) = delete;

    // Why the session cannot run here, if it cannot: one of the programs
    // is not installed, or there is no unprivileged user to run them as.
    static std::optional<std::string> Unavailable(const std::vector<std::string>& programs);

    // Starts the compositor (argv[0] a full path) and waits until it
    // listens on its Wayland socket. Why it could not, when it ends first
    // or never does.
    std::optional<std::string> Start(const std::vector<std::string>& argv);

    // Runs a client of the compositor (argv[0] a full path) as the
    // compositor's user, with WAYLAND_DISPLAY, and SWAYSOCK when sway
    // runs, and waits for it.
    test_support::ChildResult RunClient(const std::vector<std::string>& argv);

    // The whole output, taken with grim; empty when it fails.
    test_support::Weston::Screenshot TakeScreenshot();

    // The program's exit status, once the script has written it; nullopt
    // when it has not within the timeout.
    std::optional<int> ExitStatus(std::chrono::milliseconds timeout = 30s);

    // A path in the runtime directory.
    std::string operator/(const std::string& name) const { return directory_ + "/" + name; }

private:
    test_support::EnvironmentChanges Environment() const;
    std::vector<std::string> AsUser(const std::vector<std::string>& argv) const;
    std::string WaylandSocket() const;

    std::string directory_;
    uid_t user_;
    gid_t group_;
    std::unique_ptr<test_support::ChildProcess> compositor_;
};

}  // namespace wlroots
