// The program inside real terminal emulators on a private Xvfb: started by
// a shell in the terminal as a user starts it, with no window system named
// to it, its picture read back from the terminal's window, a key typed into
// the terminal (through XTEST, as a keyboard types: xterm ignores
// synthetic key events) ending it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "child_process.h"
#include "hang_guard.h"
#include "lorry_picture.h"
#include "lorry_surface.h"
#include "temporary_folder.h"
#include "terminal_stream.h"
#include "x11_probe.h"
#include "xvfb.h"

namespace {

using test_support::ChildProcess;
using test_support::ChildResult;
using test_support::PixelRgb;
using test_support::Step;
using test_support::TerminalPicture;
using test_support::X11Probe;
using test_support::Xvfb;

constexpr const char* kTitle = "lorry-in-a-terminal";


// Sixel colours are percentages: 168 comes back as 168 to 171.
int NearPaletteIndex(const PixelRgb& rgb) {
    return test_support::PaletteIndexNear(rgb.red, rgb.green, rgb.blue, 4);
}

TerminalPicture ReadPicture(X11Probe& probe, xcb_window_t window, int x, int y, int width, int height) {
    TerminalPicture picture;
    picture.width = width;
    picture.height = height;
    for (const PixelRgb& rgb : probe.ReadArea(window, x, y, width, height))
        picture.pixels.push_back(NearPaletteIndex(rgb));
    return picture;
}

bool ShowsLorry(const TerminalPicture& picture, int factor) {
    static const graph::Surface lorry = test_support::LorrySurface();
    if (factor > 1) return test_support::ShowsBlocksOf(lorry, picture, factor);
    return test_support::LorryPictureMatches([&](int x, int y) { return picture.at(x, y); },
                                             test_support::kYellow);
}

std::optional<std::string> ReadFile(const std::string& path) {
    std::ifstream file(path);
    if (!file) return std::nullopt;
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

struct TerminalEmulator {
    const char* name;
    const char* program;
    int columns;
    int rows;
    // How much smaller the picture must be shown; 0 when the cell size
    // depends on the fonts installed, and any factor that fits will do.
    int factor;
    int text_x;  // where the text area begins in the window
    int text_y;
    std::vector<std::string> (*command)(const TerminalEmulator&, const std::string& script);
    std::vector<std::string> environment;  // "NAME=value"
};
void PrintTo(const TerminalEmulator& terminal, std::ostream* out) { *out << terminal.name; }

// Debian's xterm shows sixel graphics only as a VT340; cells of 6x13 and a
// border of 2 pixels are its defaults, named here to be sure.
std::vector<std::string> XtermCommand(const TerminalEmulator& terminal, const std::string& script) {
    const std::string geometry = std::to_string(terminal.columns) + "x" + std::to_string(terminal.rows);
    return {terminal.program, "-ti",    "vt340", "-geometry", geometry + "+0+0", "-fn", "6x13", "-b", "2",
            "-title",         kTitle,  "-xrm",  "XTerm*cursorBlink: false",      "-e",  "/bin/sh", "-c", script};
}

// kitty draws with OpenGL: under Xvfb, Mesa's software renderer
// (LIBGL_ALWAYS_SOFTWARE=1).
std::vector<std::string> KittyCommand(const TerminalEmulator& terminal, const std::string& script) {
    return {terminal.program,
            "--config=NONE",
            "-o", "remember_window_size=no",
            "-o", "initial_window_width=" + std::to_string(terminal.columns) + "c",
            "-o", "initial_window_height=" + std::to_string(terminal.rows) + "c",
            "-o", "window_padding_width=0",
            "-o", "cursor_blink_interval=0",
            "-o", "font_size=9",
            "--title", kTitle,
            "/bin/sh", "-c", script};
}

// Types or moves the pointer through XTEST, as xdotool does without --window.
::testing::AssertionResult Xdotool(const Xvfb& xvfb, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "/usr/bin/xdotool");
    ChildResult result = ChildProcess(arguments, {{"DISPLAY", xvfb.display()}}).Wait();
    if (result.exited && result.status == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "xdotool failed: " << result.error_output;
}

// True when more than a cursor's width of columns hold something other
// than the background (the top-left pixel): a line of text.
bool ShowsText(const std::vector<PixelRgb>& screen, int width) {
    if (screen.empty()) return false;
    std::vector<bool> used(static_cast<std::size_t>(width));
    for (std::size_t i = 0; i < screen.size(); ++i)
        if (!(screen[i] == screen[0])) used[i % used.size()] = true;
    return std::count(used.begin(), used.end(), true) > 64;
}

// Where two screenshots of one window differ, for the failure message.
std::string Difference(const std::vector<PixelRgb>& expected, const std::vector<PixelRgb>& actual, int width) {
    if (expected.size() != actual.size()) return "the window's size changed";
    int count = 0, left = width, right = -1, top = -1, bottom = -1;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (expected[i] == actual[i]) continue;
        const int x = static_cast<int>(i % static_cast<std::size_t>(width));
        const int y = static_cast<int>(i / static_cast<std::size_t>(width));
        ++count;
        left = std::min(left, x);
        right = std::max(right, x);
        if (top < 0) top = y;
        bottom = y;
    }
    std::ostringstream out;
    out << count << " pixels differ, within x " << left << ".." << right << ", y " << top << ".." << bottom;
    return out.str();
}

// The shell's part of a test: `first`, then a mark that it is ready, the
// test's go-ahead read from the pipe "go", the program with no window
// system named to it, its exit status kept in "status", and the terminal
// left open to be looked at.
std::string ProgramScript(const test_support::TemporaryFolder& scratch, const std::string& first) {
    return first + "; : > " + scratch / "ready" + "; read go < " + scratch / "go" +
           "; env -u DISPLAY -u WAYLAND_DISPLAY " + LORRY_PATH + "; echo $? > " + scratch / "status.new" + "; mv " +
           scratch / "status.new" + " " + scratch / "status" + "; exec sleep 600";
}

::testing::AssertionResult AwaitReady(const test_support::TemporaryFolder& scratch) {
    Step step("waiting for the shell in the terminal to start");
    if (test_support::WaitUntil([&] { return access((scratch / "ready").c_str(), F_OK) == 0; }))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the shell in the terminal did not start";
}

void Go(const test_support::TemporaryFolder& scratch) {
    std::ofstream go(scratch / "go");
    go << "go\n";
}

// The program's exit status as the shell kept it.
std::optional<std::string> AwaitStatus(const test_support::TemporaryFolder& scratch) {
    Step step("waiting for the program's exit status");
    test_support::WaitUntil([&] { return ReadFile(scratch / "status").has_value(); });
    return ReadFile(scratch / "status");
}

class RealTerminal : public ::testing::TestWithParam<TerminalEmulator> {};

TEST_P(RealTerminal, ShowsTheLorryAndAKeyEndsItGivingTheTextBack) {
    const TerminalEmulator& terminal = GetParam();
    if (access(terminal.program, X_OK) != 0)
        GTEST_SKIP() << terminal.program << " is not installed (scripts/deps test installs it)";
    // The shell's go-ahead pipe and its marks.
    test_support::TemporaryFolder scratch("terminal");
    ASSERT_EQ(mkfifo((scratch / "go").c_str(), 0600), 0);
    // Some text on the screen, some of it below the cursor, then the
    // program once the test has seen it.
    const std::string script = ProgramScript(
        scratch, "printf 'text on the screen before the picture\\n\\ntext below the cursor\\nand more\\n\\033[3A'");
    Xvfb xvfb({"-noreset", "-screen", "0", "1280x1024x24"});
    X11Probe probe(xvfb.display());
    test_support::EnvironmentChanges environment = {{"DISPLAY", xvfb.display()}};
    for (const std::string& assignment : terminal.environment)
        environment.emplace_back(assignment.substr(0, assignment.find('=')),
                                 assignment.substr(assignment.find('=') + 1));
    ChildProcess emulator(terminal.command(terminal, script), environment);
    const xcb_window_t window = probe.WaitForWindow(kTitle);
    ASSERT_NE(window, 0u) << "the terminal's window did not appear";
    ASSERT_TRUE(AwaitReady(scratch));

    // The pointer over the terminal gives it the keyboard (no window manager
    // here): its cursor is drawn as focused from now on. On a busy machine
    // kitty's window can stay blank for longer than the pause below, so the
    // screen counts as settled only once it shows the text.
    ASSERT_TRUE(Xdotool(xvfb, {"mousemove", "10", "10"}));
    const X11Probe::Geometry geometry = probe.GetGeometry(window);
    std::vector<PixelRgb> before;
    {
        Step step("waiting for the terminal's text to settle");
        ASSERT_TRUE(test_support::WaitUntil([&] {
            std::vector<PixelRgb> now = probe.ReadRgb(window, geometry.width, geometry.height);
            usleep(200000);
            bool settled = ShowsText(now, geometry.width) &&
                           now == probe.ReadRgb(window, geometry.width, geometry.height);
            before = std::move(now);
            return settled;
        }));
    }
    Go(scratch);
    {
        Step step("waiting for the lorry in the terminal");
        EXPECT_TRUE(test_support::WaitUntil([&] {
            for (int factor = 1; factor <= 4; ++factor) {
                if (terminal.factor != 0 && factor != terminal.factor) continue;
                const int width = (640 + factor - 1) / factor;
                const int height = (480 + factor - 1) / factor;
                if (ShowsLorry(ReadPicture(probe, window, terminal.text_x, terminal.text_y, width, height), factor))
                    return true;
            }
            return false;
        })) << "the whole lorry was not shown in " << terminal.name;
    }
    ASSERT_TRUE(Xdotool(xvfb, {"key", "k"}));
    EXPECT_EQ(AwaitStatus(scratch), "0\n");
    Step step("waiting for the text to come back");
    std::vector<PixelRgb> after;
    EXPECT_TRUE(test_support::WaitUntil([&] {
        after = probe.ReadRgb(window, geometry.width, geometry.height);
        return after == before;
    })) << "the screen is not as it was before the picture: " << Difference(before, after, geometry.width);
}

INSTANTIATE_TEST_SUITE_P(Emulators, RealTerminal,
                         ::testing::Values(
                             TerminalEmulator{"xterm_120x45", "/usr/bin/xterm", 120, 45, 1, 2, 2, XtermCommand, {}},
                             TerminalEmulator{"xterm_80x24", "/usr/bin/xterm", 80, 24, 2, 2, 2, XtermCommand, {}},
                             TerminalEmulator{"kitty", "/usr/bin/kitty", 100, 40, 0, 0, 0, KittyCommand,
                                              {"LIBGL_ALWAYS_SOFTWARE=1"}}),
                         [](const auto& test) { return std::string(test.param.name); });

// tmux 3.3 takes an APC string as its pane's title, shows it in its status
// line and keeps it after the program is gone; Debian 12's tmux passes no
// pictures either. The program, seeing TERM name tmux's terminal, asks
// nothing that tmux would keep. TMUX is taken away, as SSH leaves it
// behind.
TEST(TerminalMultiplexer, TmuxKeepsItsPaneTitle) {
    if (access("/usr/bin/tmux", X_OK) != 0) GTEST_SKIP() << "tmux is not installed (scripts/deps test installs it)";
    test_support::TemporaryFolder scratch("tmux");
    ASSERT_EQ(mkfifo((scratch / "go").c_str(), 0600), 0);
    const std::string socket = scratch / "socket";
    const auto tmux = [&socket](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"/usr/bin/tmux", "-S", socket, "-f", "/dev/null"});
        return ChildProcess(arguments, {{"TMUX", std::nullopt}}).Wait();
    };
    const ChildResult started = tmux({"new-session", "-d", "-x", "100", "-y", "30",
                                      ProgramScript(scratch, "unset TMUX; printf 'text before\\n'")});
    ASSERT_TRUE(started.exited && started.status == 0) << started.error_output;
    struct KillServer {
        std::function<void()> kill;
        ~KillServer() { kill(); }
    } kill_server{[&] { tmux({"kill-server"}); }};
    ASSERT_TRUE(AwaitReady(scratch));
    const std::string title = tmux({"display", "-p", "#{pane_title}"}).output;
    Go(scratch);
    EXPECT_EQ(AwaitStatus(scratch), "1\n") << "tmux 3.3 passes no pictures: the program ends without one";
    EXPECT_EQ(tmux({"display", "-p", "#{pane_title}"}).output, title);
    const std::string screen = tmux({"capture-pane", "-p"}).output;
    EXPECT_NE(screen.find("text before"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("Gi="), std::string::npos) << screen;
}

// GNU screen takes an APC string as its window's hardstatus, which
// Debian's /etc/screenrc writes into the outer xterm's title.
TEST(TerminalMultiplexer, GnuScreenKeepsTheOuterTerminalsTitle) {
    for (const char* program : {"/usr/bin/screen", "/usr/bin/xterm"})
        if (access(program, X_OK) != 0) GTEST_SKIP() << program << " is not installed (scripts/deps test installs it)";
    test_support::TemporaryFolder scratch("screen");
    ASSERT_EQ(mkfifo((scratch / "go").c_str(), 0600), 0);
    ASSERT_EQ(mkdir((scratch / "sockets").c_str(), 0700), 0);
    Xvfb xvfb({"-noreset", "-screen", "0", "1280x1024x24"});
    X11Probe probe(xvfb.display());
    const std::string script = ProgramScript(scratch, "printf 'text before\\n'");
    ChildProcess emulator({"/usr/bin/xterm", "-geometry", "100x30+0+0", "-title", kTitle, "-e", "/usr/bin/screen",
                           "/bin/sh", "-c", script},
                          {{"DISPLAY", xvfb.display()}, {"HOME", scratch / "."}, {"SCREENDIR", scratch / "sockets"},
                           {"STY", std::nullopt}, {"TMUX", std::nullopt}});
    const xcb_window_t window = probe.WaitForWindow(kTitle);
    ASSERT_NE(window, 0u) << "the terminal's window did not appear";
    ASSERT_TRUE(AwaitReady(scratch));
    const std::string title = probe.GetProperty(window, "WM_NAME");
    Go(scratch);
    EXPECT_EQ(AwaitStatus(scratch), "1\n") << "screen passes no pictures: the program ends without one";
    // A title the program caused would have come before its exit status.
    probe.Sync();
    EXPECT_EQ(probe.GetProperty(window, "WM_NAME"), title);
}

}  // namespace
