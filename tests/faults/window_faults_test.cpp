// Faults of the window system while the program shows its picture: whatever
// happens to the server or the window, the program keeps waiting for its
// key, and then ends normally with the terminal given back.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "expose_flood.h"
#include "lorry_rig.h"

namespace faults {

using test_support::ExpectAKeyEndsIt;
using namespace std::chrono_literals;
using test_support::LorryRig;

namespace {

using test_support::X11Probe;

struct Area {
    int x, y, width, height;
};

enum class Moment {
    starting,    // the window has just appeared, InitGraph may not have returned
    drawn,       // the picture is complete and the program waits for its key
    drawing,     // the window is set up and shows the first shape; a fault
                 // before that makes InitGraph fail, as it should
    repainting,  // drawn, and another client floods the window with Exposes
};

// When, and how, the window is taken away.
struct WindowFault {
    const char* name;
    Moment moment;
    void (*inject)(LorryRig& rig, xcb_window_t window);
};

void PrintTo(const WindowFault& fault, std::ostream* out) { *out << fault.name; }

void KillServer(LorryRig& rig, xcb_window_t) { rig.server().Kill(); }

// What `xdotool windowkill` does: the server closes the owner's connection.
void KillClient(LorryRig& rig, xcb_window_t window) {
    rig.probe().KillClient(window);
    EXPECT_TRUE(rig.probe().WaitUntilGone(test_support::kLorryTitle));
}

void DestroyWindow(LorryRig& rig, xcb_window_t window) {
    rig.probe().DestroyWindow(window);
    EXPECT_TRUE(rig.probe().WaitUntilGone(test_support::kLorryTitle));
}

constexpr WindowFault kWindowFaults[] = {
    {"ServerKilled", Moment::drawn, KillServer},
    {"ServerKilledWhileDrawing", Moment::drawing, KillServer},
    {"ServerKilledWhileRepainting", Moment::repainting, KillServer},
    {"ClientKilled", Moment::drawn, KillClient},
    {"ClientKilledWhileDrawing", Moment::drawing, KillClient},
    {"ClientKilledWhileRepainting", Moment::repainting, KillClient},
    {"WindowDestroyed", Moment::drawn, DestroyWindow},
    {"WindowDestroyedWhileDrawing", Moment::drawing, DestroyWindow},
    {"WindowDestroyedWhileRepainting", Moment::repainting, DestroyWindow},
};

class WindowFaults : public ::testing::TestWithParam<WindowFault> {
protected:
    void Inject(const WindowFault& fault, xcb_window_t window) {
        if (fault.moment != Moment::repainting) return fault.inject(rig_, window);
        ExposeFlood flood(rig_.server().display(), window);
        ASSERT_TRUE(flood.AwaitDelivered(32));
        fault.inject(rig_, window);
    }

    LorryRig rig_;
};

TEST_P(WindowFaults, TheProgramWaitsOnAndAKeyEndsIt) {
    const WindowFault& fault = GetParam();
    auto program = rig_.Start();
    xcb_window_t window = fault.moment == Moment::drawing
                              ? test_support::WaitForLorryDrawing(rig_.probe())
                              : rig_.WaitForPicture();
    ASSERT_NE(window, 0u);
    Inject(fault, window);
    EXPECT_TRUE(program->RunningAfter(300ms)) << "the fault ended the program";
    ExpectAKeyEndsIt(rig_, *program);
}

INSTANTIATE_TEST_SUITE_P(Faults, WindowFaults, ::testing::ValuesIn(kWindowFaults),
                         [](const auto& test) { return std::string(test.param.name); });

// Exit does not wait for the window thread: a key while it is busy
// repainting (another client floods the window with whole-window Exposes)
// ends the program at once, with status 0 and the terminal as found. A
// few rounds, so that the key meets the thread at different moments.
TEST(ExitWhileRepainting, AKeyEndsItCleanlyWhileTheWindowThreadIsBusy) {
    constexpr int kRounds = 5;
    for (int round = 0; round < kRounds; ++round) {
        LorryRig rig;
        auto program = rig.Start();
        xcb_window_t window = rig.WaitForPicture();
        ASSERT_NE(window, 0u);
        ExposeFlood flood(rig.server().display(), window);
        ASSERT_TRUE(flood.AwaitDelivered(16 * (round + 1)));
        ExpectAKeyEndsIt(rig, *program);
    }
}

// Struck while the window is still being set up, InitGraph may fail: the
// program then reports it and exits with status 1, as without a server at
// all. (A window destroyed then would bring up the failure's message box.)
constexpr WindowFault kStartUpFaults[] = {
    {"ServerKilled", Moment::starting, KillServer},
    {"ClientKilled", Moment::starting, KillClient},
};

using StartUpFaults = WindowFaults;

TEST_P(StartUpFaults, TheProgramFailsCleanlyOrWaitsOn) {
    auto program = rig_.Start();
    xcb_window_t window = rig_.probe().WaitForWindow(test_support::kLorryTitle);
    ASSERT_NE(window, 0u);
    GetParam().inject(rig_, window);
    if (program->RunningAfter(300ms)) return ExpectAKeyEndsIt(rig_, *program);
    EXPECT_TRUE(program->ReadUntil("Not in graphics mode", 10s));
    EXPECT_TRUE(test_support::ExitedWith(program->WaitForExit(10s), 1));
    EXPECT_TRUE(rig_.TerminalAsFound(*program));
}

INSTANTIATE_TEST_SUITE_P(Faults, StartUpFaults, ::testing::ValuesIn(kStartUpFaults),
                         [](const auto& test) { return std::string(test.param.name); });

// Expose areas of every kind the window thread must clip to its surface:
// inside, across the edges, empty, and as far out as the protocol reaches.
constexpr Area kExposeAreas[] = {
    {0, 0, 640, 480},   {100, 150, 64, 48},  {600, 440, 200, 200},         {639, 479, 1, 1},
    {0, 0, 0, 0},       {320, 240, 0, 100},  {65535, 65535, 65535, 65535}, {0, 0, 65535, 65535},
    {640, 0, 10, 480},  {0, 480, 640, 10},
};

// Areas covered then uncovered by another client's window: all of the
// program's window, parts of it, across its edges and beyond it.
constexpr Area kCoverings[] = {
    {0, 0, 640, 480},  {150, 199, 71, 167}, {-50, -50, 100, 100}, {600, 400, 100, 100},
    {170, 380, 160, 60}, {0, 300, 1024, 20}, {700, 500, 50, 50},  {300, 0, 1, 480},
};

class ExposeFaults : public ::testing::Test {
protected:
    // Covers the whole window and uncovers it, then waits for the picture
    // to be whole again: the server's own Expose comes after every event
    // sent before it, so the program has taken all of those by then.
    ::testing::AssertionResult RepaintedAfterUncovering(xcb_window_t window) {
        Cover({0, 0, 640, 480});
        return PictureWholeSoon(window);
    }

    // Another client's window over the area, gone again at once.
    void Cover(const Area& area) {
        X11Probe& probe = rig_.probe();
        probe.DestroyWindow(probe.MapCoveringWindow(area.x, area.y, area.width, area.height));
    }

    // Repainting is asynchronous: waits for the picture to be whole.
    ::testing::AssertionResult PictureWholeSoon(xcb_window_t window) {
        X11Probe& probe = rig_.probe();
        if (test_support::WaitUntil([&] { return bool(test_support::LorryPictureOnScreen(probe, window)); }))
            return ::testing::AssertionSuccess();
        return test_support::LorryPictureOnScreen(probe, window);
    }

    void SendExposeStorm(xcb_window_t window, int count) {
        for (int sent = 0; sent < count; ++sent) {
            const Area& area = kExposeAreas[sent % std::size(kExposeAreas)];
            rig_.probe().SendExpose(window, area.x, area.y, area.width, area.height);
        }
        rig_.probe().Sync();
    }

    LorryRig rig_;
};

// Memory is compared with a generous margin: a queue or buffer that grows
// with the number of events would need megabytes for this storm, while the
// allocator's own slack (sanitizer quarantines included) stays well below.
TEST_F(ExposeFaults, AStormOfExposesNeitherGrowsMemoryNorSpoilsThePicture) {
    constexpr int kStorm = 10000;
    constexpr long kMarginKb = 8 * 1024;
    auto program = rig_.Start();
    xcb_window_t window = rig_.WaitForPicture();
    ASSERT_NE(window, 0u);
    SendExposeStorm(window, 500);  // settles the allocator's first growth
    ASSERT_TRUE(RepaintedAfterUncovering(window));
    test_support::MemoryUse before = test_support::ReadMemoryUse(program->pid());

    SendExposeStorm(window, kStorm);
    EXPECT_TRUE(RepaintedAfterUncovering(window));
    test_support::MemoryUse after = test_support::ReadMemoryUse(program->pid());
    std::printf("expose storm of %d: VmRSS %ld -> %ld kB, VmHWM %ld -> %ld kB\n", kStorm,
                before.resident_kb, after.resident_kb, before.peak_resident_kb, after.peak_resident_kb);
    ASSERT_GT(before.resident_kb, 0);
    EXPECT_LT(after.resident_kb, before.resident_kb + kMarginKb);
    EXPECT_LT(after.peak_resident_kb, before.peak_resident_kb + kMarginKb);
    ExpectAKeyEndsIt(rig_, *program);
}

TEST_F(ExposeFaults, CoveringAndUncoveringOverAndOverLeavesThePictureWhole) {
    constexpr int kRounds = 100;
    auto program = rig_.Start();
    xcb_window_t window = rig_.WaitForPicture();
    ASSERT_NE(window, 0u);
    for (int round = 0; round < kRounds; ++round) Cover(kCoverings[round % std::size(kCoverings)]);
    EXPECT_TRUE(PictureWholeSoon(window));
    ExpectAKeyEndsIt(rig_, *program);
}

}  // namespace
}  // namespace faults
