// A program using the graph library as the lorry does, for the tests and
// the benchmark that watch it from outside under Wine. It prints "drawn"
// once the picture is complete, then:
//   lorry_window                 waits for a byte or the end of standard
//                                input, and returns
//   lorry_window keep-drawing    keeps drawing, printing "drew N" as it goes
//   lorry_window class-taken     registers the library's window class first,
//                                so that InitGraph cannot
//   lorry_window refuse-window   refuses the creation of the graphics window
//                                (a CBT hook), so that InitGraph fails
//   lorry_window without-dpi-functions
//                                as the first, with the DPI functions of
//                                Windows 10 taken as missing (Windows 7)
// With graphics failed, the first drawing call ends it with status 1.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <string_view>

#include "graph.h"
#include "win32_dpi.h"
#include "lorry_drawing.h"

namespace {

constexpr wchar_t kGraphClass[] = L"GraphWindow";
constexpr wchar_t kGraphTitle[] = L"Graph window application";

void TakeGraphClass() {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = DefWindowProcW;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = kGraphClass;
    RegisterClassW(&window_class);
}

// A CBT hook sees every window before it is created, on every thread of
// the process, and a non-zero answer cancels the creation.
LRESULT CALLBACK RefuseGraphWindow(int code, WPARAM wparam, LPARAM lparam) {
    if (code == HCBT_CREATEWND) {
        const CREATESTRUCTW* create = reinterpret_cast<CBT_CREATEWNDW*>(lparam)->lpcs;
        if (create->lpszName && std::wcscmp(create->lpszName, kGraphTitle) == 0) return 1;
    }
    return CallNextHookEx(nullptr, code, wparam, lparam);
}

// A strip of pixels right of the lorry, in a new colour each round.
[[noreturn]] void KeepDrawing() {
    for (unsigned round = 1;; ++round) {
        for (std::int16_t x = 500; x < 600; ++x) PutPixel(x, 50, round % 16);
        std::printf("drew %u\n", round);
        std::fflush(stdout);
        Sleep(20);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string_view what = argc > 1 ? argv[1] : "";
    if (what == "class-taken") TakeGraphClass();
    if (what == "without-dpi-functions") graph::ForgoDpiFunctions();
    if (what == "refuse-window") SetWindowsHookExW(WH_CBT, RefuseGraphWindow, GetModuleHandleW(nullptr), 0);
    std::int16_t driver = Detect;
    std::int16_t mode = 1;
    InitGraph(driver, mode, "");
    test_support::DrawLorry();
    std::printf("drawn\n");
    std::fflush(stdout);
    if (what == "keep-drawing") KeepDrawing();
    std::getchar();
}
