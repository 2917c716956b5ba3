// The graph window on a private headless weston, from inside the process:
// the drawing calls here, the output read back from screenshots. Under
// ThreadSanitizer this also checks the drawing thread against the window
// thread.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <memory>

#include "compositor_process.h"
#include "graph.h"
#include "graph_lifecycle.h"
#include "output_picture.h"
#include "surface.h"
#include "weston.h"
#include "x11_probe.h"

namespace {

using namespace std::chrono_literals;
using test_support::Weston;

// Opens graphics on this compositor, and on no X server: a Wayland
// failure must not pass unseen behind an X11 window.
void UseCompositor(const Weston& weston) {
    for (const auto& [name, value] : weston.ClientEnvironment()) setenv(name.c_str(), value->c_str(), 1);
    unsetenv("DISPLAY");
}

void UseCompositor(const test_support::StubCompositor& stub) {
    for (const std::string& assignment : stub.ClientEnvironment()) {
        const std::size_t equals = assignment.find('=');
        if (equals == std::string::npos)
            unsetenv(assignment.c_str());
        else
            setenv(assignment.substr(0, equals).c_str(), assignment.substr(equals + 1).c_str(), 1);
    }
}

void OpenGraph() {
    std::int16_t driver = Detect;
    std::int16_t mode = 1;
    InitGraph(driver, mode, "");
    ASSERT_EQ(GraphResult(), grOk);
}

// Every palette colour in bands, each band crossed by the next.
void DrawBands() {
    for (std::int16_t y = 0; y < 480; ++y)
        for (std::int16_t x = 0; x < 640; ++x)
            PutPixel(x, y, static_cast<std::uint16_t>((x / 40 + 3 * (y / 60)) % graph::kPaletteSize));
}

::testing::AssertionResult OutputShowsSurface(const Weston& weston) {
    return test_support::OutputShows(weston.TakeScreenshot(), weston.scale(),
                                     [](int x, int y) { return int{GetPixel(static_cast<std::int16_t>(x),
                                                                             static_cast<std::int16_t>(y))}; });
}

// Repainting is asynchronous: waits (a guard, not a measurement) until the
// output shows the surface, pixel for pixel.
::testing::AssertionResult OutputShowsSurfaceSoon(const Weston& weston) {
    if (test_support::WaitUntil([&] { return bool(OutputShowsSurface(weston)); }, 30s))
        return ::testing::AssertionSuccess();
    return OutputShowsSurface(weston);
}

class WaylandWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        UseCompositor(weston_);
        OpenGraph();
    }
    void TearDown() override { graph::StopGraph(); }

    Weston weston_;
};

TEST_F(WaylandWindowTest, ShowsEveryPaletteColourExactly) {
    DrawBands();
    EXPECT_TRUE(OutputShowsSurfaceSoon(weston_));
}

// Frames alternate between two buffers, and each sends only what changed:
// a buffer that missed a change made while the other was on screen shows
// it as a stale patch.
TEST_F(WaylandWindowTest, FollowsEveryChangeAfterTheFirstFrame) {
    DrawBands();
    ASSERT_TRUE(OutputShowsSurfaceSoon(weston_));
    for (std::int16_t round = 0; round < 4; ++round) {
        SetColor(static_cast<std::uint16_t>(15 - round));
        Rectangle(static_cast<std::int16_t>(30 + 150 * round), 20, static_cast<std::int16_t>(130 + 150 * round), 300);
        PutPixel(static_cast<std::int16_t>(639 - round), 479, static_cast<std::uint16_t>(round + 1));
        EXPECT_TRUE(OutputShowsSurfaceSoon(weston_)) << "after change " << round;
    }
}

TEST_F(WaylandWindowTest, TheCompositorKilledLeavesDrawingWorking) {
    DrawBands();
    ASSERT_TRUE(OutputShowsSurfaceSoon(weston_));
    weston_.Kill();
    SetColor(14);
    Rectangle(10, 10, 20, 20);
    DrawBands();
    PutPixel(30, 30, 9);
    EXPECT_EQ(GetPixel(30, 30), 9);
    EXPECT_EQ(GraphResult(), grOk);
}

TEST(WaylandWindowHiDpiTest, ShowsEachPixelAsABlockOfItsColour) {
    test_support::WestonOptions scaled;
    scaled.scale = 2;
    Weston weston(scaled);
    UseCompositor(weston);
    OpenGraph();
    DrawBands();
    EXPECT_TRUE(OutputShowsSurfaceSoon(weston));
    graph::StopGraph();
}

// The stub compositor holds each buffer until the next one replaces it and
// answers a frame callback 16 ms after the commit. A change made as soon
// as a frame is in must wait for that answer, go into the other buffer,
// and damage only itself; the stub reports any frame that does otherwise.
TEST(WaylandWindowFramesTest, EachFrameWaitsItsTurnGoesToAFreeBufferAndDamagesOnlyWhatChanged) {
    test_support::StubCompositor stub(STUB_COMPOSITOR, "");
    UseCompositor(stub);
    OpenGraph();
    ASSERT_TRUE(test_support::WaitUntil([&] { return stub.Frames().size() == 1; }));
    for (std::size_t round = 0; round < 4; ++round) {
        const auto x = static_cast<std::int16_t>(100 + 10 * round);
        const auto y = static_cast<std::int16_t>(50 + round);
        PutPixel(x, y, 4);
        ASSERT_TRUE(test_support::WaitUntil([&] { return stub.Frames().size() == round + 2; }));
        EXPECT_EQ(stub.Frames().back(), "frame 640x480 scale 1 damage " + std::to_string(x) + "," +
                                            std::to_string(y) + ",1,1");
    }
    EXPECT_EQ(stub.Violations(), "");
    graph::StopGraph();
}

}  // namespace
