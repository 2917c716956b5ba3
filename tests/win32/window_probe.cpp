// Looks at another program's window from outside, through the Win32 API,
// for the Wine tests: finds the one visible top-level window of the title
// given and
//   window_probe TITLE client-area   prints its client area in screen
//                                    coordinates: "x y width height"
//   window_probe TITLE window-rect   prints its window rectangle, frame
//                                    included: "left top right bottom"
//   window_probe - work-area         prints the work area of the primary
//                                    monitor the same way
//   window_probe TITLE close         posts it WM_CLOSE
//   window_probe TITLE erase         invalidates and erases it all, so that
//                                    only its own WM_PAINT brings it back
//   window_probe TITLE texts         prints the texts of its controls (a
//                                    message box's text and button), a line each
// Exits with status 2 when no such window or more than one exists.
#include <windows.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace {

struct Search {
    std::wstring title;
    HWND found = nullptr;
    int count = 0;
};

BOOL CALLBACK Match(HWND window, LPARAM lparam) {
    auto& search = *reinterpret_cast<Search*>(lparam);
    wchar_t title[256] = {};
    GetWindowTextW(window, title, 256);
    if (IsWindowVisible(window) && search.title == title) {
        search.found = window;
        ++search.count;
    }
    return TRUE;
}

BOOL CALLBACK PrintText(HWND control, LPARAM) {
    wchar_t text[256] = {};
    GetWindowTextW(control, text, 256);
    if (text[0]) std::printf("%ls\n", text);
    return TRUE;
}

void PrintRect(const RECT& rect) { std::printf("%ld %ld %ld %ld\n", rect.left, rect.top, rect.right, rect.bottom); }

void PrintWorkArea() {
    RECT work_area;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work_area, 0);
    PrintRect(work_area);
}

void PrintWindowRect(HWND window) {
    RECT rect;
    GetWindowRect(window, &rect);
    PrintRect(rect);
}

void PrintClientArea(HWND window) {
    RECT client;
    GetClientRect(window, &client);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    std::printf("%ld %ld %ld %ld\n", origin.x, origin.y, client.right, client.bottom);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 64;
    // Unscaled coordinates of a DPI-aware window need a DPI-aware reader.
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    if (std::string_view(argv[2]) == "work-area") {
        PrintWorkArea();
        return 0;
    }
    std::string_view title = argv[1];
    Search search{std::wstring(title.begin(), title.end())};
    EnumWindows(Match, reinterpret_cast<LPARAM>(&search));
    if (search.count != 1) {
        std::fprintf(stderr, "%d windows titled %s\n", search.count, argv[1]);
        return 2;
    }
    std::string_view command = argv[2];
    if (command == "client-area") PrintClientArea(search.found);
    else if (command == "window-rect") PrintWindowRect(search.found);
    else if (command == "close") PostMessageW(search.found, WM_CLOSE, 0, 0);
    else if (command == "texts") EnumChildWindows(search.found, PrintText, 0);
    else if (command == "erase") RedrawWindow(search.found, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE);
    else return 64;
    return 0;
}
