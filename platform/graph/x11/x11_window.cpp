// The X11 backend: one window showing the canvas, kept painted by a thread
// of its own. OpenX11Window starts that thread while the server answers
// the window's creation, then places and maps the window and hands it
// over; from then on the thread is the only one that touches the X
// connection: it learns whether the map succeeded and paints while the
// program draws; the drawing thread only marks the canvas dirty and wakes
// it through an eventfd.
//
// The thread lives as long as the process unless the window is taken down
// explicitly (StopGraph): at exit the window, the connection and the thread
// go with the process, as they do for any program, and nothing the thread
// touches is destroyed by exit handling before that. The exit handler only
// wakes the thread, which stays awake for at most the few milliseconds the
// end takes (PrepareForExit).
#include "x11_window.h"

#include <sched.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>

#include "window_thread.h"
#include "x11_connection.h"
#include "x11_image.h"
#include "x11_message_box.h"
#include "x11_placement.h"
#include "x11_scale.h"
#include "x11_visual.h"
#include "x11_window_manager.h"

namespace graph {
namespace {

constexpr std::string_view kCreationFailed = "Window creation failed";

// Everything the window thread works with, filled in by AskForWindow,
// ReadCreation and MapGraphWindow.
struct WindowParts {
    xcb_connection_t* connection = nullptr;
    const xcb_screen_t* screen = nullptr;
    xcb_window_t window = 0;
    WindowVisual visual;
    PalettePixels pixels{};
    Atoms atoms{};
    TerminalQuestions terminal{};  // answered with the creation
    int wanted_scale = 1;
    int scale = 1;  // each surface pixel is a scale x scale block of the window
    xcb_void_cookie_t mapped{};  // checked by the window thread
    std::optional<StripPainter> painter;
};

bool Failed(xcb_connection_t* connection, xcb_void_cookie_t request) {
    Reply<xcb_generic_error_t> error{xcb_request_check(connection, request)};
    return error || xcb_connection_has_error(connection);
}

class X11Window final : public Window {
public:
    // Starts the thread, which waits for the window (Show).
    explicit X11Window(Canvas& canvas)
        : canvas_(canvas), thread_(StartWithSignalsBlocked([this] { Run(); })) {}

    ~X11Window() override;
    bool valid() const { return wake_.valid(); }
    // Hands the created and mapped window to the thread.
    void Show(WindowParts parts);
    void Invalidate() override;
    void PrepareForExit() override;

private:
    void Run();
    bool AwaitParts();
    void MarkOpened();
    bool ShowWhatIsExposed();
    void ShowCanvas();
    void WaitForStop();
    bool HandleEvents(Rect& exposed);
    bool Handle(const xcb_generic_event_t& event, Rect& exposed);
    void Repaint(const Rect& exposed);
    void WaitForWork();
    void StayAwake();

    Canvas& canvas_;
    WindowParts parts_;  // the window thread's once given
    WakeUp wake_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> exiting_{false};  // the exit handler has run
    std::mutex opening_lock_;
    std::condition_variable opening_changed_;
    bool given_ = false;   // Show has handed the window over
    bool opened_ = false;  // the map request has been answered, or cannot be
    // Until the first Expose the window is not viewable and the server
    // would drop whatever is sent; the first Expose covers it all.
    bool viewable_ = false;  // window thread only
    std::thread thread_;
};

// Closing the connection destroys the window on the server: no need for a
// DestroyWindow and a round trip. A window never handed over is its
// opener's to close.
X11Window::~X11Window() {
    {
        std::lock_guard<std::mutex> hold(opening_lock_);
        stopping_ = true;
    }
    opening_changed_.notify_all();
    wake_.Signal();
    thread_.join();
    if (given_) xcb_disconnect(parts_.connection);
}

void X11Window::Show(WindowParts parts) {
    {
        std::lock_guard<std::mutex> hold(opening_lock_);
        parts_ = std::move(parts);
        given_ = true;
    }
    opening_changed_.notify_all();
}

void X11Window::Invalidate() { wake_.Request(); }

// A server that does not answer for this long is not going to show the
// window at all.
constexpr auto kOpeningBound = std::chrono::seconds(5);

// A process ends only once all its threads have, and the kernel has to
// wake the core a sleeping thread is on first: on a virtual machine that
// took 0.1 to 0.2 ms of an exit of about 1 ms. Woken here instead, the
// thread comes up while the rest of the exit handling runs.
void X11Window::PrepareForExit() {
    {
        std::unique_lock<std::mutex> hold(opening_lock_);
        opening_changed_.wait_for(hold, kOpeningBound, [this] { return opened_; });
    }
    exiting_ = true;
    wake_.Signal();
}

// What is left of an exit takes well under a millisecond; should it take
// longer (the program's own exit handlers), the thread goes back to
// sleeping between events after this long.
constexpr auto kAwakeAtExit = std::chrono::milliseconds(2);

// Yields rather than sleeps, so that the core stays awake without keeping
// anything else off it.
void X11Window::StayAwake() {
    const auto until = std::chrono::steady_clock::now() + kAwakeAtExit;
    while (!stopping_ && std::chrono::steady_clock::now() < until) sched_yield();
    exiting_ = false;
}

// False when the window is taken down before it was handed over.
bool X11Window::AwaitParts() {
    std::unique_lock<std::mutex> hold(opening_lock_);
    opening_changed_.wait(hold, [this] { return given_ || stopping_; });
    return given_;
}

void X11Window::MarkOpened() {
    {
        std::lock_guard<std::mutex> hold(opening_lock_);
        opened_ = true;
    }
    opening_changed_.notify_all();
}

// Whether the server mapped the window is answered here, while the
// program draws its first picture. The thread often starts only once the
// window's first Expose has come (it may have to wait for the drawing
// thread's core): the picture then goes before that round trip.
void X11Window::Run() {
    if (!AwaitParts()) return;
    const bool open = ShowWhatIsExposed();
    const bool mapped = !Failed(parts_.connection, parts_.mapped);
    MarkOpened();
    if (open && mapped) ShowCanvas();
    WaitForStop();
}

// Paints what the events received so far ask for, without waiting for any;
// false when they closed the window.
bool X11Window::ShowWhatIsExposed() {
    Rect exposed;
    if (!HandleEvents(exposed)) return false;
    Repaint(exposed);
    xcb_flush(parts_.connection);
    return true;
}

// Keeps the window painted until it is closed, the connection is lost or
// the window is taken down.
void X11Window::ShowCanvas() {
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

// Once the window is gone the thread sleeps until it is taken down.
void X11Window::WaitForStop() {
    while (!stopping_ && wake_.SleepUntilSignalled()) {
        if (exiting_) StayAwake();
    }
}

// Sleeps until the server sends something or a drawing call wakes us.
void X11Window::WaitForWork() {
    if (exiting_) return StayAwake();
    pollfd fds[] = {{xcb_get_file_descriptor(parts_.connection), POLLIN, 0}, {wake_.fd(), POLLIN, 0}};
    if (PollRetrying(fds, 2, -1) < 0) return;
    if (fds[1].revents & POLLIN) wake_.Drain();
}

// Takes every event the server has sent; false once the window is closed
// or the connection is gone, which ends the painting quietly.
bool X11Window::HandleEvents(Rect& exposed) {
    while (Reply<xcb_generic_event_t> event{xcb_poll_for_event(parts_.connection)})
        if (!Handle(*event, exposed)) return false;
    return !xcb_connection_has_error(parts_.connection);
}

// The surface pixels whose blocks meet the exposed part of the window.
Rect SurfaceArea(const xcb_expose_event_t& expose, int scale) {
    if (expose.width == 0 || expose.height == 0) return {};
    return {expose.x / scale, expose.y / scale, (expose.x + expose.width - 1) / scale,
            (expose.y + expose.height - 1) / scale};
}

// Collects exposed areas; false when the window manager closes the window.
bool X11Window::Handle(const xcb_generic_event_t& event, Rect& exposed) {
    if (EventType(event) == XCB_EXPOSE) {
        viewable_ = true;
        exposed = Union(exposed, SurfaceArea(reinterpret_cast<const xcb_expose_event_t&>(event), parts_.scale));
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

xcb_colormap_t ColormapFor(xcb_connection_t* connection, const xcb_screen_t& screen,
                           const WindowVisual& visual) {
    if (visual.id == screen.root_visual) return screen.default_colormap;
    xcb_colormap_t colormap = xcb_generate_id(connection);
    xcb_create_colormap(connection, XCB_COLORMAP_ALLOC_NONE, colormap, screen.root, visual.id);
    return colormap;
}

// Black from the first frame: the server clears to the background pixel,
// palette black, before anything is sent. Key events are not selected, so
// keystrokes that reach the window are dropped by the server. The border
// pixel is given because a visual other than the root's cannot take the
// root's border.
xcb_void_cookie_t RequestWindow(xcb_connection_t* connection, const xcb_screen_t& screen,
                                const WindowVisual& visual, xcb_colormap_t colormap,
                                std::uint32_t black, xcb_window_t window) {
    std::uint32_t values[] = {black, black, XCB_EVENT_MASK_EXPOSURE, colormap};
    return xcb_create_window_checked(
        connection, visual.depth, window, screen.root, 0, 0, kScreenWidth, kScreenHeight, 0,
        XCB_WINDOW_CLASS_INPUT_OUTPUT, visual.id,
        XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK | XCB_CW_COLORMAP, values);
}

// The pixel of each palette colour; none when the colormap is full.
std::optional<PalettePixels> PixelsFor(xcb_connection_t* connection, const WindowVisual& visual,
                                       xcb_colormap_t colormap) {
    if (visual.kind == VisualKind::true_colour) return TrueColourPixels(visual.format);
    return AllocatePaletteColours(connection, colormap);
}

// Strips are sized by the core protocol's request limit from the
// connection setup: BIG-REQUESTS would cost a query and a round trip at
// start, and with strips of kStripBytes it would never be used.
std::uint32_t MaxRequestBytes(xcb_connection_t* connection) {
    return xcb_get_setup(connection)->maximum_request_length * 4u;
}

void CreatePainter(WindowParts& parts) {
    xcb_gcontext_t gc = xcb_generate_id(parts.connection);
    std::uint32_t no_exposures = 0;
    xcb_create_gc(parts.connection, gc, parts.window, XCB_GC_GRAPHICS_EXPOSURES, &no_exposures);
    parts.painter.emplace(parts.connection, parts.window, gc, parts.visual, parts.pixels,
                          MaxRequestBytes(parts.connection), parts.scale);
}

// The window is created at the surface's size before the scale is known,
// so that one round trip answers both; a scaled window is resized before
// it is mapped. A scale whose window would not fit the screen is lowered
// until it does: a window larger than the screen cannot be seen whole.
void ApplyScale(WindowParts& parts) {
    int wanted = parts.wanted_scale;
    if (wanted > 1) {
        ScreenRoom room = RoomOnScreen(parts.connection, *parts.screen, Get(parts.atoms, Atom::net_workarea));
        wanted = ScaleThatFitsRoom(wanted, kScreenWidth, kScreenHeight, room);
    }
    parts.scale = ScaleThatFits(wanted, parts.visual.image, MaxRequestBytes(parts.connection));
    if (parts.scale == 1) return;
    std::uint32_t size[] = {static_cast<std::uint32_t>(kScreenWidth * parts.scale),
                            static_cast<std::uint32_t>(kScreenHeight * parts.scale)};
    xcb_configure_window(parts.connection, parts.window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                         size);
}

// What the window's creation asks, answered in one round trip: the replies
// to the atoms and to the resource database also answer whether the window
// was created, and the first questions that find the terminal are answered
// with them.
struct CreationQuestions {
    xcb_void_cookie_t created;
    xcb_get_property_cookie_t resources;
    AtomRequests atoms;
};

// Asks the server for the window (after a round trip of its own on an
// indexed visual, whose colours are allocated first); nothing when the
// screen cannot show it.
std::optional<CreationQuestions> AskForWindow(WindowParts& parts, int screen_number) {
    xcb_connection_t* connection = parts.connection;
    parts.screen = NthScreen(connection, screen_number);
    std::optional<WindowVisual> visual;
    if (parts.screen) visual = ChooseVisual(xcb_get_setup(connection), parts.screen);
    if (!visual) return std::nullopt;
    parts.visual = *visual;
    xcb_colormap_t colormap = ColormapFor(connection, *parts.screen, parts.visual);
    std::optional<PalettePixels> pixels = PixelsFor(connection, parts.visual, colormap);
    if (!pixels) return std::nullopt;
    parts.pixels = *pixels;
    CreationQuestions asked;
    asked.resources = RequestResources(connection, parts.screen->root);
    parts.terminal = AskForTerminal(connection, *parts.screen);
    parts.window = xcb_generate_id(connection);
    asked.created = RequestWindow(connection, *parts.screen, parts.visual, colormap, parts.pixels[0], parts.window);
    asked.atoms = RequestAtoms(connection);
    xcb_flush(connection);
    return asked;
}

// False when the server did not create the window.
bool ReadCreation(WindowParts& parts, const CreationQuestions& asked) {
    parts.atoms = ReadAtoms(parts.connection, asked.atoms);
    parts.wanted_scale = ReadScale(parts.connection, asked.resources);
    return !Failed(parts.connection, asked.created);
}

// Scales the window, places it beside the terminal where that can be found
// (no round trip on a bare server, a few on a desktop), gives it what the
// window manager needs (one more round trip for its name, where one runs)
// and maps it. The
// window thread learns whether the server did (PrepareForExit waits for that:
// the X server drops what a client sent just before it went when it sees
// the hang-up first, so a program that ends at once, a key typed during
// start-up, would otherwise end without its window ever having been
// shown), and paints on the first Expose, while the program draws.
void MapGraphWindow(WindowParts& parts) {
    xcb_connection_t* connection = parts.connection;
    ApplyScale(parts);
    const int width = kScreenWidth * parts.scale;
    const int height = kScreenHeight * parts.scale;
    const bool window_manager_runs = ReadWindowManagerRuns(connection, parts.terminal);
    const WindowManagerQuestion manager =
        AskForWindowManager(connection, *parts.screen, parts.atoms, window_manager_runs);
    const std::optional<Point> place = PlaceBesideTerminal(connection, *parts.screen, parts.atoms, parts.terminal,
                                                           window_manager_runs, parts.window, width, height);
    const WindowManagerNeeds needs = NeedsOf(ReadWindowManagerName(connection, parts.atoms, manager));
    SetTopLevelProperties(connection, parts.window, parts.atoms, kWindowTitle, width, height, needs.focus, place);
    if (needs.transient) MakeTransient(connection, *parts.screen, parts.window);
    parts.mapped = xcb_map_window_checked(connection, parts.window);
    xcb_flush(connection);
    CreatePainter(parts);
}

}  // namespace

// Without a display named, or without libxcb, no X server can be reached;
// the library is not even loaded for the first.
WindowAttempt OpenX11Window(Canvas& canvas) {
    WindowAttempt attempt;
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display || !LoadXcb()) return attempt;
    int screen_number = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screen_number);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return attempt;
    }
    attempt.reached = true;
    WindowParts parts;
    parts.connection = connection;
    std::unique_ptr<X11Window> window;
    const std::optional<CreationQuestions> asked = AskForWindow(parts, screen_number);
    // Starting the thread costs about as long as the server takes to
    // answer: it starts meanwhile, and is ready for the first Expose.
    if (asked) window = std::make_unique<X11Window>(canvas);
    if (!asked || !ReadCreation(parts, *asked) || !window->valid()) {
        window.reset();
        ReportFailure(connection, screen_number, kCreationFailed);
        xcb_disconnect(connection);
        return attempt;
    }
    MapGraphWindow(parts);
    window->Show(std::move(parts));
    attempt.window = std::move(window);
    return attempt;
}

}  // namespace graph
