// Holding the terminal's screen with a leaving action (as the console
// holds its display): the action runs once for each leaving of a held
// screen, never while a piece of the picture is being shown, and no piece
// is shown once the screen is left. The screen's state is the process's:
// the whole life of a holder is one test.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "tty.h"

namespace {

std::vector<tty::Leave> leavings;
std::atomic<bool> piece_in_flight{false};
std::atomic<bool> left_during_piece{false};

void RecordLeaving(tty::Leave how) {
    if (piece_in_flight) left_during_piece = true;
    leavings.push_back(how);
}

TEST(ScreenLeaving, TheActionRunsOnceForEachLeavingOfAHeldScreenAfterThePieceInFlight) {
    ASSERT_TRUE(tty::HoldScreen("", "", RecordLeaving));
    EXPECT_FALSE(tty::HoldScreen("", "", RecordLeaving)) << "held twice";
    EXPECT_TRUE(tty::ScreenPiece().held());

    // A piece in flight on another thread: the leaving waits for its end.
    std::atomic<bool> piece_started{false};
    std::thread shower([&] {
        const tty::ScreenPiece piece;
        piece_in_flight = true;
        piece_started = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        piece_in_flight = false;
    });
    while (!piece_started) std::this_thread::yield();
    tty::LeaveScreen(tty::Leave::suspended);
    shower.join();
    EXPECT_FALSE(left_during_piece);
    EXPECT_FALSE(tty::ScreenPiece().held());

    // Left already: neither another stop nor closing runs it again.
    tty::LeaveScreen(tty::Leave::suspended);
    tty::LeaveScreen(tty::Leave::closed);
    EXPECT_EQ(leavings, std::vector<tty::Leave>{tty::Leave::suspended});

    // Closed, the screen may be held again, and left for good.
    ASSERT_TRUE(tty::HoldScreen("", "", RecordLeaving));
    EXPECT_TRUE(tty::ScreenPiece().held());
    tty::LeaveScreen(tty::Leave::released);
    tty::LeaveScreen(tty::Leave::released);
    EXPECT_EQ(leavings, (std::vector<tty::Leave>{tty::Leave::suspended, tty::Leave::released}));
    EXPECT_FALSE(tty::ScreenPiece().held());
    EXPECT_FALSE(tty::HoldScreen("", "", RecordLeaving)) << "held after the release";
}

}  // namespace
