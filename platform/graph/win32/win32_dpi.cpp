#include "win32_dpi.h"

namespace graph {
namespace {

// Set only by ForgoDpiFunctions, before the look-up.
bool dpi_functions_forgone = false;

struct DpiFunctions {
    decltype(&SetProcessDpiAwarenessContext) set_awareness_context = nullptr;  // Windows 10 1703
    decltype(&GetDpiForWindow) dpi_for_window = nullptr;                       // Windows 10 1607
    decltype(&AdjustWindowRectExForDpi) adjust_rect_for_dpi = nullptr;         // Windows 10 1607
};

// GetProcAddress answers with a generic function type; through void* the
// cast to the real one draws no warning.
template <typename Function>
void LookUp(HMODULE library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

// Looked up once, by whichever thread asks first (C++ makes that safe).
const DpiFunctions& Functions() {
    static const DpiFunctions functions = [] {
        DpiFunctions found;
        if (dpi_functions_forgone) return found;
        HMODULE user32 = GetModuleHandleW(L"user32.dll");
        LookUp(user32, "SetProcessDpiAwarenessContext", found.set_awareness_context);
        LookUp(user32, "GetDpiForWindow", found.dpi_for_window);
        LookUp(user32, "AdjustWindowRectExForDpi", found.adjust_rect_for_dpi);
        return found;
    }();
    return functions;
}

}  // namespace

// Per-monitor aware windows get their true DPI and are never stretched by
// Windows; we scale by whole pixels ourselves. Version 2 also scales the
// frame and the message box; Windows 10 before 1703 has only version 1.
// Windows 7 to 8.1 know only the system-wide DPI (SetProcessDPIAware).
void DeclareDpiAware() {
    const DpiFunctions& functions = Functions();
    if (!functions.set_awareness_context) {
        SetProcessDPIAware();
        return;
    }
    if (!functions.set_awareness_context(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2))
        functions.set_awareness_context(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE);
}

unsigned WindowDpi(HWND window) {
    if (Functions().dpi_for_window) return Functions().dpi_for_window(window);
    HDC screen = GetDC(nullptr);
    int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<unsigned>(dpi) : USER_DEFAULT_SCREEN_DPI;
}

RECT FramedRect(const RECT& client, DWORD style, DWORD ex_style, unsigned dpi) {
    RECT frame = client;
    if (Functions().adjust_rect_for_dpi) Functions().adjust_rect_for_dpi(&frame, style, FALSE, ex_style, dpi);
    else AdjustWindowRectEx(&frame, style, FALSE, ex_style);
    return frame;
}

void ForgoDpiFunctions() { dpi_functions_forgone = true; }

}  // namespace graph
