// Another client that keeps a window busy repainting.
#pragma once

#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "x11_probe.h"

namespace faults {

// Sends whole-window Exposes from a client of its own, on a thread of its
// own, until destroyed; each one makes the program repaint all its pixels.
class ExposeFlood {
public:
    ExposeFlood(const std::string& display, xcb_window_t window)
        : probe_(display), window_(window), thread_([this] { Run(); }) {}
    ~ExposeFlood() {
        stopping_ = true;
        thread_.join();
    }
    ExposeFlood(const ExposeFlood&) = delete;
    ExposeFlood& operator=(const ExposeFlood&) = delete;

    // Waits until the server has passed `count` Exposes on to the program.
    bool AwaitDelivered(int count) {
        return test_support::WaitUntil([&] { return delivered_ >= count; });
    }

private:
    static constexpr int kBurst = 16;
    // NOTE: a client and the server that hand a core back and forth without
    // a pause can keep every other process off it: the scheduler kept
    // putting them first, and the program's threads stayed runnable for
    // minutes without running, on two cores with two such tests. Between
    // bursts the flood leaves the core to the program, which stays busy
    // repainting the burst it was sent.
    static constexpr auto kPause = std::chrono::milliseconds(1);

    // Synced burst by burst, so the server's queue for the program stays
    // short; errors for a window already gone are read and dropped. Ends
    // early when the server is gone.
    void Run() {
        while (!stopping_ && !xcb_connection_has_error(probe_.connection())) {
            for (int sent = 0; sent < kBurst; ++sent) probe_.SendExpose(window_, 0, 0, 640, 480);
            probe_.Sync();
            delivered_ += kBurst;
            while (xcb_generic_event_t* event = xcb_poll_for_event(probe_.connection())) free(event);
            std::this_thread::sleep_for(kPause);
        }
    }

    test_support::X11Probe probe_;
    xcb_window_t window_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> delivered_{0};
    std::thread thread_;
};

}  // namespace faults
