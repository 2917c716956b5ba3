// The program started from a terminal on a desktop, watched from outside:
// under each real window manager, its window must come up above the
// terminal and beside it, while the terminal keeps the keyboard, so that
// the user sees the picture and the key that ends the program reaches it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "desktop_session.h"
#include "hang_guard.h"
#include "lorry_program.h"

namespace desktop {

// For gtest's messages, found by argument-dependent lookup.
void PrintTo(const WindowManager& manager, std::ostream* out) { *out << manager.name; }

std::ostream& operator<<(std::ostream& out, const Box& box) {
    return out << "(" << box.left << "," << box.top << ")-(" << box.right << "," << box.bottom << ")";
}

}  // namespace desktop

namespace {

using namespace std::chrono_literals;
using desktop::Box;
using desktop::DesktopSession;
using desktop::WindowManager;

// 1400x1000: room for the picture right of an 80x24 xterm at the left.
const std::string kScreen = "1400x1000x24";
const std::string kTerminalTitle = "lorry's terminal";
// Typed Enter starts the program, as a user does (window managers weigh
// the terminal's last input when they place a new window); its exit
// status is left in the session's home.
constexpr xcb_keysym_t kReturn = 0xff0d;
const std::string kStartOnEnter = R"(read line && "$0"; echo $? >"$HOME/status")";

// Compositing, where it can be turned off, is: it costs CPU on a software
// renderer and plays no part in stacking or focus.
const WindowManager kWindowManagers[] = {
    {"kwin_x11", {"/usr/bin/kwin_x11"}, {{"KWIN_COMPOSE", "N"}}},
    {"mutter", {"/usr/bin/mutter", "--x11", "--sm-disable"}, {}},
    {"xfwm4", {"/usr/bin/xfwm4", "--compositor=off", "--sm-client-disable"}, {}, true},
    {"openbox", {"/usr/bin/openbox"}, {}},
};

bool Overlap(const Box& a, const Box& b) {
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

bool Inside(const Box& inner, const Box& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// The program as the xterm started it: its window, and its exit status
// once the shell has written it.
class StartedFromTheTerminal {
public:
    explicit StartedFromTheTerminal(DesktopSession& session) : session_(session) {
        session_.StartTerminal(kTerminalTitle, kStartOnEnter, LORRY_PATH);
        terminal_ = session_.WaitForTerminal(kTerminalTitle);
        if (!terminal_) return;
        session_.TypeKey(kReturn);
        window_ = test_support::WaitForLorryDrawn(session_.probe());
    }

    xcb_window_t terminal() const { return terminal_; }
    xcb_window_t window() const { return window_; }

    // The program's exit status, once the shell has written it.
    std::optional<int> ExitStatus() {
        test_support::Step step("waiting for the shell in the xterm to write the program's exit status");
        std::optional<int> status;
        test_support::WaitUntil([&] {
            std::ifstream file(session_.home() + "/status");
            int value = 0;
            if (file >> value) status = value;
            return status.has_value();
        });
        return status;
    }

private:
    DesktopSession& session_;
    xcb_window_t terminal_ = 0;
    xcb_window_t window_ = 0;
};

class UnderWindowManager : public ::testing::TestWithParam<WindowManager> {
protected:
    void SetUp() override {
        if (std::optional<std::string> why = desktop::NotInstalled(desktop::kXterm)) GTEST_SKIP() << *why;
        if (std::optional<std::string> why = session_.StartWindowManager(GetParam())) GTEST_SKIP() << *why;
    }

    DesktopSession session_{kScreen};
};

// Mapped above the terminal, beside it, and the terminal keeps the focus;
// a click on the window, minimising it and closing it leave the focus
// there too, and the key typed there at the end ends the program. The
// minimise is also what shows the click handled: the window manager takes
// its requests in order.
TEST_P(UnderWindowManager, ShownAboveAndBesideTheTerminalWhichKeepsTheKeyboard) {
    StartedFromTheTerminal program(session_);
    ASSERT_NE(program.terminal(), 0u);
    ASSERT_NE(program.window(), 0u);
    {
        test_support::Step step("waiting for the window to be listed above the terminal");
        EXPECT_TRUE(test_support::WaitUntil([&] {
            return session_.StackedAbove(program.window(), program.terminal());
        })) << "stacked below the terminal";
    }
    EXPECT_TRUE(session_.FocusIn(program.terminal())) << "the terminal lost the focus when the window came up";

    const Box terminal = session_.FramedArea(program.terminal());
    const Box window = session_.FramedArea(program.window());
    EXPECT_GT(window.left, terminal.right) << "window " << window << ", terminal " << terminal;
    EXPECT_FALSE(Overlap(window, terminal)) << "window " << window << ", terminal " << terminal;
    EXPECT_TRUE(Inside(window, session_.WorkArea())) << "window " << window << ", work area " << session_.WorkArea();

    session_.ClickAt((window.left + window.right) / 2, (window.top + window.bottom) / 2);
    session_.Minimise(program.window());
    {
        test_support::Step step("waiting for the window manager to minimise the window");
        EXPECT_TRUE(test_support::WaitUntil([&] { return session_.Iconic(program.window()); })) << "not minimised";
    }
    EXPECT_TRUE(session_.FocusIn(program.terminal())) << "a click on the window or minimising it took the focus";

    session_.Close(program.window());
    EXPECT_TRUE(session_.probe().WaitUntilGone(test_support::kLorryTitle)) << "not closed";
    session_.TypeKey('q');
    EXPECT_EQ(program.ExitStatus(), 0);
}

INSTANTIATE_TEST_SUITE_P(Desktops, UnderWindowManager, ::testing::ValuesIn(kWindowManagers),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// With no window manager the focus lies with the window under the pointer
// (PointerRoot), so the terminal is found as the client of an ancestor
// process, by its _NET_WM_PID.
TEST(WithoutWindowManager, ShownBesideTheTerminalOfAnAncestorProcess) {
    if (std::optional<std::string> why = desktop::NotInstalled(desktop::kXterm)) GTEST_SKIP() << *why;
    DesktopSession session(kScreen);
    StartedFromTheTerminal program(session);
    ASSERT_NE(program.terminal(), 0u);
    ASSERT_NE(program.window(), 0u);
    const Box terminal = session.FramedArea(program.terminal());
    const Box window = session.FramedArea(program.window());
    EXPECT_EQ(window.left, terminal.right + 1) << "window " << window << ", terminal " << terminal;
    EXPECT_EQ(window.top, terminal.top) << "window " << window << ", terminal " << terminal;
    session.TypeKey('q');
    EXPECT_EQ(program.ExitStatus(), 0);
}

}  // namespace
