// The failure paths and process exit, seen from outside: graph_child runs
// as a separate process with the runtime's start-up and exit handling.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "child_process.h"
#include "x11_probe.h"
#include "xvfb.h"

namespace {

using test_support::ChildProcess;
using test_support::ChildResult;
using test_support::X11Probe;
using test_support::Xvfb;

const std::string kNotInGraphics =
    "Error: Not in graphics mode (use InitGraph and test GraphResult afterwards)\n";

ChildResult RunChild(const test_support::EnvironmentChanges& changes, const std::string& argument = "") {
    std::vector<std::string> argv = {GRAPH_CHILD};
    if (!argument.empty()) argv.push_back(argument);
    return ChildProcess(argv, changes).Wait();
}

TEST(GraphFailureTest, WithoutDisplayRegistrationFailsOnStandardError) {
    ChildResult result = RunChild({{"DISPLAY", std::nullopt}});
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.error_output, "Window registration failed\n" + kNotInGraphics);
}

TEST(GraphFailureTest, PaintingWithoutInitGraphExitsWithStatusOne) {
    ChildResult result = RunChild({{"DISPLAY", std::nullopt}}, "draw-without-init");
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.error_output, kNotInGraphics);
}

TEST(GraphExitTest, ExitWhilePaintingIsClean) {
    Xvfb server;
    ChildResult result = RunChild({{"DISPLAY", server.display()}});
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.error_output, "");
}

// The library's exit handler wakes the window thread for the end of the
// process. An exit handler of the program's own that takes its time must
// find the thread asleep again, not burning a core.
TEST(GraphExitTest, TheWindowThreadSleepsThroughALongExitHandler) {
    Xvfb server;
    ChildResult result = RunChild({{"DISPLAY", server.display()}}, "slow-exit");
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.error_output, "");
    ASSERT_FALSE(result.output.empty());
    EXPECT_LT(std::stod(result.output), 100.0) << "ms of CPU the other threads took during a 300 ms handler";
}

// An 8-bit PseudoColor server whose default colormap another client has
// filled, all but a few cells, before the program starts: the palette's
// sixteen colours cannot be had, so the window cannot be set up, and the
// message box appears on that display.
class MessageBoxTest : public ::testing::TestWithParam<std::string> {
protected:
    static constexpr int kCellsLeftFree = 5;

    static void SetUpTestSuite() {
        server_ = new Xvfb({"-screen", "0", "640x480x8"});
        greedy_client_ = new X11Probe(server_->display());
        cells_taken_ = greedy_client_->FillDefaultColormap();
        greedy_client_->ReleaseCells(kCellsLeftFree);
    }
    static void TearDownTestSuite() {
        delete greedy_client_;
        greedy_client_ = nullptr;
        delete server_;
        server_ = nullptr;
    }

    static Xvfb* server_;
    static X11Probe* greedy_client_;
    static int cells_taken_;
};

Xvfb* MessageBoxTest::server_ = nullptr;
X11Probe* MessageBoxTest::greedy_client_ = nullptr;
int MessageBoxTest::cells_taken_ = 0;

// Dismisses the box the way the parameter names.
void Dismiss(X11Probe& probe, xcb_window_t box, const std::string& how) {
    if (how == "close") probe.SendDeleteWindow(box);
    if (how == "enter") probe.SendKeyPress(box, 0xff0d);
    if (how == "escape") probe.SendKeyPress(box, 0xff1b);
    if (how == "click") {
        // The OK button is centred, its bottom edge 16 pixels above the box's.
        X11Probe::Geometry geometry = probe.GetGeometry(box);
        probe.SendClick(box, geometry.width / 2, geometry.height - 16 - 12);
    }
}

TEST_P(MessageBoxTest, CreationFailureWaitsForTheBoxThenStopsAtFirstDrawing) {
    ASSERT_GT(cells_taken_, kCellsLeftFree);
    X11Probe probe(server_->display());
    ChildProcess child({GRAPH_CHILD}, {{"DISPLAY", server_->display()}});
    xcb_window_t box = probe.WaitForWindow("Error");
    ASSERT_NE(box, 0u);
    EXPECT_TRUE(child.Running()) << "InitGraph returns only once the box is dismissed";
    EXPECT_EQ(probe.FindWindow("Graph window application"), 0u);
    EXPECT_EQ(probe.CountFreeCells(), kCellsLeftFree) << "the colours it could get are given back";
    Dismiss(probe, box, GetParam());
    ChildResult result = child.Wait();
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.error_output, kNotInGraphics) << "the message went to the box only";
}

INSTANTIATE_TEST_SUITE_P(Dismissals, MessageBoxTest, ::testing::Values("close", "enter", "escape", "click"));

}  // namespace
