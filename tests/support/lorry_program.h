// The real lorry program as tests see it from outside: started on a
// pseudo-terminal of its own, its window found and its picture read back
// from the screen, its memory use and the way it ended.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>
#include <termios.h>
#include <xcb/xcb.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pty.h"
#include "x11_probe.h"

namespace test_support {

inline constexpr std::string_view kLorryTitle = "Graph window application";

// Starts the program at `path` on a fresh terminal with `settings`, its
// window on `display`, with extra_env as PtyProcess::Options has it.
std::unique_ptr<PtyProcess> StartLorry(const std::string& path, const std::string& display,
                                       const termios& settings, std::vector<std::string> extra_env = {});

// Coordinates below are those of the 640x480 picture. At a scale above 1
// the window shows each of its pixels as a scale x scale block.

// The program's window once the first shape, the front wheel, is on it:
// the window is set up and drawing is under way (or over). 0 on timeout.
xcb_window_t WaitForLorryDrawing(X11Probe& probe);
// The program's window once it has finished drawing, and waits for its
// key: the cab window, drawn last, has turned yellow. 0 on timeout. Its
// key loop then runs in the idle scheduling class.
xcb_window_t WaitForLorryDrawn(X11Probe& probe, int scale = 1);
// The program's window once the whole picture is on it; 0 on timeout.
xcb_window_t WaitForLorryPicture(X11Probe& probe, int scale = 1);

// Reads the whole window and checks every pixel of the picture, each
// colour as the window's visual shows it: at a scale above 1, that every
// block is of one colour, and that colour the pixel's.
::testing::AssertionResult LorryPictureOnScreen(X11Probe& probe, xcb_window_t window, int scale = 1);

// The program's window once the pixel at (x, y) has that colour.
xcb_window_t WaitForLorryPixel(X11Probe& probe, int x, int y, const PixelRgb& rgb, int scale = 1);

// The palette index of a colour read from a screen of that precision (full
// 8-bit channels by default); -1 when outside the palette.
int PaletteIndex(const PixelRgb& rgb, const ChannelBits& precision = {});

bool ExitedWith(const std::optional<int>& status, int code);
bool KilledBy(const std::optional<int>& status, int signal_number);

// VmRSS and VmHWM from /proc/PID/status, in kB; -1 when unreadable.
struct MemoryUse {
    long resident_kb = -1;
    long peak_resident_kb = -1;
};
MemoryUse ReadMemoryUse(pid_t pid);

}  // namespace test_support
