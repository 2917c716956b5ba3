// What every test of the real lorry program needs around it: an X server
// of its own (so that a test may kill it), a second client to look at and
// meddle with the window, and a terminal whose settings are told apart
// from the kernel's defaults, so that a restore to defaults would show.
#pragma once

#include <gtest/gtest.h>
#include <termios.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "lorry_program.h"
#include "pty.h"
#include "x11_probe.h"
#include "xvfb.h"

namespace test_support {

using namespace std::chrono_literals;

class LorryRig {
public:
    // server_args go to Xvfb after its defaults (see Xvfb).
    explicit LorryRig(std::vector<std::string> server_args = {})
        : server_(std::move(server_args)), probe_(server_.display()) {}
    // The same, with the resources in the server's resource database, as a
    // desktop session loads them.
    LorryRig(std::vector<std::string> server_args, const std::string& resources)
        : LorryRig(std::move(server_args)) {
        server_.MergeResources(resources);
    }

    // extra_env as PtyProcess::Options has it.
    std::unique_ptr<test_support::PtyProcess> Start(std::vector<std::string> extra_env = {}) {
        return test_support::StartLorry(LORRY_PATH, server_.display(), settings_, std::move(extra_env));
    }
    xcb_window_t WaitForPicture(int scale = 1) { return test_support::WaitForLorryPicture(probe_, scale); }
    xcb_window_t WaitUntilDrawn() { return test_support::WaitForLorryDrawn(probe_); }
    bool TerminalAsFound(const test_support::PtyProcess& program) const {
        return test_support::SameSettings(program.Settings(), settings_);
    }

    const termios& settings() const { return settings_; }
    test_support::Xvfb& server() { return server_; }
    test_support::X11Probe& probe() { return probe_; }

private:
    test_support::Xvfb server_;
    test_support::X11Probe probe_;
    termios settings_ = test_support::DistinctSettings();
};

// A key at the terminal ends the program with status 0, the key consumed
// and the terminal as it was found. Any rig with TerminalAsFound will do.
template <typename Rig>
void ExpectAKeyEndsIt(Rig& rig, test_support::PtyProcess& program) {
    program.Write("q");
    EXPECT_TRUE(test_support::ExitedWith(program.WaitForExit(30s), 0));
    EXPECT_TRUE(rig.TerminalAsFound(program));
    EXPECT_EQ(program.UnreadInput(), 0u) << "the key leaked to whoever reads the terminal next";
}

}  // namespace test_support
