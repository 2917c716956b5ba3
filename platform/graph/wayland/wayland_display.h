// The connection to the compositor and the globals the window needs. Set
// up on the thread that opens the window; from then on only the window
// thread touches it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "wayland_library.h"
#include "xdg-decoration-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace graph {

// An output (monitor) of the compositor's, and whether our surface is on it.
struct Output {
    wl_output* proxy = nullptr;
    std::uint32_t name = 0;  // of its registry global
    int scale = 1;
    bool entered = false;
};

class Display {
public:
    // Connects to the compositor at that socket name; nullptr when none
    // answers there. libwayland's own log lines are silenced first: the
    // user's terminal is not the place for them, and every failure that
    // matters is reported by the library itself.
    static std::unique_ptr<Display> Connect(const char* name);
    // Forgets every object without telling the compositor, then closes the
    // connection: the compositor cleans up after a client that leaves.
    ~Display();
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    // Binds the globals, then learns the buffer formats and the outputs'
    // scales: two round trips. False when the compositor cannot show our
    // window: no wl_compositor of version 4 (damage in buffer pixels), no
    // xdg_wm_base, no wl_shm, or no XRGB8888 buffers.
    bool BindGlobals();

    wl_display* display() const { return display_; }
    wl_compositor* compositor() const { return compositor_; }
    wl_shm* shm() const { return shm_; }
    xdg_wm_base* wm_base() const { return wm_base_; }
    // Absent where the compositor draws no decorations of its own.
    zxdg_decoration_manager_v1* decorations() const { return decorations_; }

    // The buffer scale for our surface: the largest scale among the
    // outputs it has entered; before it has entered any, the largest of
    // all, so that the first frame is already sharp.
    int Scale() const;
    void Enter(wl_output* output, bool entered);

private:
    explicit Display(wl_display* display) : display_(display) {}

    void Global(std::uint32_t name, const char* interface, std::uint32_t version);
    void GlobalRemoved(std::uint32_t name);
    void AddOutput(std::uint32_t name, std::uint32_t version);
    template <typename Proxy>
    Proxy* Bind(std::uint32_t name, const wl_interface& interface, std::uint32_t version);

    static const wl_registry_listener kRegistryListener;
    static const wl_shm_listener kShmListener;
    static const xdg_wm_base_listener kWmBaseListener;
    static const wl_output_listener kOutputListener;

    wl_display* display_;
    wl_registry* registry_ = nullptr;
    wl_compositor* compositor_ = nullptr;
    wl_shm* shm_ = nullptr;
    xdg_wm_base* wm_base_ = nullptr;
    zxdg_decoration_manager_v1* decorations_ = nullptr;
    bool has_xrgb_ = false;
    std::vector<std::unique_ptr<Output>> outputs_;
};

}  // namespace graph
