// The Wayland backend: one xdg_toplevel showing the canvas, kept painted by
// a thread of its own. After OpenWaylandWindow has set things up, that
// thread is the only one that touches the connection; drawing calls only
// mark the canvas dirty and wake it through an eventfd.
//
// There is no Expose on Wayland: the compositor keeps the last buffer it
// was given. The thread sends a frame when the canvas has changed and the
// compositor is ready for one (at most one frame in flight, the frame
// callback as the throttle), into one of two wl_shm buffers it does not
// hold, damaging only what changed. Each buffer remembers what changed
// since it was last painted.
#include "wayland_window.h"

#include <errno.h>
#include <pthread.h>

#include <atomic>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pixel_blocks.h"
#include "wayland_buffer.h"
#include "wayland_display.h"
#include "window_thread.h"

namespace graph {
namespace {

// wl_shm formats are little-endian whatever the machine: XRGB8888 is the
// 32-bit value 0xXXRRGGBB stored least significant byte first. The pad
// byte is 0xFF, in case anything ever reads it as alpha.
PixelPalette XrgbPalette() {
    PixelPalette palette{};
    for (int i = 0; i < kPaletteSize; ++i) {
        const Rgb& colour = kDefaultPalette[static_cast<std::size_t>(i)];
        std::uint32_t pixel = 0xff000000u | std::uint32_t{colour.red} << 16 | std::uint32_t{colour.green} << 8 |
                              colour.blue;
        palette[static_cast<std::size_t>(i)] =
            std::endian::native == std::endian::little ? pixel : __builtin_bswap32(pixel);
    }
    return palette;
}

template <typename Proxy>
void Forget(Proxy*& proxy) {
    if (proxy) wl_proxy_destroy(reinterpret_cast<wl_proxy*>(proxy));
    proxy = nullptr;
}

class WaylandWindow final : public Window {
public:
    WaylandWindow(Canvas& canvas, std::unique_ptr<Display> display)
        : canvas_(canvas), display_(std::move(display)) {}
    ~WaylandWindow() override;
    void Invalidate() override { wake_.Request(); }

    // Creates the toplevel and its first buffer and commits the surface
    // without one, asking for the first configure. False when the window
    // cannot be had.
    bool Show();
    void Start() {
        thread_ = StartWithSignalsBlocked([this] { Run(); });
    }

private:
    void CreateToplevel();
    void Run();
    void ShowCanvas();
    bool SleepAndRead();
    void Present();
    void PaintAhead();
    bool DrawFrame();
    ShmBuffer* FreeBuffer(int scale);
    ShmBuffer* AddBuffer(int scale);
    void Paint(ShmBuffer& buffer, const Rect& changed);
    void Damage(const Rect& changed, int scale);
    bool HasChanges();
    Rect TakeChanges();
    void TakeDown();
    void ForgetWindow();

    static const wl_surface_listener kSurfaceListener;
    static const xdg_surface_listener kXdgSurfaceListener;
    static const xdg_toplevel_listener kToplevelListener;
    static const zxdg_toplevel_decoration_v1_listener kDecorationListener;
    static const wl_callback_listener kFrameListener;

    Canvas& canvas_;
    std::unique_ptr<Display> display_;
    WakeUp wake_;
    const PixelPalette palette_ = XrgbPalette();
    wl_surface* surface_ = nullptr;
    xdg_surface* xdg_surface_ = nullptr;
    xdg_toplevel* toplevel_ = nullptr;
    zxdg_toplevel_decoration_v1* decoration_ = nullptr;
    // Window thread only, from here on.
    std::vector<std::unique_ptr<ShmBuffer>> buffers_;
    wl_callback* frame_ = nullptr;  // the frame in flight
    bool configured_ = false;       // no buffer may be attached before the first configure
    bool ack_pending_ = false;      // a configure acked and not yet committed
    bool closed_ = false;           // the compositor asked us to close
    int shown_scale_ = 0;           // of the last frame; 0 before the first
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

const wl_surface_listener WaylandWindow::kSurfaceListener = {
    .enter = [](void* data, wl_surface*, wl_output* output) {
        static_cast<WaylandWindow*>(data)->display_->Enter(output, true);
    },
    .leave = [](void* data, wl_surface*, wl_output* output) {
        static_cast<WaylandWindow*>(data)->display_->Enter(output, false);
    },
};

// The ack takes effect with the next commit (xdg_surface.ack_configure).
const xdg_surface_listener WaylandWindow::kXdgSurfaceListener = {
    .configure = [](void* data, xdg_surface* surface, std::uint32_t serial) {
        auto* window = static_cast<WaylandWindow*>(data);
        xdg_surface_ack_configure(surface, serial);
        window->configured_ = true;
        window->ack_pending_ = true;
    },
};

// The size is fixed: a suggested size is ignored, as xdg_toplevel.configure
// allows for a window that is neither maximized nor fullscreen, and
// min size = max size keeps it from being either.
const xdg_toplevel_listener WaylandWindow::kToplevelListener = {
    .configure = [](void*, xdg_toplevel*, std::int32_t, std::int32_t, wl_array*) {},
    .close = [](void* data, xdg_toplevel*) { static_cast<WaylandWindow*>(data)->closed_ = true; },
    .configure_bounds = nullptr,  // version 4, not bound
    .wm_capabilities = nullptr,   // version 5, not bound
};

// Whatever mode the compositor settles on is its choice to make.
const zxdg_toplevel_decoration_v1_listener WaylandWindow::kDecorationListener = {
    .configure = [](void*, zxdg_toplevel_decoration_v1*, std::uint32_t) {},
};

const wl_callback_listener WaylandWindow::kFrameListener = {
    .done = [](void* data, wl_callback* callback, std::uint32_t) {
        wl_callback_destroy(callback);
        static_cast<WaylandWindow*>(data)->frame_ = nullptr;
    },
};

// Exit never waits for the compositor: the thread leaves its poll() at
// once, and the objects are only forgotten, for the compositor to clean
// up when the connection closes.
WaylandWindow::~WaylandWindow() {
    stopping_ = true;
    wake_.Signal();
    if (thread_.joinable()) thread_.join();
    ForgetWindow();
}

bool WaylandWindow::Show() {
    if (!wake_.valid() || !AddBuffer(display_->Scale())) return false;
    CreateToplevel();
    wl_surface_commit(surface_);
    return wl_display_flush(display_->display()) >= 0 || errno == EAGAIN;
}

// Keys and clicks never reach us: no wl_seat is bound, and an empty input
// region lets clicks through to whatever lies below, so that clicking the
// window does not take the keyboard focus from the terminal.
void WaylandWindow::CreateToplevel() {
    surface_ = wl_compositor_create_surface(display_->compositor());
    wl_surface_add_listener(surface_, &kSurfaceListener, this);
    wl_region* nowhere = wl_compositor_create_region(display_->compositor());
    wl_surface_set_input_region(surface_, nowhere);
    wl_region_destroy(nowhere);
    xdg_surface_ = xdg_wm_base_get_xdg_surface(display_->wm_base(), surface_);
    xdg_surface_add_listener(xdg_surface_, &kXdgSurfaceListener, this);
    toplevel_ = xdg_surface_get_toplevel(xdg_surface_);
    xdg_toplevel_add_listener(toplevel_, &kToplevelListener, this);
    xdg_toplevel_set_title(toplevel_, std::string(kWindowTitle).c_str());
    xdg_toplevel_set_app_id(toplevel_, program_invocation_short_name);
    xdg_toplevel_set_min_size(toplevel_, kScreenWidth, kScreenHeight);
    xdg_toplevel_set_max_size(toplevel_, kScreenWidth, kScreenHeight);
    // Must come before the first commit (xdg-decoration).
    if (zxdg_decoration_manager_v1* decorations = display_->decorations()) {
        decoration_ = zxdg_decoration_manager_v1_get_toplevel_decoration(decorations, toplevel_);
        zxdg_toplevel_decoration_v1_add_listener(decoration_, &kDecorationListener, this);
        zxdg_toplevel_decoration_v1_set_mode(decoration_, ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE);
    }
}

void WaylandWindow::Run() {
    pthread_setname_np(pthread_self(), "wayland-window");
    ShowCanvas();
    while (!stopping_ && wake_.SleepUntilSignalled()) {
    }
}

// Keeps the window painted until it is closed, the connection fails or the
// window is taken down.
void WaylandWindow::ShowCanvas() {
    wl_display* display = display_->display();
    while (!stopping_ && !closed_) {
        Present();
        // libwayland's reading protocol: events already queued are
        // dispatched before the thread may sleep on the descriptor.
        if (wl_display_prepare_read(display) != 0) {
            if (wl_display_dispatch_pending(display) < 0) return;
            continue;
        }
        if (!SleepAndRead() || wl_display_dispatch_pending(display) < 0) return;
    }
    if (closed_) TakeDown();
}

// Sends what is queued and sleeps until the compositor sends something, a
// blocked send can go on (POLLOUT), or a drawing call wakes us; then reads
// what arrived. False once the connection has failed (the compositor gone,
// a protocol error): the thread then ends and never touches it again.
bool WaylandWindow::SleepAndRead() {
    wl_display* display = display_->display();
    bool blocked = wl_display_flush(display) < 0;
    if (blocked && errno != EAGAIN) {
        wl_display_cancel_read(display);
        return false;
    }
    const short events = static_cast<short>(blocked ? POLLIN | POLLOUT : POLLIN);
    pollfd fds[] = {{wl_display_get_fd(display), events, 0}, {wake_.fd(), POLLIN, 0}};
    if (PollRetrying(fds, 2, -1) < 0) {
        wl_display_cancel_read(display);
        return false;
    }
    if (fds[1].revents & POLLIN) wake_.Drain();
    if (fds[0].revents & (POLLIN | POLLERR | POLLHUP)) return wl_display_read_events(display) >= 0;
    wl_display_cancel_read(display);
    return true;
}

// Sends the canvas's changes as the next frame once the compositor is
// ready for one; an acked configure with nothing new to show is committed
// on its own. When nothing changes, nothing is sent.
void WaylandWindow::Present() {
    if (!configured_) return PaintAhead();
    if (!frame_ && (display_->Scale() != shown_scale_ || HasChanges()) && DrawFrame()) {
        frame_ = wl_surface_frame(surface_);
        wl_callback_add_listener(frame_, &kFrameListener, this);
    } else if (!ack_pending_) {
        return;
    }
    wl_surface_commit(surface_);
    ack_pending_ = false;
}

// Nothing may be attached before the first configure, but the first buffer
// can be painted meanwhile: touching all of its memory is then done while
// the compositor answers, and the first frame needs only what changed since.
void WaylandWindow::PaintAhead() {
    if (buffers_.size() != 1 || buffers_.front()->stale.empty()) return;
    Paint(*buffers_.front(), TakeChanges());
}

// Paints the changes into a buffer the compositor does not hold and
// attaches it; false while it holds them all.
bool WaylandWindow::DrawFrame() {
    const int scale = display_->Scale();
    ShmBuffer* buffer = FreeBuffer(scale);
    if (!buffer) return false;
    Rect changed = TakeChanges();
    Paint(*buffer, changed);
    wl_surface_attach(surface_, buffer->proxy(), 0, 0);
    buffer->busy = true;
    if (scale != shown_scale_) {
        // The window keeps its size in surface coordinates, 640x480: a
        // buffer scale times larger shows every surface pixel as a block.
        wl_surface_set_buffer_scale(surface_, scale);
        wl_surface_damage_buffer(surface_, 0, 0, INT32_MAX, INT32_MAX);
        shown_scale_ = scale;
    } else {
        Damage(changed, scale);
    }
    return true;
}

// A buffer of this scale that the compositor does not hold, made when
// fewer than two exist; nullptr while both are held (a release will wake
// us). Buffers of another scale go once the compositor lets them go.
ShmBuffer* WaylandWindow::FreeBuffer(int scale) {
    std::erase_if(buffers_, [&](const auto& buffer) {
        bool retired = buffer->scale() != scale && !buffer->busy;
        if (retired) buffer->Destroy();
        return retired;
    });
    int count = 0;
    for (const auto& buffer : buffers_) {
        if (buffer->scale() != scale) continue;
        if (!buffer->busy) return buffer.get();
        ++count;
    }
    return count < 2 ? AddBuffer(scale) : nullptr;
}

// A new buffer is painted whole before its first use: its zeroed memory
// would be black with a pad byte of 0, which compositors may pass on (a
// screenshot then shows it transparent).
ShmBuffer* WaylandWindow::AddBuffer(int scale) {
    auto buffer = ShmBuffer::Create(display_->shm(), kScreenWidth, kScreenHeight, scale);
    if (!buffer) return nullptr;
    buffer->stale = canvas_.surface.bounds();
    buffers_.push_back(std::move(buffer));
    return buffers_.back().get();
}

// Brings the buffer up to date with the surface: what changed since it
// was last painted, and what changed since the last frame. Row by row
// under the canvas lock, so drawing calls wait for one row at most; a row
// changed meanwhile is in the canvas's dirty rectangle again.
void WaylandWindow::Paint(ShmBuffer& buffer, const Rect& changed) {
    for (auto& other : buffers_) other->stale = Union(other->stale, changed);
    const Rect area = Intersection(buffer.stale, canvas_.surface.bounds());
    buffer.stale = Rect{};
    for (int y = area.top; y <= area.bottom; ++y) {
        std::lock_guard<std::mutex> hold(canvas_.lock);
        ScalePixels(canvas_.surface, {area.left, y, area.right, y}, canvas_.drawn, palette_, buffer.scale(),
                    buffer.pixels(), buffer.stride());
    }
}

void WaylandWindow::Damage(const Rect& changed, int scale) {
    if (changed.empty()) return;
    wl_surface_damage_buffer(surface_, changed.left * scale, changed.top * scale, changed.width() * scale,
                             changed.height() * scale);
}

bool WaylandWindow::HasChanges() {
    std::lock_guard<std::mutex> hold(canvas_.lock);
    return !canvas_.dirty.empty();
}

Rect WaylandWindow::TakeChanges() {
    std::lock_guard<std::mutex> hold(canvas_.lock);
    Rect changed = Intersection(canvas_.dirty, canvas_.surface.bounds());
    canvas_.dirty = Rect{};
    return changed;
}

// The compositor asked us to close (xdg_toplevel.close): the window goes,
// the program goes on. Drawing then only changes the surface.
void WaylandWindow::TakeDown() {
    if (frame_) wl_callback_destroy(frame_);
    frame_ = nullptr;
    if (decoration_) zxdg_toplevel_decoration_v1_destroy(decoration_);
    decoration_ = nullptr;
    xdg_toplevel_destroy(toplevel_);
    toplevel_ = nullptr;
    xdg_surface_destroy(xdg_surface_);
    xdg_surface_ = nullptr;
    wl_surface_destroy(surface_);
    surface_ = nullptr;
    for (auto& buffer : buffers_) buffer->Destroy();
    buffers_.clear();
    wl_display_flush(display_->display());
}

void WaylandWindow::ForgetWindow() {
    Forget(frame_);
    Forget(decoration_);
    Forget(toplevel_);
    Forget(xdg_surface_);
    Forget(surface_);
    buffers_.clear();
    display_.reset();
}

}  // namespace

// A Wayland session names its compositor in WAYLAND_DISPLAY; without
// libwayland-client none can be reached. The variable
// is read here rather than left to libwayland, which connects to
// "wayland-0" when it is unset and could pick a compositor the session is
// not part of.
WindowAttempt OpenWaylandWindow(Canvas& canvas) {
    WindowAttempt attempt;
    const char* compositor = std::getenv("WAYLAND_DISPLAY");
    if (!compositor || !*compositor || !LoadWaylandClient()) return attempt;
    std::unique_ptr<Display> display = Display::Connect(compositor);
    if (!display) return attempt;
    attempt.reached = true;
    if (display->BindGlobals()) {
        auto window = std::make_unique<WaylandWindow>(canvas, std::move(display));
        if (window->Show()) {
            window->Start();
            attempt.window = std::move(window);
            return attempt;
        }
    }
    // No message box on Wayland: the terminal is where the user looks.
    std::fputs("Window creation failed\n", stderr);
    return attempt;
}

}  // namespace graph
