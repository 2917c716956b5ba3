// Windows programs of the cross build run under Wine and watched from
// outside: through X (the screen, xdotool) and through small Win32 helper
// programs run in the same prefix. scripts/test-windows sets the stage:
// WINEPREFIX names a prefix of its own whose wineserver stays up between
// programs, DISPLAY a private Xvfb, WINEDEBUG=-all.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>
#include <xcb/xcb.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "child_process.h"
#include "lorry_picture.h"
#include "pty.h"
#include "x11_probe.h"

namespace wine_test {

inline constexpr std::string_view kGraphTitle = "Graph window application";

// A program of the cross build by its path there without ".exe", e.g.
// "tests/win32/lorry_window".
std::string WindowsProgram(std::string_view path);

// Runs a tool found in PATH (wine, xdotool, objdump) to its end, at most
// 20 s, in our environment with the changes.
test_support::ChildResult RunTool(std::vector<std::string> argv, const test_support::EnvironmentChanges& changes = {});

// The command line that runs the program under Wine.
std::vector<std::string> UnderWine(std::string_view path, const std::vector<std::string>& args = {});

// Whether Wine has started a program on its terminal, looked for as long
// as the limit allows.
using StartedCheck = std::function<bool(test_support::PtyProcess& program, std::chrono::milliseconds limit)>;
// The usual sign: the program has written to its terminal.
bool WroteToTerminal(test_support::PtyProcess& program, std::chrono::milliseconds limit);

// Starts a program under Wine on a terminal of its own and waits until it
// has started. Now and then, on a busy machine, Wine starts nothing and the
// terminal stays silent: such a start is ended with its process group (the
// stage's wineserver is shared and stays), the test output says "Wine did
// not start X: retried", and it is started once more. A second failure
// fails the test, and the program's report shows what its terminal showed.
std::unique_ptr<test_support::PtyProcess> StartOnTerminal(const test_support::PtyProcess::Options& options,
                                                          const StartedCheck& started = WroteToTerminal,
                                                          std::chrono::milliseconds first_wait = std::chrono::seconds(20));

// Whether the variables scripts/test-windows sets are there.
::testing::AssertionResult WineStageReady();

// The next line a program under Wine wrote to its terminal, without the
// line end and the escape sequences Wine's console puts around each
// character; nullopt when none comes in time.
std::optional<std::string> ReadConsoleLine(test_support::PtyProcess& program, std::chrono::milliseconds limit);
// Reads lines until one starts with the prefix; false when none comes in time.
bool AwaitConsoleLine(test_support::PtyProcess& program, std::string_view prefix, std::chrono::milliseconds limit);

// The X windows of the process (Wine keeps the Linux pid and sets
// _NET_WM_PID), or of any process for pid 0, that are visible and whose
// title matches the regular expression, found with xdotool.
std::vector<xcb_window_t> VisibleWindows(pid_t pid, const std::string& title_pattern);

// Clicks into the X window at (x, y) and types the keys, through the X
// server's test extension, as a user does: Wine makes a window active on a
// click, not on the X focus alone. xdotool's key names ("Return", "alt+F4").
bool ClickAndType(xcb_window_t window, int x, int y, const std::vector<std::string>& keys);

// Sets a registry value of the prefix (REG_DWORD, or REG_SZ for a string)
// for as long as it lives, then deletes it again.
class RegistryValue {
public:
    RegistryValue(std::string key, std::string name, unsigned value);
    RegistryValue(std::string key, std::string name, const char* value);
    ~RegistryValue();
    RegistryValue(const RegistryValue&) = delete;
    RegistryValue& operator=(const RegistryValue&) = delete;

private:
    void Set(const std::string& type, const std::string& value);

    std::string key_;
    std::string name_;
};

// Waits until no Wine desktop process started without a display is left
// in the prefix. Wine keeps a desktop process a moment after the last
// program on it has gone, and the next program joins it, windowless, even
// with a display.
bool WaitForDesktopsWithoutDisplayToEnd();

// Text written by a Windows program with its line ends (CR LF) as on Linux.
std::string WithLinuxLineEnds(std::string text);

// The client area of a window in screen coordinates.
struct ClientArea {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Asked of Win32 by window_probe: the client area of the one visible
// window titled so; nullopt while there is none, or more than one.
std::optional<ClientArea> FindClientArea(std::string_view title);
// FindClientArea, retried until the window is there (nullopt on timeout).
std::optional<ClientArea> WaitForClientArea(std::string_view title);
// window_probe's other commands (close, erase, texts): its output, or
// nullopt when it failed.
std::optional<std::string> ProbeWindow(std::string_view title, std::string_view command);

// The picture on the screen in the client area, one palette index per
// surface pixel. Each surface pixel is a scale x scale block; a block of
// mixed colours or a colour outside the palette reads as -1.
test_support::PaletteAt ScreenPicture(test_support::X11Probe& probe, const ClientArea& area, int scale);

// The lorry, whole, in the client area; retried while it is on its way.
::testing::AssertionResult LorryShown(test_support::X11Probe& probe, const ClientArea& area, int scale = 1);

// What an icon shows at (column, row): a palette index where it is opaque
// in a palette colour, kTransparent where it lets the background through,
// -1 for anything else.
inline constexpr int kTransparent = -2;
using IconAt = std::function<int(int column, int row)>;

// The icon of lorry.exe, size x size, shows the square of the picture from
// (145, 195), 240 pixels a side: every icon pixel over a part of the
// picture that is all one colour shows that colour, the black background
// transparent; and the lorry's red, grey and yellow and the background are
// each seen so somewhere.
::testing::AssertionResult IconShowsTheLorry(const IconAt& at, int size);

}  // namespace wine_test
