// The graph window and the message box on screens of every kind Xvfb can
// make: 8-bit PseudoColor and StaticColor, TrueColor at 15, 16, 24 and 30
// bits, and root visuals the window cannot use (grey levels, DirectColor),
// where it takes the screen's best TrueColor visual instead.
#include <sys/socket.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "graph.h"
#include "graph_lifecycle.h"
#include "window.h"
#include "window_check.h"
#include "x11_message_box.h"
#include "x11_probe.h"
#include "xvfb.h"

namespace {

using test_support::PixelRgb;
using test_support::X11Probe;
using test_support::Xvfb;
using window_check::Match;

struct ScreenCase {
    const char* name;
    std::vector<std::string> server_args;
    int window_depth;
    std::uint8_t window_class;
    Match match;
};

void PrintTo(const ScreenCase& c, std::ostream* out) { *out << c.name; }

std::vector<std::string> Screen(const std::string& depth, const std::string& root_class = "") {
    std::vector<std::string> args = {"-screen", "0", "640x480x" + depth};
    if (!root_class.empty()) args.insert(args.end(), {"-cc", root_class});
    return args;
}

class ScreenTest : public ::testing::TestWithParam<ScreenCase> {
protected:
    void SetUp() override {
        server_ = std::make_unique<Xvfb>(GetParam().server_args);
        setenv("DISPLAY", server_->display().c_str(), 1);
        probe_ = std::make_unique<X11Probe>(server_->display());
    }
    void TearDown() override { graph::StopGraph(); }

    std::unique_ptr<Xvfb> server_;
    std::unique_ptr<X11Probe> probe_;
};

TEST_P(ScreenTest, ShowsEveryPixelAndRepaintsItAfterAnExpose) {
    const ScreenCase& c = GetParam();
    std::int16_t driver = Detect;
    std::int16_t mode = 1;
    InitGraph(driver, mode, "");
    ASSERT_EQ(GraphResult(), grOk);
    xcb_window_t window = probe_->WaitForWindow(graph::kWindowTitle);
    ASSERT_NE(window, 0u);
    EXPECT_EQ(probe_->GetGeometry(window).depth, c.window_depth);
    const xcb_visualtype_t* visual = probe_->VisualOf(window);
    ASSERT_NE(visual, nullptr);
    EXPECT_EQ(visual->_class, c.window_class);

    window_check::DrawLorryAndSwatches();
    window_check::ExpectWindowShowsSurface(*probe_, window, c.match);
    // The server keeps no copy: only a repaint from the surface brings the
    // covered part back.
    probe_->DestroyWindow(probe_->MapCoveringWindow(100, 20, 400, 400));
    window_check::ExpectWindowShowsSurface(*probe_, window, c.match);
}

// Whether the box shows black text on its white background.
bool ShowsTextOnWhite(X11Probe& probe, xcb_window_t box) {
    X11Probe::Geometry geometry = probe.GetGeometry(box);
    std::vector<PixelRgb> shown = probe.ReadRgb(box, geometry.width, geometry.height);
    PixelRgb white = test_support::Quantise({255, 255, 255}, probe.Precision(box));
    auto has = [&](const PixelRgb& colour) {
        return std::find(shown.begin(), shown.end(), colour) != shown.end();
    };
    return has(white) && has(PixelRgb{0, 0, 0});
}

// Shows the message box on the display, checks it shows its text and
// dismisses it; its size, or 0x0 when it did not appear.
X11Probe::Geometry ShowAndDismissBox(const std::string& display, X11Probe& probe) {
    // The box's calls, and this function's through the same header, go to
    // the backend's table of libxcb functions.
    if (!graph::LoadXcb()) {
        ADD_FAILURE() << "libxcb.so.1 could not be loaded";
        return {};
    }
    int screen_number = 0;
    xcb_connection_t* connection = xcb_connect(display.c_str(), &screen_number);
    EXPECT_EQ(xcb_connection_has_error(connection), 0);
    std::thread report([&] { graph::ReportFailure(connection, screen_number, "Window creation failed"); });

    X11Probe::Geometry geometry{};
    xcb_window_t box = probe.WaitForWindow("Error");
    EXPECT_NE(box, 0u);
    if (box != 0) {
        EXPECT_TRUE(test_support::WaitUntil([&] { return ShowsTextOnWhite(probe, box); }));
        geometry = probe.GetGeometry(box);
        probe.SendKeyPress(box, 0xff1b);  // Escape
    } else {
        // Ends the box's event loop, which would otherwise wait for ever.
        shutdown(xcb_get_file_descriptor(connection), SHUT_RDWR);
    }
    report.join();
    xcb_disconnect(connection);
    return geometry;
}

TEST_P(ScreenTest, MessageBoxShowsItsTextUntilDismissed) { ShowAndDismissBox(server_->display(), *probe_); }

// On a screen of high resolution the box is scaled as the graph window is.
TEST(MessageBoxScale, IsTwiceAsLargeAt192DpiAsAt96) {
    X11Probe::Geometry sizes[2];
    const char* resources[2] = {"Xft.dpi: 96\n", "Xft.dpi: 192\n"};
    for (int i = 0; i < 2; ++i) {
        Xvfb server(Screen("24"));
        server.MergeResources(resources[i]);
        X11Probe probe(server.display());
        sizes[i] = ShowAndDismissBox(server.display(), probe);
    }
    EXPECT_GT(sizes[0].width, 0);
    EXPECT_EQ(sizes[1].width, 2 * sizes[0].width);
    EXPECT_EQ(sizes[1].height, 2 * sizes[0].height);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, ScreenTest,
    ::testing::Values(
        ScreenCase{"pseudo_colour_8", Screen("8"), 8, XCB_VISUAL_CLASS_PSEUDO_COLOR, Match::exact},
        // A fixed colormap: each palette colour shows as the nearest it has.
        ScreenCase{"static_colour_8", Screen("8", "2"), 8, XCB_VISUAL_CLASS_STATIC_COLOR, Match::nearest},
        ScreenCase{"true_colour_15", Screen("15"), 15, XCB_VISUAL_CLASS_TRUE_COLOR, Match::exact},
        ScreenCase{"true_colour_16", Screen("16"), 16, XCB_VISUAL_CLASS_TRUE_COLOR, Match::exact},
        ScreenCase{"true_colour_24", Screen("24"), 24, XCB_VISUAL_CLASS_TRUE_COLOR, Match::exact},
        ScreenCase{"true_colour_30", Screen("30"), 30, XCB_VISUAL_CLASS_TRUE_COLOR, Match::exact},
        // Grey levels at the root; the screen's 32-bit visuals (with alpha)
        // have the most colour bits.
        ScreenCase{"static_grey_root", Screen("8", "0"), 32, XCB_VISUAL_CLASS_TRUE_COLOR, Match::exact},
        // DirectColor at the root; of the TrueColor visuals with 24 colour
        // bits the one without alpha is taken.
        ScreenCase{"direct_colour_root", Screen("24", "5"), 24, XCB_VISUAL_CLASS_TRUE_COLOR, Match::exact}),
    [](const ::testing::TestParamInfo<ScreenCase>& param_info) { return std::string(param_info.param.name); });

}  // namespace
