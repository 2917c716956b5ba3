// The X11 backend: one window showing the canvas, kept painted by a thread
// of its own. After OpenWindow has set things up, that thread is the only
// one that touches the X connection; the drawing thread only marks the
// canvas dirty and wakes it through an eventfd.
#include "x11_window.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>

#include <xcb/bigreq.h>

#include "window_thread.h"
#include "x11_connection.h"
#include "x11_image.h"
#include "x11_message_box.h"

namespace graph {
namespace {

constexpr std::string_view kRegistrationFailed = "Window registration failed";
constexpr std::string_view kCreationFailed = "Window creation failed";

// Everything the window thread works with, made by SetUpWindow.
struct WindowParts {
    xcb_connection_t* connection = nullptr;
    xcb_window_t window = 0;
    Atoms atoms{};
    std::optional<StripPainter> painter;
};

class X11Window final : public Window {
public:
    X11Window(Canvas& canvas, WindowParts parts, std::unique_ptr<WakeUp> wake)
        : canvas_(canvas), parts_(std::move(parts)), wake_(std::move(wake)),
          thread_(StartWithSignalsBlocked([this] { Run(); })) {}

    ~X11Window() override;
    void Invalidate() override;

private:
    void Run();
    bool HandleEvents(Rect& exposed);
    bool Handle(const xcb_generic_event_t& event, Rect& exposed);
    void Repaint(const Rect& exposed);
    void WaitForWork();

    Canvas& canvas_;
    WindowParts parts_;
    std::unique_ptr<WakeUp> wake_;
    std::atomic<bool> stopping_{false};
    // Until the first Expose the window is not viewable and the server
    // would drop whatever is sent; the first Expose covers it all.
    bool viewable_ = false;  // window thread only
    std::thread thread_;
};

// Closing the connection destroys the window on the server: no need for a
// DestroyWindow and a round trip at exit.
X11Window::~X11Window() {
    stopping_ = true;
    wake_->Signal();
    thread_.join();
    xcb_disconnect(parts_.connection);
}

void X11Window::Invalidate() { wake_->Request(); }

void X11Window::Run() {
    Rect exposed;
    while (!stopping_) {
        Repaint(exposed);
        xcb_flush(parts_.connection);
        // Events are taken only after sending: sending can make libxcb read
        // them into its queue, where poll() does not see them.
        exposed = Rect{};
        if (!HandleEvents(exposed)) return;
        if (exposed.empty()) WaitForWork();
    }
}

// Sleeps until the server sends something or a drawing call wakes us.
void X11Window::WaitForWork() {
    pollfd fds[] = {{xcb_get_file_descriptor(parts_.connection), POLLIN, 0}, {wake_->fd(), POLLIN, 0}};
    if (PollRetrying(fds, 2, -1) < 0) return;
    if (fds[1].revents & POLLIN) wake_->Drain();
}

// Takes every event the server has sent; false once the window is closed
// or the connection is gone, which ends the thread quietly.
bool X11Window::HandleEvents(Rect& exposed) {
    while (Reply<xcb_generic_event_t> event{xcb_poll_for_event(parts_.connection)})
        if (!Handle(*event, exposed)) return false;
    return !xcb_connection_has_error(parts_.connection);
}

// Collects exposed areas; false when the window manager closes the window.
bool X11Window::Handle(const xcb_generic_event_t& event, Rect& exposed) {
    if (EventType(event) == XCB_EXPOSE) {
        viewable_ = true;
        const auto& expose = reinterpret_cast<const xcb_expose_event_t&>(event);
        exposed = Union(exposed, {expose.x, expose.y, expose.x + expose.width - 1, expose.y + expose.height - 1});
    } else if (IsDeleteRequest(event, parts_.atoms)) {
        xcb_destroy_window(parts_.connection, parts_.window);
        xcb_flush(parts_.connection);
        return false;
    }
    return true;
}

// The surface is the truth: exposed areas are sent from it, together with
// whatever the drawing side has changed since the last repaint. The server
// has already cleared exposed areas to the black background, so of those
// only the part where something was drawn needs sending.
void X11Window::Repaint(const Rect& exposed) {
    if (!viewable_) return;
    Rect area;
    {
        std::lock_guard<std::mutex> hold(canvas_.lock);
        area = Union(Intersection(exposed, canvas_.drawn), canvas_.dirty);
        area = Intersection(area, canvas_.surface.bounds());
        canvas_.dirty = Rect{};
    }
    parts_.painter->Paint(canvas_, area, stopping_);
}

bool Failed(xcb_connection_t* connection, xcb_void_cookie_t request) {
    Reply<xcb_generic_error_t> error{xcb_request_check(connection, request)};
    return error || xcb_connection_has_error(connection);
}

xcb_colormap_t ColormapFor(xcb_connection_t* connection, const xcb_screen_t& screen,
                           const TrueColorVisual& visual) {
    if (visual.id == screen.root_visual) return screen.default_colormap;
    xcb_colormap_t colormap = xcb_generate_id(connection);
    xcb_create_colormap(connection, XCB_COLORMAP_ALLOC_NONE, colormap, screen.root, visual.id);
    return colormap;
}

// Black from the first frame: the server clears to the background pixel
// (0 is black on TrueColor) before anything is sent. Key events are not
// selected, so keystrokes that reach the window are dropped by the server.
xcb_void_cookie_t RequestWindow(xcb_connection_t* connection, const xcb_screen_t& screen,
                                const TrueColorVisual& visual, xcb_window_t window) {
    std::uint32_t values[] = {0, 0, XCB_EVENT_MASK_EXPOSURE, ColormapFor(connection, screen, visual)};
    return xcb_create_window_checked(
        connection, visual.depth, window, screen.root, 0, 0, kScreenWidth, kScreenHeight, 0,
        XCB_WINDOW_CLASS_INPUT_OUTPUT, visual.id,
        XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK | XCB_CW_COLORMAP, values);
}

void CreatePainter(WindowParts& parts, const TrueColorVisual& visual) {
    xcb_gcontext_t gc = xcb_generate_id(parts.connection);
    std::uint32_t no_exposures = 0;
    xcb_create_gc(parts.connection, gc, parts.window, XCB_GC_GRAPHICS_EXPOSURES, &no_exposures);
    parts.painter.emplace(parts.connection, parts.window, gc, visual,
                          xcb_get_maximum_request_length(parts.connection) * 4);
}

// Creates and maps the window in two round trips: the atom replies also
// answer whether the window was created, and the map check also brings the
// request limit. Expose is not awaited: the window thread paints on it.
bool CreateGraphWindow(WindowParts& parts, int screen_number) {
    xcb_connection_t* connection = parts.connection;
    const xcb_screen_t* screen = NthScreen(connection, screen_number);
    std::optional<TrueColorVisual> visual;
    if (screen) visual = FindTrueColorVisual(xcb_get_setup(connection), screen);
    if (!visual) return false;
    xcb_prefetch_extension_data(connection, &xcb_big_requests_id);
    parts.window = xcb_generate_id(connection);
    xcb_void_cookie_t created = RequestWindow(connection, *screen, *visual, parts.window);
    parts.atoms = InternAtoms(connection);
    if (Failed(connection, created)) return false;
    xcb_prefetch_maximum_request_length(connection);
    SetTopLevelProperties(connection, parts.window, parts.atoms, kWindowTitle, kScreenWidth,
                          kScreenHeight, Focus::never);
    if (Failed(connection, xcb_map_window_checked(connection, parts.window))) return false;
    CreatePainter(parts, *visual);
    return true;
}

}  // namespace

std::unique_ptr<Window> OpenX11Window(Canvas& canvas, OpenError& error, OpenError without_server) {
    int screen_number = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screen_number);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        ReportFailure(nullptr, 0, without_server == OpenError::creation ? kCreationFailed : kRegistrationFailed);
        error = without_server;
        return nullptr;
    }
    WindowParts parts;
    parts.connection = connection;
    auto wake = std::make_unique<WakeUp>();
    if (!CreateGraphWindow(parts, screen_number) || !wake->valid()) {
        ReportFailure(connection, screen_number, kCreationFailed);
        xcb_disconnect(connection);
        error = OpenError::creation;
        return nullptr;
    }
    error = OpenError::none;
    return std::make_unique<X11Window>(canvas, std::move(parts), std::move(wake));
}

}  // namespace graph
