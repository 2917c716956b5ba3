/*
 * Connects to the compositor, binds the globals a window needs and keeps their state current from
 * events. Connect comes first and BindGlobals second, since the accessors return null for globals
 * not yet bound. Events arrive through the static listener tables, whose lambdas cast the data
 * pointer back to the Display or Output registered with it. Scale then picks the buffer scale from
 * what the scale events and Enter have recorded.
 */
#include "wayland_display.h"

#include <algorithm>
#include <cstdarg>
#include <string_view>

namespace graph {
namespace {

// Buffers grow with the square of the scale; beyond this the compositor
// scales our buffer up the rest of the way.
constexpr int kMaxScale = 4;

// Null is skipped, so a display whose globals were only partly bound can still be torn down.
void Forget(void* proxy) {
    if (proxy) wl_proxy_destroy(static_cast<wl_proxy*>(proxy));
}

}  // namespace

const wl_registry_listener Display::kRegistryListener = {
    .global = [](void* data, wl_registry*, std::uint32_t name, const char* interface,
                 std::uint32_t version) { static_cast<Display*>(data)->Global(name, interface, version); },
    .global_remove = [](void* data, wl_registry*, std::uint32_t name) {
        static_cast<Display*>(data)->GlobalRemoved(name);
    },
};

const wl_shm_listener Display::kShmListener = {
    .format = [](void* data, wl_shm*, std::uint32_t format) {
        if (format == WL_SHM_FORMAT_XRGB8888) static_cast<Display*>(data)->has_xrgb_ = true;
    },
};

// A compositor that gets no pong takes the client for hung.
const xdg_wm_base_listener Display::kWmBaseListener = {
    .ping = [](void*, xdg_wm_base* wm_base, std::uint32_t serial) { xdg_wm_base_pong(wm_base, serial); },
};

const wl_output_listener Display::kOutputListener = {
    .geometry = [](void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                   const char*, const char*, std::int32_t) {},
    .mode = [](void*, wl_output*, std::uint32_t, std::int32_t, std::int32_t, std::int32_t) {},
    .done = [](void*, wl_output*) {},
    .scale = [](void* data, wl_output*, std::int32_t factor) {
        // A factor of 6 is kept as 4, and one below 1 as 1.
        static_cast<Output*>(data)->scale = std::clamp(factor, 1, kMaxScale);
    },
    .name = nullptr,         // version 4, not bound
    .description = nullptr,  // version 4, not bound
};

std::unique_ptr<Display> Display::Connect(const char* name) {
    wl_log_set_handler_client([](const char*, va_list) {});
    wl_display* display = wl_display_connect(name);
    if (!display) return nullptr;
    return std::unique_ptr<Display>(new Display(display));
}

Display::~Display() {
    // Proxies go before the disconnect, as they belong to the connection it frees.
    for (auto& output : outputs_) Forget(output->proxy);
    Forget(decorations_);
    Forget(wm_base_);
    Forget(shm_);
    Forget(compositor_);
    Forget(registry_);
    wl_display_disconnect(display_);
}

bool Display::BindGlobals() {
    registry_ = wl_display_get_registry(display_);
    wl_registry_add_listener(registry_, &kRegistryListener, this);
    // The first round trip announces the globals, and Global binds them while it runs. Formats and
    // scales are sent only in reply to those binds, so a second one must pass before has_xrgb_ can
    // be judged.
    if (wl_display_roundtrip(display_) < 0 || !compositor_ || !shm_ || !wm_base_) return false;
    return wl_display_roundtrip(display_) >= 0 && has_xrgb_;
}

template <typename Proxy>
Proxy* Display::Bind(std::uint32_t name, const wl_interface& interface, std::uint32_t version) {
    // Proxy must be the type that the interface describes, because the cast is unchecked.
    return static_cast<Proxy*>(wl_registry_bind(registry_, name, &interface, version));
}

// Later globals of a kind already bound are left alone; outputs may come
// and go while the window shows.
void Display::Global(std::uint32_t name, const char* interface, std::uint32_t version) {
    std::string_view kind = interface;
    // An older compositor global is passed over, so compositor_ stays null and BindGlobals fails.
    if (kind == wl_compositor_interface.name && version >= 4 && !compositor_) {
        compositor_ = Bind<wl_compositor>(name, wl_compositor_interface, 4);
    } else if (kind == wl_shm_interface.name && !shm_) {
        shm_ = Bind<wl_shm>(name, wl_shm_interface, 1);
        wl_shm_add_listener(shm_, &kShmListener, this);
    } else if (kind == xdg_wm_base_interface.name && !wm_base_) {
        wm_base_ = Bind<xdg_wm_base>(name, xdg_wm_base_interface, 1);
        xdg_wm_base_add_listener(wm_base_, &kWmBaseListener, this);
    } else if (kind == zxdg_decoration_manager_v1_interface.name && !decorations_) {
        decorations_ = Bind<zxdg_decoration_manager_v1>(name, zxdg_decoration_manager_v1_interface, 1);
    } else if (kind == wl_output_interface.name) {
        // Version 3 at most: a version 4 output would send name and description events, for which
        // the listener has no handlers.
        AddOutput(name, std::min(version, 3u));
    }
}

void Display::AddOutput(std::uint32_t name, std::uint32_t version) {
    auto output = std::make_unique<Output>();
    output->name = name;
    output->proxy = Bind<wl_output>(name, wl_output_interface, version);
    // The listener keeps this raw pointer; the Output lives on the heap, so it stays valid when
    // outputs_ grows.
    wl_output_add_listener(output->proxy, &kOutputListener, output.get());
    outputs_.push_back(std::move(output));
}

void Display::GlobalRemoved(std::uint32_t name) {
    auto gone = std::find_if(outputs_.begin(), outputs_.end(), [&](const auto& output) { return output->name == name; });
    if (gone == outputs_.end()) return;
    // The release request exists from version 3 on; for older outputs only the local proxy can be
    // destroyed.
    if (wl_output_get_version((*gone)->proxy) >= WL_OUTPUT_RELEASE_SINCE_VERSION)
        wl_output_release((*gone)->proxy);
    else
        wl_output_destroy((*gone)->proxy);
    outputs_.erase(gone);
}

// With outputs of scale 1 and 2, a surface only on the first gets 1; before it enters any it gets
// 2.
int Display::Scale() const {
    int entered = 0;
    int any = 1;
    for (const auto& output : outputs_) {
        any = std::max(any, output->scale);
        if (output->entered) entered = std::max(entered, output->scale);
    }
    return entered > 0 ? entered : any;
}

void Display::Enter(wl_output* proxy, bool entered) {
    for (auto& output : outputs_)
        if (output->proxy == proxy) output->entered = entered;
}

}  // namespace graph
