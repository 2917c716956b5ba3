// The graph window under a private Xvfb, checked from a second X client.
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "graph.h"
#include "graph_lifecycle.h"
#include "surface.h"
#include "window.h"
#include "window_check.h"
#include "x11_probe.h"
#include "xvfb.h"

namespace {

using test_support::WaitUntil;
using test_support::X11Probe;
using test_support::Xvfb;

const std::string kTitle(graph::kWindowTitle);

class GraphWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server_ = new Xvfb();
        setenv("DISPLAY", server_->display().c_str(), 1);
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }

    void SetUp() override {
        probe_ = std::make_unique<X11Probe>(server_->display());
        // The window of the previous test goes away with its connection.
        ASSERT_TRUE(probe_->WaitUntilGone(kTitle));
    }
    void TearDown() override { graph::StopGraph(); }

    // Starts graphics with detection and finds the window on the server.
    xcb_window_t OpenGraph() {
        std::int16_t driver = Detect;
        std::int16_t mode = 1;
        InitGraph(driver, mode, "");
        EXPECT_EQ(GraphResult(), grOk);
        return probe_->WaitForWindow(kTitle);
    }

    void ExpectWindowShowsSurface(xcb_window_t window) {
        window_check::ExpectWindowShowsSurface(*probe_, window);
    }

    static Xvfb* server_;
    std::unique_ptr<X11Probe> probe_;
};

Xvfb* GraphWindowTest::server_ = nullptr;

TEST_F(GraphWindowTest, ShowsEveryPaletteColourExactly) {
    xcb_window_t window = OpenGraph();
    ASSERT_NE(window, 0u);
    window_check::DrawPaletteBands();
    ExpectWindowShowsSurface(window);
}

TEST_F(GraphWindowTest, RepaintsWhatAnotherWindowUncovers) {
    xcb_window_t window = OpenGraph();
    ASSERT_NE(window, 0u);
    window_check::DrawPaletteBands();
    ExpectWindowShowsSurface(window);
    // The server keeps no copy (no backing store): only a repaint from the
    // surface brings the picture back.
    xcb_window_t cover = probe_->MapCoveringWindow(50, 50, 400, 300);
    probe_->DestroyWindow(cover);
    ExpectWindowShowsSurface(window);
}

TEST_F(GraphWindowTest, ClosingTheWindowLeavesDrawingWorking) {
    xcb_window_t window = OpenGraph();
    ASSERT_NE(window, 0u);
    probe_->SendDeleteWindow(window);
    ASSERT_TRUE(probe_->WaitUntilGone(kTitle));
    SetColor(14);
    Rectangle(10, 10, 20, 20);
    PutPixel(30, 30, 9);
    EXPECT_EQ(GetPixel(10, 15), 14);
    EXPECT_EQ(GetPixel(30, 30), 9);
    EXPECT_EQ(GraphResult(), grOk);
}

TEST_F(GraphWindowTest, LostConnectionLeavesDrawingWorking) {
    xcb_window_t window = OpenGraph();
    ASSERT_NE(window, 0u);
    probe_->KillClient(window);
    ASSERT_TRUE(probe_->WaitUntilGone(kTitle));
    window_check::DrawPaletteBands();
    EXPECT_EQ(GetPixel(100, 150), 15);
    EXPECT_EQ(GraphResult(), grOk);
}

TEST_F(GraphWindowTest, WindowFollowsDesktopConventions) {
    xcb_window_t window = OpenGraph();
    ASSERT_NE(window, 0u);
    X11Probe& probe = *probe_;
    xcb_atom_t type = 0;
    EXPECT_EQ(probe.GetProperty(window, "_NET_WM_NAME", &type), kTitle);
    EXPECT_EQ(type, probe.Atom("UTF8_STRING"));
    EXPECT_NE(probe.GetProperty(window, "WM_CLASS").find('\0'), std::string::npos);
    EXPECT_FALSE(probe.GetProperty(window, "WM_CLIENT_MACHINE").empty());
    EXPECT_EQ(probe.GetProperty32(window, "_NET_WM_PID"), std::vector<std::uint32_t>{std::uint32_t(getpid())});
    // No user time of 0, which mutter and KWin answer by stacking the window
    // below the terminal.
    EXPECT_TRUE(probe.GetProperty32(window, "_NET_WM_USER_TIME").empty());
    // No _NET_WM_PING, which would need answering. WM_TAKE_FOCUS with input
    // False (below): the window manager offers the focus, the window leaves
    // it where it is, and KWin lets such a window be minimised.
    EXPECT_EQ(probe.GetProperty32(window, "WM_PROTOCOLS"),
              (std::vector<std::uint32_t>{probe.Atom("WM_DELETE_WINDOW"), probe.Atom("WM_TAKE_FOCUS")}));

    // WM_HINTS: flags has InputHint (1) and input is False.
    std::vector<std::uint32_t> hints = probe.GetProperty32(window, "WM_HINTS");
    ASSERT_GE(hints.size(), 2u);
    EXPECT_TRUE(hints[0] & 1);
    EXPECT_EQ(hints[1], 0u);

    // WM_NORMAL_HINTS: PMinSize (16) and PMaxSize (32), both 640x480.
    std::vector<std::uint32_t> size = probe.GetProperty32(window, "WM_NORMAL_HINTS");
    ASSERT_GE(size.size(), 9u);
    EXPECT_EQ(size[0] & 48, 48u);
    EXPECT_EQ((std::vector<std::uint32_t>{size[5], size[6], size[7], size[8]}),
              (std::vector<std::uint32_t>{640, 480, 640, 480}));

    X11Probe::Geometry geometry = probe.GetGeometry(window);
    EXPECT_EQ(geometry.width, 640);
    EXPECT_EQ(geometry.height, 480);
    EXPECT_EQ(geometry.depth, 24);
    EXPECT_EQ(probe.AllEventMasks(window) & XCB_EVENT_MASK_KEY_PRESS, 0u) << "keys are not listened to";
}

// A stand-in window manager on the suite's server, for as long as it
// lives: it takes the root's SubstructureRedirect, as only a window manager
// may, and names itself on a check window (EWMH _NET_SUPPORTING_WM_CHECK).
// The windows it is asked to map stay unmapped.
class NamedWindowManager {
public:
    NamedWindowManager(X11Probe& probe, const std::string& name) : probe_(probe) {
        xcb_connection_t* connection = probe_.connection();
        const std::uint32_t redirect = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
        xcb_change_window_attributes(connection, probe_.root(), XCB_CW_EVENT_MASK, &redirect);
        check_ = xcb_generate_id(connection);
        xcb_create_window(connection, 0, check_, probe_.root(), 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, 0, 0,
                          nullptr);
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, check_, probe_.Atom("_NET_WM_NAME"),
                            probe_.Atom("UTF8_STRING"), 8, static_cast<std::uint32_t>(name.size()), name.data());
        for (xcb_window_t window : {probe_.root(), check_})
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, probe_.Atom("_NET_SUPPORTING_WM_CHECK"),
                                XCB_ATOM_WINDOW, 32, 1, &check_);
        probe_.Sync();
    }
    ~NamedWindowManager() {
        const std::uint32_t none = 0;
        xcb_change_window_attributes(probe_.connection(), probe_.root(), XCB_CW_EVENT_MASK, &none);
        xcb_delete_property(probe_.connection(), probe_.root(), probe_.Atom("_NET_SUPPORTING_WM_CHECK"));
        probe_.DestroyWindow(check_);
    }
    NamedWindowManager(const NamedWindowManager&) = delete;
    NamedWindowManager& operator=(const NamedWindowManager&) = delete;

private:
    X11Probe& probe_;
    xcb_window_t check_ = 0;
};

// An InputOnly window, unmapped.
bool NeverShows(X11Probe& probe, xcb_window_t window) {
    xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
        probe.connection(), xcb_get_window_attributes(probe.connection(), window), nullptr);
    const bool hidden = attributes && attributes->_class == XCB_WINDOW_CLASS_INPUT_ONLY &&
                        attributes->map_state == XCB_MAP_STATE_UNMAPPED;
    std::free(attributes);
    return hidden;
}

// wlroots' window manager (sway) gives the keyboard to a window that lists
// WM_TAKE_FOCUS when it maps; the No Input model (input False alone) keeps
// it at the terminal. There the window is also transient for a window of
// its own that never shows, so that cage shows it as a dialog. Every other
// window manager keeps the Globally Active model, which KWin and mutter
// need, and a window without a parent.
TEST_F(GraphWindowTest, WindowGivesWhatItsWindowManagerNeeds) {
    const struct {
        const char* window_manager;
        bool wlroots;
    } cases[] = {{"wlroots wm", true}, {"KWin", false}, {"Mutter (Muffin)", false}, {"Xfwm4", false},
                 {"Openbox", false}, {"wlroots", false}};
    for (const auto& tried : cases) {
        SCOPED_TRACE(tried.window_manager);
        NamedWindowManager manager(*probe_, tried.window_manager);
        const xcb_window_t window = OpenGraph();
        ASSERT_NE(window, 0u);
        std::vector<std::uint32_t> protocols = {probe_->Atom("WM_DELETE_WINDOW")};
        if (!tried.wlroots) protocols.push_back(probe_->Atom("WM_TAKE_FOCUS"));
        EXPECT_EQ(probe_->GetProperty32(window, "WM_PROTOCOLS"), protocols);
        const std::vector<std::uint32_t> hints = probe_->GetProperty32(window, "WM_HINTS");
        ASSERT_GE(hints.size(), 2u);
        EXPECT_TRUE(hints[0] & 1) << "no input hint";
        EXPECT_EQ(hints[1], 0u) << "input True";
        const std::vector<std::uint32_t> owner = probe_->GetProperty32(window, "WM_TRANSIENT_FOR");
        EXPECT_EQ(owner.size(), tried.wlroots ? 1u : 0u);
        if (!owner.empty()) {
            EXPECT_TRUE(NeverShows(*probe_, owner[0])) << "transient for a window that shows";
        }
        graph::StopGraph();
        ASSERT_TRUE(probe_->WaitUntilGone(kTitle));
    }
}

TEST_F(GraphWindowTest, NewWindowIsBlack) {
    xcb_window_t window = OpenGraph();
    ASSERT_NE(window, 0u);
    ExpectWindowShowsSurface(window);
    EXPECT_EQ(GetPixel(320, 240), 0);
}

struct ModeCase {
    const char* name;
    std::int16_t driver;
    std::int16_t mode;
    std::int16_t result;
    std::int16_t driver_after;
    std::int16_t mode_after;
};

void PrintTo(const ModeCase& c, std::ostream* out) { *out << c.name; }

class ModeSelectionTest : public GraphWindowTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(ModeSelectionTest, OpensOnlyTheVgaHiMode) {
    ModeCase c = GetParam();
    std::int16_t driver = c.driver;
    std::int16_t mode = c.mode;
    InitGraph(driver, mode, "ignored/path");
    EXPECT_EQ(GraphResult(), c.result);
    EXPECT_EQ(driver, c.driver_after);
    EXPECT_EQ(mode, c.mode_after);
    if (c.result == grOk) {
        EXPECT_NE(probe_->WaitForWindow(kTitle), 0u);
    } else {
        probe_->Sync();
        EXPECT_EQ(probe_->FindWindow(kTitle), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, ModeSelectionTest,
                         ::testing::Values(ModeCase{"detect", Detect, 1, grOk, VGA, VGAHi},
                                           ModeCase{"vga_hi", VGA, VGAHi, grOk, VGA, VGAHi},
                                           ModeCase{"vga_other_mode", VGA, 1, grInvalidMode, VGA, 1},
                                           ModeCase{"other_driver", 3, VGAHi, grInvalidDriver, 3, VGAHi}),
                         [](const ::testing::TestParamInfo<ModeCase>& param_info) {
                             return std::string(param_info.param.name);
                         });

}  // namespace
