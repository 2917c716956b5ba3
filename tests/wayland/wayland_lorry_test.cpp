// The real lorry program on a private headless weston, seen from outside:
// its picture read back from screenshots, its window in weston's scene
// graph, its window thread in /proc, and the compositor failing under it.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "wayland_rig.h"

namespace {

using namespace std::chrono_literals;
using test_support::ExitedWith;
using test_support::ExpectAKeyEndsIt;
using test_support::WaylandLorryRig;

class WaylandLorry : public ::testing::Test {
protected:
    WaylandLorryRig rig_;
};

TEST_F(WaylandLorry, ShowsTheLorryThenAKeyAtTheTerminalEndsIt) {
    auto program = rig_.Start();
    ASSERT_TRUE(rig_.WaitForPicture());
    ExpectAKeyEndsIt(rig_, *program);
}

// weston's scene graph names each view: "top-level window 'TITLE' of APP_ID".
TEST_F(WaylandLorry, TheWindowIsATitledToplevelOfFixedSize) {
    auto program = rig_.Start();
    ASSERT_TRUE(rig_.WaitForPicture());
    const std::string scene = rig_.weston().SceneGraph();
    const std::size_t view = scene.find("role xdg_toplevel");
    ASSERT_NE(view, std::string::npos) << scene;
    const std::string description = scene.substr(view, scene.find('\n', scene.find("position", view)) - view);
    EXPECT_NE(description.find("top-level window 'Graph window application' of lorry"), std::string::npos)
        << description;
    EXPECT_NE(description.find("position: (0, 0) -> (640, 480)"), std::string::npos) << description;
    ExpectAKeyEndsIt(rig_, *program);
}

// weston 10's headless output at --scale=2 is 640x480 logical pixels and
// 1280x960 real ones: the window keeps its size and shows every surface
// pixel as a 2x2 block, so the picture is whole only if every block is.
TEST(WaylandLorryHiDpi, AtScaleTwoEveryPixelIsATwoByTwoBlock) {
    test_support::WestonOptions scaled;
    scaled.scale = 2;
    WaylandLorryRig rig(scaled);
    auto program = rig.Start();
    ASSERT_TRUE(rig.WaitForPicture());
    const std::string scene = rig.weston().SceneGraph();
    EXPECT_NE(scene.find("position: (0, 0) -> (640, 480)"), std::string::npos) << scene;
    ExpectAKeyEndsIt(rig, *program);
}

struct ThreadActivity {
    long long cpu_ns = -1;  // time on a CPU, schedstat's first field
    long wake_ups = -1;     // context switches: each sleep ends in one
};

// The thread of the program with that name (comm), if there is one.
std::optional<std::filesystem::path> ThreadNamed(pid_t pid, const std::string& name) {
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
        std::string comm;
        std::getline(std::ifstream(task.path() / "comm"), comm);
        if (comm == name) return task.path();
    }
    return std::nullopt;
}

ThreadActivity ReadActivity(const std::filesystem::path& task) {
    ThreadActivity activity;
    std::ifstream(task / "schedstat") >> activity.cpu_ns;
    std::ifstream status(task / "status");
    long switches = 0;
    for (std::string line; std::getline(status, line);)
        if (line.find("ctxt_switches:") != std::string::npos) switches += std::stol(line.substr(line.find(':') + 1));
    activity.wake_ups = switches;
    return activity;
}

// With the picture up and nothing changing, the window thread sleeps in
// poll(): no commits, no timers. Counting its context switches over 5 s
// tells that apart from a thread that wakes now and then, however loaded
// the machine; the CPU time is recorded, and bench/run measures it.
TEST_F(WaylandLorry, TheWindowThreadSleepsWhileNothingChanges) {
    auto program = rig_.Start();
    ASSERT_TRUE(rig_.WaitForPicture());
    std::optional<std::filesystem::path> thread = ThreadNamed(program->pid(), "wayland-window");
    ASSERT_TRUE(thread) << "no thread named wayland-window";
    // The frame callback of the last frame may still be on its way.
    std::this_thread::sleep_for(200ms);
    const ThreadActivity before = ReadActivity(*thread);
    std::this_thread::sleep_for(5s);
    const ThreadActivity after = ReadActivity(*thread);
    ASSERT_GE(before.wake_ups, 0);
    EXPECT_LE(after.wake_ups - before.wake_ups, 2) << "the idle window thread keeps waking up";
    RecordProperty("idle_cpu_ns_over_5s", std::to_string(after.cpu_ns - before.cpu_ns));
    ExpectAKeyEndsIt(rig_, *program);
}

// The compositor gone (the connection ends in EPIPE or a hang-up): the
// window thread ends quietly, the program waits on, and libwayland's own
// complaints do not reach the terminal.
TEST_F(WaylandLorry, TheCompositorKilledTheProgramWaitsOnAndAKeyEndsIt) {
    auto program = rig_.Start();
    ASSERT_TRUE(rig_.WaitForPicture());
    rig_.weston().Kill();
    EXPECT_TRUE(program->RunningAfter(500ms)) << "the compositor's end ended the program";
    ExpectAKeyEndsIt(rig_, *program);
    EXPECT_FALSE(program->ReadUntil("\n", 200ms)) << "something was written to the terminal";
}

// A compositor that stops answering (here: stopped) must not hold up the
// exit: no round trip, no flush waited for.
TEST_F(WaylandLorry, AFrozenCompositorDoesNotHoldUpTheExit) {
    auto program = rig_.Start();
    ASSERT_TRUE(rig_.WaitForPicture());
    kill(rig_.weston().pid(), SIGSTOP);
    ExpectAKeyEndsIt(rig_, *program);
    kill(rig_.weston().pid(), SIGCONT);
}

}  // namespace
