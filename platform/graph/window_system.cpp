// Which window system shows the canvas: on Linux both X11 and Wayland may
// be there, and this is the one place that decides.
//
// X11 comes first, wherever an X server answers (on a Wayland desktop that
// is its XWayland): there the window can open without taking the keyboard
// focus from the terminal the program was started from, since window
// managers honour the ICCCM input hint, while every Wayland compositor
// focuses a new window and xdg-shell has no way to ask otherwise. Native
// Wayland, sharp on scaled outputs and needing no XWayland, is used when
// no X server answers, or when the user asks for it. Without either (over
// SSH, at a machine whose desktop is not running) the terminal on standard
// input may still show the picture, last, so that nothing is written to it
// while a window system answers: a Linux virtual terminal (the console)
// through its display, any other terminal by asking it for graphics. A
// virtual terminal is never asked: it would print the questions.
//
// This file sits above the backends it chooses between; none of them
// includes it.
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <span>
#include <string_view>

#include "console_window.h"
#include "terminal_window.h"
#include "wayland_window.h"
#include "window.h"
#include "x11_window.h"

namespace graph {
namespace {

using Opener = WindowAttempt (*)(Canvas&);

WindowAttempt OpenAskingTerminal(Canvas& canvas) {
    if (StandardInputIsVirtualTerminal()) return {};
    return OpenTerminalWindow(canvas);
}

WindowAttempt OpenOnStandardInput(Canvas& canvas) {
    if (StandardInputIsVirtualTerminal()) return OpenConsoleWindow(canvas);
    return OpenTerminalWindow(canvas);
}

constexpr Opener kAutomatic[] = {OpenX11Window, OpenWaylandWindow, OpenOnStandardInput};
constexpr Opener kX11Only[] = {OpenX11Window};
constexpr Opener kWaylandOnly[] = {OpenWaylandWindow};
constexpr Opener kConsoleOnly[] = {OpenConsoleWindow};
constexpr Opener kTerminalOnly[] = {OpenAskingTerminal};

// Reported once however often graphics are started: the value does not
// change and the user has read it.
void ReportUnknownChoice(std::string_view value) {
    static std::once_flag reported;
    std::call_once(reported, [value] {
        std::fprintf(stderr, "GRAPH_WINDOW_SYSTEM=%.*s: not x11, wayland, console or terminal; choosing automatically\n",
                     static_cast<int>(value.size()), value.data());
    });
}

// The window systems to try, in order: the one GRAPH_WINDOW_SYSTEM names
// alone, so that its failure is the failure, or the automatic order.
std::span<const Opener> Order() {
    const char* chosen = std::getenv("GRAPH_WINDOW_SYSTEM");
    const std::string_view value = chosen ? chosen : "";
    if (value == "x11") return kX11Only;
    if (value == "wayland") return kWaylandOnly;
    if (value == "console") return kConsoleOnly;
    if (value == "terminal") return kTerminalOnly;
    if (!value.empty()) ReportUnknownChoice(value);
    return kAutomatic;
}

}  // namespace

// The first window system that answers shows the window or reports why it
// cannot; only when none answers is it a failure to register one.
std::unique_ptr<Window> OpenWindow(Canvas& canvas, OpenError& error) {
    for (Opener open : Order()) {
        WindowAttempt attempt = open(canvas);
        if (attempt.window) {
            error = OpenError::none;
            return std::move(attempt.window);
        }
        if (attempt.reached) {
            error = OpenError::creation;
            return nullptr;
        }
    }
    std::fputs("Window registration failed\n", stderr);
    error = OpenError::registration;
    return nullptr;
}

}  // namespace graph
