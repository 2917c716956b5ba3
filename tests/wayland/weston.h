// A private Wayland compositor for tests: headless weston 10 drawing with
// pixman, on a runtime directory (mode 0700) and socket name of its own,
// so that tests never meet another compositor on the machine.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "compositor_process.h"
#include "exec_strings.h"

namespace test_support {

struct WestonOptions {
    int scale = 1;  // the output is 640x480 logical pixels, scale times as many real ones
    // "wayland-0" to catch a client that connects there without being told to.
    std::string socket_name;  // empty: a name of its own
    std::string shell = "desktop-shell.so";
};

class Weston {
public:
    // Starts weston with a config that puts new windows at 0,0 and draws
    // no panel, lock screen or animation, and --debug so that screenshots
    // and the scene graph can be had. Returns once a client sees its
    // globals; throws std::runtime_error when it does not start. It is
    // stopped (and its runtime directory removed) on destruction.
    explicit Weston(const WestonOptions& options = {});

    // Kills the compositor at once (SIGKILL), as a crash would, and reaps it.
    void Kill() { process_.Stop(SIGKILL); }

    pid_t pid() const { return process_.pid(); }
    const std::string& runtime_dir() const { return process_.runtime_dir(); }
    const std::string& socket_name() const { return socket_name_; }
    int scale() const { return scale_; }
    // XDG_RUNTIME_DIR and WAYLAND_DISPLAY naming this compositor.
    EnvironmentChanges ClientEnvironment() const;

    // The whole output as weston-screenshooter saves it, row by row, four
    // bytes (red, green, blue, alpha) a pixel; empty when it fails.
    struct Screenshot {
        int width = 0;
        int height = 0;
        std::vector<unsigned char> rgba;
    };
    Screenshot TakeScreenshot() const;
    // What `weston-debug scene-graph` prints: outputs, layers and the views
    // on them with their role, title and app id.
    std::string SceneGraph() const;

private:
    bool WaitUntilReady();

    CompositorProcess process_;
    std::string socket_name_;
    int scale_ = 1;
};

}  // namespace test_support
