// The least a Win32 program can do for the lorry's job: register a class,
// open a window with a 640x480 client area of the same style, black, not
// activated, and paint the lorry's bounding box (x 150..380, y 199..430)
// in yellow from an 8-bit DIB with the palette's colour table on WM_PAINT.
// A byte or the end of standard input ends it. Built like the library (the
// same cross compiler, flags and static linking), it is the floor that
// start to picture under Wine is compared against.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

constexpr int kLeft = 150, kTop = 199, kWidth = 232, kHeight = 232;  // width rounded up to 4 bytes
constexpr BYTE kYellow = 14;
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

struct BoxBitmap {
    BITMAPINFOHEADER header;
    RGBQUAD colours[16];
};

BoxBitmap info;
BYTE pixels[kWidth * kHeight];

void PrepareBox() {
    info.header = {sizeof(BITMAPINFOHEADER), kWidth, -kHeight, 1, 8, BI_RGB, 0, 0, 0, 16, 0};
    info.colours[kYellow] = {84, 252, 252, 0};
    std::memset(pixels, kYellow, sizeof pixels);
}

LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message != WM_PAINT) return DefWindowProcW(window, message, wparam, lparam);
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    SetDIBitsToDevice(dc, kLeft, kTop, kWidth - 1, kHeight, 0, 0, 0, kHeight, pixels,
                      reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
    EndPaint(window, &paint);
    return 0;
}

}  // namespace

int main() {
    std::thread([] {
        std::getchar();
        ExitProcess(0);
    }).detach();
    PrepareBox();
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = Procedure;
    window_class.hInstance = instance;
    window_class.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    window_class.lpszClassName = L"Floor";
    RegisterClassW(&window_class);
    RECT frame{0, 0, 640, 480};
    AdjustWindowRectEx(&frame, kStyle, FALSE, 0);
    HWND window = CreateWindowExW(0, L"Floor", L"Graph window application", kStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                                  frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr, instance,
                                  nullptr);
    ShowWindow(window, SW_SHOWNOACTIVATE);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
}
