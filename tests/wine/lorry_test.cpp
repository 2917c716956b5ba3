// lorry.exe end to end under Wine: a pseudo-terminal is its console, the
// stage's Xvfb its screen. The picture is read back from the screen, keys
// are typed at the terminal and into the window, and the way it ends is
// read from the outside.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"
#include "lorry_program.h"
#include "pty.h"
#include "wine_rig.h"
#include "x11_probe.h"

namespace {

using namespace std::chrono_literals;
using test_support::ExitedWith;
using test_support::PtyProcess;
using wine_test::ClientArea;

const std::string kTitle(wine_test::kGraphTitle);
const std::string kLorry = "src/lorry";
constexpr std::string_view kNotInGraphicsMode =
    "Error: Not in graphics mode (use InitGraph and test GraphResult afterwards)\n";

// Watches the root window from before the program starts, to tell
// afterwards whether a window the size of the graphics window was shown.
class MapWatch {
public:
    explicit MapWatch(test_support::X11Probe& probe) : probe_(probe) {
        uint32_t watch = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(probe_.connection(), probe_.root(), XCB_CW_EVENT_MASK, &watch);
        probe_.Sync();
    }

    // Wine creates an X window small and sizes it before mapping it. The
    // server may read the program's last requests after it has gone, so
    // the events are waited for (30 s), not just looked for.
    bool GraphicsWindowShown() {
        return test_support::WaitUntil([&] {
            while (xcb_generic_event_t* event = xcb_poll_for_event(probe_.connection())) {
                Note(event);
                free(event);
            }
            return shown_;
        });
    }

private:
    void Note(const xcb_generic_event_t* event) {
        switch (event->response_type & 0x7f) {
            case XCB_CREATE_NOTIFY: {
                auto* created = reinterpret_cast<const xcb_create_notify_event_t*>(event);
                sizes_[created->window] = {created->width, created->height};
                break;
            }
            case XCB_CONFIGURE_NOTIFY: {
                auto* configured = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
                sizes_[configured->window] = {configured->width, configured->height};
                break;
            }
            case XCB_MAP_NOTIFY: {
                auto [width, height] = sizes_[reinterpret_cast<const xcb_map_notify_event_t*>(event)->window];
                shown_ = shown_ || (width >= 640 && height >= 480);
                break;
            }
        }
    }

    test_support::X11Probe& probe_;
    std::map<xcb_window_t, std::pair<int, int>> sizes_;
    bool shown_ = false;
};

class WineLorry : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(wine_test::WineStageReady());
        probe_ = std::make_unique<test_support::X11Probe>(std::getenv("DISPLAY"));
    }

    // The command line on a terminal of its own, whose settings are told
    // apart from the kernel's defaults.
    PtyProcess::Options OnTerminal(std::vector<std::string> argv) const {
        PtyProcess::Options options;
        options.argv = std::move(argv);
        options.settings = settings_;
        return options;
    }
    // lorry.exe writes nothing to its terminal: Wine has started it once
    // its window is there (or it has ended). `first` is what the test does
    // at once, again after a retried start.
    static wine_test::StartedCheck WindowShown(const std::function<void(PtyProcess&)>& first = nullptr) {
        return [first](PtyProcess& program, std::chrono::milliseconds limit) {
            if (first) first(program);
            return test_support::WaitUntil(
                [&] {
                    return !program.RunningAfter(0ms) ||
                           !wine_test::VisibleWindows(program.pid(), "^" + kTitle + "$").empty();
                },
                limit);
        };
    }
    std::unique_ptr<PtyProcess> StartLorry(std::vector<std::string> env = {},
                                           const wine_test::StartedCheck& started = WindowShown()) {
        PtyProcess::Options options = OnTerminal(wine_test::UnderWine(kLorry));
        options.extra_env = std::move(env);
        return wine_test::StartOnTerminal(options, started);
    }
    // Standard input from `fd`; the terminal stays its standard output and
    // error, and so its console.
    std::unique_ptr<PtyProcess> StartLorryReading(int fd) {
        PtyProcess::Options options = OnTerminal(wine_test::UnderWine(kLorry));
        options.stdin_kind = PtyProcess::Stdin::descriptor;
        options.stdin_fd = fd;
        return wine_test::StartOnTerminal(options, WindowShown());
    }

    ::testing::AssertionResult PictureShown() {
        std::optional<ClientArea> area = wine_test::WaitForClientArea(kTitle);
        if (!area) return ::testing::AssertionFailure() << "no window titled " << kTitle;
        return wine_test::LorryShown(*probe_, *area);
    }

    void ExpectAKeyEndsIt(PtyProcess& program) {
        program.Write("q");
        EXPECT_TRUE(ExitedWith(program.WaitForExit(20s), 0));
        EXPECT_TRUE(test_support::SameSettings(program.Settings(), settings_)) << "the terminal was not left as found";
        EXPECT_EQ(program.UnreadInput(), 0u) << "the key leaked to whoever reads the terminal next";
    }

    // _NET_WM_ICON whole: it is larger than X11Probe reads of a property.
    std::vector<std::uint32_t> WindowIcons(xcb_window_t window) {
        xcb_connection_t* connection = probe_->connection();
        xcb_get_property_cookie_t cookie =
            xcb_get_property(connection, 0, window, probe_->Atom("_NET_WM_ICON"), XCB_ATOM_CARDINAL, 0, 1 << 20);
        std::unique_ptr<xcb_get_property_reply_t, decltype(&free)> reply(
            xcb_get_property_reply(connection, cookie, nullptr), &free);
        if (!reply || reply->format != 32) return {};
        const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
        return {values, values + xcb_get_property_value_length(reply.get()) / 4};
    }

    std::unique_ptr<test_support::X11Probe> probe_;
    termios settings_ = test_support::DistinctSettings();
};

TEST_F(WineLorry, ShowsTheLorryThenAKeyAtTheConsoleEndsIt) {
    auto program = StartLorry();
    EXPECT_TRUE(PictureShown());
    EXPECT_EQ(wine_test::VisibleWindows(program->pid(), "^" + kTitle + "$").size(), 1u);
    ExpectAKeyEndsIt(*program);
}

// The title bar and the task bar show the program's icon: Wine hands the
// window's icon to X as _NET_WM_ICON (width, height, then ARGB pixels, for
// each size it gives).
TEST_F(WineLorry, TheWindowShowsTheProgramsIcon) {
    auto program = StartLorry();
    ASSERT_TRUE(PictureShown());
    std::vector<xcb_window_t> windows = wine_test::VisibleWindows(program->pid(), "^" + kTitle + "$");
    ASSERT_EQ(windows.size(), 1u);
    std::vector<std::uint32_t> icons = WindowIcons(windows[0]);
    constexpr std::uint32_t kSize = 32;
    std::size_t at = 0;
    while (at + 2 < icons.size() && !(icons[at] == kSize && icons[at + 1] == kSize))
        at += 2 + std::size_t(icons[at]) * icons[at + 1];
    ASSERT_LE(at + 2 + kSize * kSize, icons.size()) << "no 32x32 icon among " << icons.size() << " numbers";
    const std::uint32_t* pixels = &icons[at + 2];
    EXPECT_TRUE(wine_test::IconShowsTheLorry(
        [&](int column, int row) {
            std::uint32_t argb = pixels[row * kSize + column];
            if (argb >> 24 == 0) return wine_test::kTransparent;
            if (argb >> 24 != 0xff) return -1;
            return test_support::PaletteIndex({std::uint8_t(argb >> 16), std::uint8_t(argb >> 8), std::uint8_t(argb)});
        },
        kSize));
    ExpectAKeyEndsIt(*program);
}

// Started from a command prompt in the same console: the key that ended the
// wait and everything typed with it are gone before the prompt reads on,
// and the console's input mode is as the prompt left it.
TEST_F(WineLorry, NothingTypedReachesThePromptAfterwards) {
    // The prompt writes nothing until its child has ended: Wine has started
    // both once the graphics window is there.
    auto prompt = wine_test::StartOnTerminal(
        OnTerminal(wine_test::UnderWine("tests/win32/console_prompt", {wine_test::WindowsProgram(kLorry)})),
        [](PtyProcess&, std::chrono::milliseconds limit) {
            return test_support::WaitUntil([] { return !wine_test::VisibleWindows(0, "^" + kTitle + "$").empty(); },
                                           limit);
        });
    ASSERT_TRUE(PictureShown());
    prompt->Write("qwerty");
    std::optional<std::string> report;
    while ((report = wine_test::ReadConsoleLine(*prompt, 20s)) && !report->starts_with("status=")) {
    }
    EXPECT_EQ(report.value_or("no report"), "status=0 pending=0 mode_kept=1");
    EXPECT_TRUE(ExitedWith(prompt->WaitForExit(20s), 0));
}

// Typed while Wine is still starting, before the console reads the
// terminal: the key waits, and the first poll after the drawing sees it.
TEST_F(WineLorry, AKeyTypedBeforeStartUpEndsItOnceDrawn) {
    MapWatch watch(*probe_);
    auto program = StartLorry({}, WindowShown([](PtyProcess& started) { started.Write("q"); }));
    EXPECT_TRUE(ExitedWith(program->WaitForExit(30s), 0));
    EXPECT_TRUE(watch.GraphicsWindowShown()) << "the program ended before its window was shown";
    EXPECT_EQ(program->UnreadInput(), 0u);
}

TEST_F(WineLorry, KeysIntoTheWindowAndClosingItDoNotEndIt) {
    auto program = StartLorry();
    ASSERT_TRUE(PictureShown());
    std::vector<xcb_window_t> windows = wine_test::VisibleWindows(program->pid(), "^" + kTitle + "$");
    ASSERT_EQ(windows.size(), 1u);
    // A click into the black part of the window makes it active, then keys.
    ASSERT_TRUE(wine_test::ClickAndType(windows[0], 320, 100, {"a", "space", "Return", "Escape"}));
    EXPECT_TRUE(program->RunningAfter(500ms)) << "a key typed into the window ended the program";

    ASSERT_TRUE(wine_test::ProbeWindow(kTitle, "close"));
    EXPECT_TRUE(test_support::WaitUntil([&] { return !wine_test::FindClientArea(kTitle); }, 20s));
    EXPECT_TRUE(program->RunningAfter(500ms)) << "closing the window ended the program";
    ExpectAKeyEndsIt(*program);
}

// Ctrl+C is the console's: an event for the process rather than a key in
// its buffer (under Wine the terminal's interrupt character makes it), and
// the console's default handler ends the process there and then, without
// the exit handling. Windows gives the status 0xC000013A then; Wine gives
// 0, so its own report of the default handler tells the endings apart.
TEST_F(WineLorry, CtrlCEndsItThroughTheConsolesDefaultHandling) {
    auto program = StartLorry({"WINEDEBUG=-all,fixme+console"});
    ASSERT_TRUE(PictureShown());
    program->Write(std::string(1, static_cast<char>(settings_.c_cc[VINTR])));
    std::optional<std::string> line;
    bool by_default_handler = false;
    while (!by_default_handler && (line = wine_test::ReadConsoleLine(*program, 20s)))
        by_default_handler = line->find("default_ctrl_handler") != std::string::npos;
    EXPECT_TRUE(by_default_handler) << "the program did not end by the console's default handling";
    EXPECT_TRUE(program->WaitForExit(20s)) << "still running";
}

// Standard input that is not a console: end of input, or a byte, ends the
// wait, but only once the picture is complete.
TEST_F(WineLorry, EndOfInputFromDevNullEndsItOnceDrawn) {
    int null_input = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(null_input, 0);
    MapWatch watch(*probe_);
    auto program = StartLorryReading(null_input);
    close(null_input);
    EXPECT_TRUE(ExitedWith(program->WaitForExit(30s), 0));
    EXPECT_TRUE(watch.GraphicsWindowShown()) << "the program ended before its window was shown";
}

TEST_F(WineLorry, AByteThroughAPipeEndsIt) {
    int pipe_ends[2];
    ASSERT_EQ(pipe2(pipe_ends, O_CLOEXEC), 0);
    auto program = StartLorryReading(pipe_ends[0]);
    close(pipe_ends[0]);
    EXPECT_TRUE(PictureShown());
    EXPECT_TRUE(program->RunningAfter(300ms)) << "ended with nothing in the pipe";
    EXPECT_EQ(write(pipe_ends[1], "q", 1), 1);
    EXPECT_TRUE(ExitedWith(program->WaitForExit(20s), 0));
    close(pipe_ends[1]);
}

class WineLorryOnWindows : public WineLorry, public ::testing::WithParamInterface<const char*> {};

// Wine posing as another Windows for lorry.exe alone (what `winecfg -v`
// sets): GetVersion and the version checks of Wine's DLLs answer as that
// Windows would.
TEST_P(WineLorryOnWindows, ShowsTheLorryThenAKeyEndsIt) {
    wine_test::RegistryValue version("HKCU\\Software\\Wine\\AppDefaults\\lorry.exe", "Version", GetParam());
    auto program = StartLorry();
    EXPECT_TRUE(PictureShown());
    ExpectAKeyEndsIt(*program);
}

INSTANTIATE_TEST_SUITE_P(Versions, WineLorryOnWindows, ::testing::Values("win7", "win81", "win10"),
                         [](const ::testing::TestParamInfo<const char*>& param_info) {
                             return std::string(param_info.param);
                         });

TEST(WineLorryWithoutDisplay, ReportsTheFailureAndExitsWithOne) {
    ASSERT_TRUE(wine_test::WineStageReady());
    test_support::ChildProcess program(wine_test::UnderWine(kLorry), {{"DISPLAY", std::nullopt}});
    test_support::ChildResult result = program.Wait(30s);
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(wine_test::WithLinuxLineEnds(result.error_output),
              "Window creation failed\n" + std::string(kNotInGraphicsMode));
    EXPECT_EQ(result.output, "");
    EXPECT_TRUE(wine_test::WaitForDesktopsWithoutDisplayToEnd());
}

}  // namespace
