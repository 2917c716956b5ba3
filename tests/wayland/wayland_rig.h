// What every test of the real lorry program on Wayland needs around it: a
// compositor of its own (so that a test may kill it), and a terminal whose
// settings are told apart from the kernel's defaults.
#pragma once

#include <termios.h>

#include <memory>
#include <string>

#include "lorry_rig.h"
#include "output_picture.h"
#include "pty.h"
#include "weston.h"

namespace test_support {

class WaylandLorryRig {
public:
    explicit WaylandLorryRig(const WestonOptions& options = {}) : weston_(options) {}

    // The program on a terminal of its own, told of this compositor and of
    // no X server.
    std::unique_ptr<PtyProcess> Start() {
        PtyProcess::Options options;
        options.argv = {LORRY_PATH};
        options.extra_env = {"XDG_RUNTIME_DIR=" + weston_.runtime_dir(),
                             "WAYLAND_DISPLAY=" + weston_.socket_name(), "DISPLAY"};
        options.settings = settings_;
        return std::make_unique<PtyProcess>(options);
    }
    ::testing::AssertionResult WaitForPicture() { return WaitForLorryOnOutput(weston_); }
    bool TerminalAsFound(const PtyProcess& program) const {
        return SameSettings(program.Settings(), settings_);
    }

    Weston& weston() { return weston_; }

private:
    Weston weston_;
    termios settings_ = DistinctSettings();
};

}  // namespace test_support
