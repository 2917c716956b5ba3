// The program started from foot, a Wayland terminal, on wlroots desktops,
// its window going through their Xwayland, watched from outside: under
// sway the terminal keeps the keyboard when the window maps, so that the
// key typed there ends the program; under cage, a kiosk, the whole picture
// is on the screen.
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
constexpr int kPictureWidth = 640;
constexpr int kPictureHeight = 480;

// A typed line starts the program, as a user does, once foot has the
// keyboard: started at once, its window could map before foot's and leave
// nothing to take the keyboard from.
constexpr const char* kStartOnEnter = R"(read line && "$lorry"; echo $? >"$status")";
constexpr const char* kStartAtOnce = R"("$lorry"; echo $? >"$status")";

// The X window under sway's own criteria: shown, and whether foot, not
// it, has the focus.
constexpr const char* kWindowShown = R"([title="Graph window application" shell="xwayland"] nop)";
constexpr const char* kFootFocused = R"([con_id=__focused__ app_id="foot"] nop)";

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

// cage shows the window, a dialog to it (transient), at its own size in
// the middle of the output, over foot, and draws every frame of it itself.
TEST(UnderCage, TheWholePictureIsInTheMiddleOfTheOutput) {
    if (auto why = WlrootsSession::Unavailable({kCage, kFoot, kGrim, kXwayland})) GTEST_SKIP() << *why;
    WlrootsSession session(LORRY_PATH, kStartAtOnce);
    if (auto why = session.Start({kCage, "--", kFoot, session / "start"})) GTEST_SKIP() << *why;
    test_support::Weston::Screenshot shot;
    auto whole_picture = [&] {
        shot = session.TakeScreenshot();
        return test_support::LorryInScreenshot(shot, (shot.width - kPictureWidth) / 2,
                                               (shot.height - kPictureHeight) / 2);
    };
    test_support::Step step("waiting for the whole picture in the middle of cage's output");
    test_support::WaitUntil([&] { return bool(whole_picture()); });
    EXPECT_TRUE(whole_picture());
}

}  // namespace
