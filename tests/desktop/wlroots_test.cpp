// The program started from foot, a Wayland terminal, on wlroots desktops,
// its window going through their Xwayland, watched from outside: under
// sway the terminal keeps the keyboard when the window maps, so that the
// key typed there ends the program; under cage, which gives the window the
// whole output, the whole picture is on the screen.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

#include "hang_guard.h"
#include "lorry_program.h"
#include "output_picture.h"
#include "wlroots_session.h"
#include "x11_probe.h"

namespace {

using namespace std::chrono_literals;
using wlroots::WlrootsSession;

constexpr const char* kSway = "/usr/bin/sway";
constexpr const char* kSwaymsg = "/usr/bin/swaymsg";
constexpr const char* kCage = "/usr/bin/cage";
constexpr const char* kFoot = "/usr/bin/foot";
constexpr const char* kGrim = "/usr/bin/grim";
constexpr const char* kWtype = "/usr/bin/wtype";
constexpr const char* kXwayland = "/usr/bin/Xwayland";
constexpr const char* kImport = "/usr/bin/import";
constexpr const char* kXwininfo = "/usr/bin/xwininfo";
constexpr int kPictureWidth = 640;

// A typed line starts the program, as a user does, once foot has the
// keyboard: started at once, its window could map before foot's and leave
// nothing to take the keyboard from.
constexpr const char* kStartOnEnter = R"(read line && "$lorry"; echo $? >"$status")";
constexpr const char* kStartAndTellTheDisplay = R"(echo "$DISPLAY" >"$dir/display"; "$lorry"; echo $? >"$status")";

// The X window under sway's own criteria: shown, and whether foot, not
// it, has the focus.
constexpr const char* kWindowShown = R"([title="Graph window application" shell="xwayland"] nop)";
constexpr const char* kFootFocused = R"([con_id=__focused__ app_id="foot"] nop)";

// The program's window on the X display that the script found in foot,
// as a PNG file's pixels; empty while there is none. The window is named
// by its id: import waits for a click on the screen when it finds no
// window of the name it is given.
test_support::Weston::Screenshot ReadWindow(WlrootsSession& session) {
    std::string display;
    std::ifstream(session / "display") >> display;
    if (display.empty()) return {};
    const std::string on_display = "DISPLAY=" + display;
    const std::string found = session.RunClient({"/usr/bin/env", on_display, kXwininfo, "-name",
                                                 std::string(test_support::kLorryTitle)}).output;
    const std::size_t id = found.find("Window id: ");
    if (id == std::string::npos) return {};
    const std::string window = found.substr(id + 11, found.find(' ', id + 11) - (id + 11));
    const std::string file = session / "window.png";
    test_support::ChildResult result = session.RunClient({"/usr/bin/env", on_display, kImport, "-window", window, file});
    return result.exited && result.status == 0 ? test_support::ReadPng(file) : test_support::Weston::Screenshot{};
}

class UnderSway : public ::testing::Test {
protected:
    void SetUp() override {
        if (auto why = WlrootsSession::Unavailable({kSway, kSwaymsg, kFoot, kWtype, kXwayland}))
            GTEST_SKIP() << *why;
        session_ = std::make_unique<WlrootsSession>(LORRY_PATH, kStartOnEnter);
        std::ofstream(*session_ / "sway.conf") << "xwayland enable\n"
                                               << "exec " << kFoot << " " << *session_ / "start" << "\n";
        if (auto why = session_->Start({kSway, "--config", *session_ / "sway.conf"})) GTEST_SKIP() << *why;
    }

    // Whether sway's tree has a node that the criteria match.
    bool SwayMatches(const char* criteria) {
        test_support::ChildResult result = session_->RunClient({kSwaymsg, criteria});
        return result.exited && result.status == 0;
    }
    std::string Tree() { return session_->RunClient({kSwaymsg, "-t", "get_tree"}).output; }

    // Types the key (a keysym name) until `done` holds, for ten seconds
    // after each time. NOTE: wtype's key is lost now and then when it
    // follows its keyboard's arrival at once, or its keyboard's departure
    // follows the key at once; it waits a little before and after, and
    // typing it again covers what still gets lost.
    bool TypeUntil(const std::string& key, const std::function<bool()>& done) {
        return test_support::WaitUntil([&] {
            session_->RunClient({kWtype, "-s", "100", "-k", key, "-s", "100"});
            return test_support::WaitUntil(done, 10s);
        });
    }

    std::unique_ptr<WlrootsSession> session_;
};

// wtype types through the virtual keyboard protocol, into the surface with
// the keyboard focus, as a user's keyboard would.
TEST_F(UnderSway, TheTerminalKeepsTheKeyboardWhenTheWindowMaps) {
    {
        test_support::Step step("waiting for foot to have the keyboard");
        ASSERT_TRUE(test_support::WaitUntil([&] { return SwayMatches(kFootFocused); })) << Tree();
    }
    {
        test_support::Step step("typing Enter in foot until the program's window is in sway's tree");
        ASSERT_TRUE(TypeUntil("Return", [&] { return SwayMatches(kWindowShown); })) << Tree();
    }
    EXPECT_TRUE(SwayMatches(kFootFocused)) << "the window took the keyboard when it mapped:\n" << Tree();
    {
        test_support::Step step("typing q in foot until the program has ended");
        TypeUntil("q", [&] { return session_->ExitStatus(1s).has_value(); });
    }
    EXPECT_EQ(session_->ExitStatus(), 0);
}

// cage gives the window the whole output, which it grows to; the picture
// stays at its top-left corner, on black.
class UnderCage : public ::testing::Test {
protected:
    void SetUp() override {
        if (auto why = WlrootsSession::Unavailable({kCage, kFoot, kGrim, kImport, kXwininfo, kXwayland})) GTEST_SKIP() << *why;
        session_ = std::make_unique<WlrootsSession>(LORRY_PATH, kStartAndTellTheDisplay);
    }

    std::unique_ptr<WlrootsSession> session_;
};

// NOTE: the output is turned (-r). cage 0.1.4 shows a window that covers
// an unturned output by handing its buffer to the output as it is (direct
// scan-out), and drops the damage of every frame shown so; a screenshot,
// for which cage draws the output itself again, shows what it drew before
// (see README). Turned, cage draws every frame itself, and the screenshot
// shows what the window holds.
TEST_F(UnderCage, TheWholePictureIsOnTheOutput) {
    if (auto why = session_->Start({kCage, "-r", "--", kFoot, *session_ / "start"})) GTEST_SKIP() << *why;
    test_support::Weston::Screenshot shot;
    test_support::Step step("waiting for the whole picture on cage's output");
    test_support::WaitUntil([&] {
        shot = session_->TakeScreenshot();
        return bool(test_support::LorryAtTopLeftOnBlack(shot));
    });
    EXPECT_TRUE(test_support::LorryAtTopLeftOnBlack(shot));
}

// On the unturned output, where cage's screenshots fail it, what the
// window holds, read back from cage's Xwayland as any X client reads a
// window (GetImage, through ImageMagick's import): the whole picture, at
// the top-left corner of the window grown to the output, on black.
TEST_F(UnderCage, TheWindowGrownToTheOutputHoldsTheWholePicture) {
    if (auto why = session_->Start({kCage, "--", kFoot, *session_ / "start"})) GTEST_SKIP() << *why;
    test_support::Weston::Screenshot window;
    test_support::Step step("waiting for the whole picture in the window on cage's Xwayland");
    test_support::WaitUntil([&] {
        window = ReadWindow(*session_);
        return window.width > kPictureWidth && bool(test_support::LorryAtTopLeftOnBlack(window));
    });
    EXPECT_GT(window.width, kPictureWidth) << "the window did not grow to the output";
    EXPECT_TRUE(test_support::LorryAtTopLeftOnBlack(window));
}

}  // namespace
