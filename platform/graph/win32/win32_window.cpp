// The Win32 window backend. A thread of ours owns the window: it registers
// the window class, creates the window, runs the message loop and paints
// from the surface, and it is the only thread that touches the window.
// Drawing calls post it one message per burst of changes; it turns the
// changed rectangle into an update region, and Windows gathers update
// regions into one WM_PAINT once the queue is empty.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "win32_dpi.h"
#include "win32_paint.h"
#include "win32_placement.h"
#include "window.h"

namespace graph {
namespace {

constexpr wchar_t kClassName[] = L"GraphWindow";
constexpr std::string_view kRegistrationFailed = "Window registration failed";
constexpr std::string_view kCreationFailed = "Window creation failed";

// Fixed size: no sizing border and no maximise box.
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr DWORD kExStyle = 0;

// Posted by drawing calls: the canvas has a changed rectangle to show.
constexpr UINT kCanvasChanged = WM_APP;
// Posted at exit: take the window down, which ends the thread.
constexpr UINT kStop = WM_APP + 1;

// Our texts are ASCII.
std::wstring Widen(std::string_view text) { return std::wstring(text.begin(), text.end()); }

// Names the first icon group of the program's resources: the icon
// Explorer shows for the program. An id is kept in its "#N" form, which
// LoadImage takes as a name too.
BOOL CALLBACK KeepFirstName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR kept) {
    auto& first = *reinterpret_cast<std::wstring*>(kept);
    if (!IS_INTRESOURCE(name)) {
        first = name;
        return FALSE;
    }
    // By hand: std::to_wstring brings in the wide formatting of the C++
    // runtime, 14 KB of the exe.
    for (auto id = reinterpret_cast<ULONG_PTR>(name); id; id /= 10)
        first.insert(first.begin(), static_cast<wchar_t>(L'0' + id % 10));
    first.insert(first.begin(), L'#');
    return FALSE;
}

// The program's own icon at the size of the system metrics given, for the
// title bar and the task bar; Windows' generic one when it has none.
HICON ProgramIcon(HINSTANCE instance, int width_metric, int height_metric) {
    std::wstring name;
    EnumResourceNamesW(instance, RT_GROUP_ICON, KeepFirstName, reinterpret_cast<LONG_PTR>(&name));
    HANDLE icon = name.empty() ? nullptr
                               : LoadImageW(instance, name.c_str(), IMAGE_ICON, GetSystemMetrics(width_metric),
                                            GetSystemMetrics(height_metric), LR_DEFAULTCOLOR);
    return icon ? static_cast<HICON>(icon) : LoadIconW(nullptr, IDI_APPLICATION);
}

// Shows the text in a message box and returns once it is dismissed. When
// no box can be shown (no desktop to show it on) the text goes to standard
// error as one line instead. A box with only OK answers IDOK however it is
// dismissed; anything else means it never showed (Windows answers 0, Wine
// without a display -1).
void ReportFailure(std::string_view text) {
    std::wstring wide = Widen(text);
    if (MessageBoxW(nullptr, wide.c_str(), L"Error", MB_OK | MB_ICONERROR) != IDOK)
        std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
}

class Win32Window final : public Window {
public:
    explicit Win32Window(Canvas& canvas) : canvas_(canvas) {}
    ~Win32Window() override;

    // Starts the window thread and waits until the window is up or has
    // failed; the thread has ended when it failed.
    OpenError Start();
    void Invalidate() override;

private:
    void Run(std::promise<OpenError>& opened);
    OpenError Create(HINSTANCE instance);
    void PlaceBesideConsole();
    SIZE FitScale(unsigned dpi, const RECT& work_area);
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT Handle(UINT message, WPARAM wparam, LPARAM lparam);
    void OnPaint();
    void OnCanvasChanged();
    void OnDpiChanged(unsigned dpi, const RECT& suggested);

    Canvas& canvas_;
    // Set by the window thread before Start() returns, never changed after.
    HWND window_ = nullptr;
    int scale_ = 1;  // window thread only
    // Set while a kCanvasChanged is posted and not yet handled, so that a
    // burst of drawing calls posts once. It stays set once the window is
    // destroyed, which makes Invalidate a no-op then.
    std::atomic<bool> change_posted_{false};
    std::thread thread_;
};

Win32Window::~Win32Window() {
    if (!thread_.joinable()) return;
    // Fails harmlessly when the window is already gone and the thread ended.
    PostMessageW(window_, kStop, 0, 0);
    thread_.join();
}

OpenError Win32Window::Start() {
    std::promise<OpenError> opened;
    std::future<OpenError> result = opened.get_future();
    thread_ = std::thread([this, opened = std::move(opened)]() mutable { Run(opened); });
    OpenError error = result.get();
    if (error != OpenError::none) thread_.join();
    return error;
}

void Win32Window::Invalidate() {
    if (!change_posted_.exchange(true)) PostMessageW(window_, kCanvasChanged, 0, 0);
}

void Win32Window::Run(std::promise<OpenError>& opened) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    OpenError error = Create(instance);
    opened.set_value(error);
    if (error != OpenError::none) return;
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
    UnregisterClassW(kClassName, instance);
}

// Black from the first frame: the class brush erases to black, and the
// window is painted before it returns.
OpenError Win32Window::Create(HINSTANCE instance) {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = Procedure;
    window_class.hInstance = instance;
    window_class.hIcon = ProgramIcon(instance, SM_CXICON, SM_CYICON);
    window_class.hIconSm = ProgramIcon(instance, SM_CXSMICON, SM_CYSMICON);
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    window_class.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    window_class.lpszClassName = kClassName;
    if (!RegisterClassExW(&window_class)) return OpenError::registration;
    std::wstring title = Widen(kWindowTitle);
    HWND window = CreateWindowExW(kExStyle, kClassName, title.c_str(), kStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                                  0, 0, nullptr, nullptr, instance, this);
    if (!window) {
        UnregisterClassW(kClassName, instance);
        return OpenError::creation;
    }
    PlaceBesideConsole();
    // Not activated: the console keeps the keyboard focus.
    ShowWindow(window, SW_SHOWNOACTIVATE);
    UpdateWindow(window);
    return OpenError::none;
}

RECT WorkArea(HMONITOR monitor) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    GetMonitorInfoW(monitor, &info);
    return info.rcWork;
}

// Sizes the window for its DPI and the work area of the console's monitor,
// and puts it beside the console where there is room, so that the console's
// text and prompt stay in sight. Without a console in sight, or without
// room beside it, it stays where Windows put it.
void Win32Window::PlaceBesideConsole() {
    HWND console = GetConsoleWindow();
    if (console && (!IsWindowVisible(console) || IsIconic(console))) console = nullptr;
    RECT work_area = WorkArea(MonitorFromWindow(console ? console : window_, MONITOR_DEFAULTTONEAREST));
    SIZE size = FitScale(WindowDpi(window_), work_area);
    RECT console_rect;
    std::optional<Point> spot;
    if (console && GetWindowRect(console, &console_rect))
        spot = BesideTerminal(Inclusive(console_rect), size.cx, size.cy, Inclusive(work_area));
    SetWindowPos(window_, nullptr, spot ? spot->x : 0, spot ? spot->y : 0, size.cx, size.cy,
                 SWP_NOZORDER | SWP_NOACTIVATE | (spot ? 0 : SWP_NOMOVE));
}

// Sets the scale for the DPI, no larger than fits the work area framed, and
// returns the window's size at it.
SIZE Win32Window::FitScale(unsigned dpi, const RECT& work_area) {
    RECT frame = FramedRect({0, 0, 0, 0}, kStyle, kExStyle, dpi);
    SIZE frame_size{frame.right - frame.left, frame.bottom - frame.top};
    scale_ = FittingScale(ScaleForDpi(dpi), {kScreenWidth, kScreenHeight}, frame_size, work_area);
    return {kScreenWidth * scale_ + frame_size.cx, kScreenHeight * scale_ + frame_size.cy};
}

LRESULT CALLBACK Win32Window::Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        auto* self = static_cast<Win32Window*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
        self->window_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self) return DefWindowProcW(window, message, wparam, lparam);
    return self->Handle(message, wparam, lparam);
}

// Keys are left to DefWindowProc, which does nothing with them but turn
// Alt+F4 into WM_CLOSE; WM_CLOSE destroys the window, and the thread ends.
LRESULT Win32Window::Handle(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_PAINT:
        OnPaint();
        return 0;
    case kCanvasChanged:
        OnCanvasChanged();
        return 0;
    case WM_DPICHANGED:
        OnDpiChanged(LOWORD(wparam), *reinterpret_cast<const RECT*>(lparam));
        return 0;
    case kStop:
        DestroyWindow(window_);
        return 0;
    case WM_DESTROY:
        change_posted_ = true;
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(window_, message, wparam, lparam);
    }
}

// The surface is the truth: every update region is painted from it. Where
// nothing was ever drawn the surface is black, which the class brush has
// already painted.
void Win32Window::OnPaint() {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window_, &paint);
    {
        std::lock_guard<std::mutex> hold(canvas_.lock);
        Rect area = Intersection(SurfaceArea(paint.rcPaint, scale_), canvas_.drawn);
        PaintSurface(dc, canvas_.surface, area, scale_);
    }
    EndPaint(window_, &paint);
}

// The flag is cleared before the dirty rectangle is taken: a drawing call
// after that point posts again.
void Win32Window::OnCanvasChanged() {
    change_posted_ = false;
    Rect dirty;
    {
        std::lock_guard<std::mutex> hold(canvas_.lock);
        dirty = canvas_.dirty;
        canvas_.dirty = Rect{};
    }
    if (dirty.empty()) return;
    RECT client = ClientArea(dirty, scale_);
    InvalidateRect(window_, &client, FALSE);
}

// Moved to a monitor of another DPI: the scale follows, as large as fits
// that monitor, at the position Windows suggests.
void Win32Window::OnDpiChanged(unsigned dpi, const RECT& suggested) {
    SIZE size = FitScale(dpi, WorkArea(MonitorFromRect(&suggested, MONITOR_DEFAULTTONEAREST)));
    SetWindowPos(window_, nullptr, suggested.left, suggested.top, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(window_, nullptr, TRUE);
}

}  // namespace

std::unique_ptr<Window> OpenWindow(Canvas& canvas, OpenError& error) {
    DeclareDpiAware();
    auto window = std::make_unique<Win32Window>(canvas);
    error = window->Start();
    if (error == OpenError::none) return window;
    ReportFailure(error == OpenError::registration ? kRegistrationFailed : kCreationFailed);
    return nullptr;
}

}  // namespace graph
