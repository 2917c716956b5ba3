// Holding the terminal's screen. The window thread shows the picture
// (writes it, or puts it on a virtual terminal's display); a signal handler
// on another thread may leave the screen at any moment. The two meet only
// through atomics: the window thread marks each piece of its work, the
// leaver marks the screen left and then lets a piece in flight finish, so
// that the leaving bytes never land inside a picture and the leaving action
// undoes everything the window thread did.
#include <errno.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>

#include "tty.h"

namespace tty {
namespace {

enum class Screen { free, held, suspended, closing, released };

std::atomic<Screen> screen{Screen::free};
std::atomic<bool> writing{false};
// Bytes went out since the screen was held: a sequence may be cut short.
std::atomic<bool> wrote{false};
std::atomic<int> wake_fd{-1};
static_assert(std::atomic<Screen>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

// Written only while the screen is free, read while it is held or left.
char enter_bytes[256];
std::size_t enter_length = 0;
char leave_bytes[256];
std::size_t leave_length = 0;
LeaveAction leave_action = nullptr;

// A piece of the picture is this long at most, so that a signal handler
// waits for little; a terminal reads it in one go.
constexpr std::size_t kPiece = 4096;

// Async-signal-safe.
void WriteAllSafely(const char* bytes, std::size_t length) {
    while (length > 0) {
        ssize_t written = write(STDIN_FILENO, bytes, length);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        bytes += written;
        length -= static_cast<std::size_t>(written);
    }
}

// Lets a piece being written finish. Bounded: a terminal stopped by
// Ctrl+S would never take it, and the leaving bytes must go out anyway.
void AwaitPieceWritten() {
    const timespec pause{0, 5'000'000};
    for (int i = 0; i < 200 && writing.load(); ++i) nanosleep(&pause, nullptr);
}

bool ForegroundOfTerminal() { return tcgetpgrp(STDIN_FILENO) == getpgrp(); }

// The state the screen goes to from `from`, or `from` itself when leaving
// that way does not apply to it.
Screen NextScreen(Screen from, Leave how) {
    if (from == Screen::released) return from;
    switch (how) {
        case Leave::suspended:
            return from == Screen::held ? Screen::suspended : from;
        case Leave::closed:
            return from == Screen::held || from == Screen::suspended ? Screen::closing : from;
        case Leave::released:
            return Screen::released;
    }
    return from;
}

}  // namespace

bool HoldScreen(std::string_view enter, std::string_view leave, LeaveAction action) {
    if (enter.size() >= sizeof enter_bytes || leave.size() >= sizeof leave_bytes) return false;
    Screen expected = screen.load();
    if (expected != Screen::free && expected != Screen::closing) return false;
    std::memcpy(enter_bytes, enter.data(), enter.size());
    enter_length = enter.size();
    std::memcpy(leave_bytes, leave.data(), leave.size());
    leave_length = leave.size();
    leave_action = action;
    wrote = false;
    if (!screen.compare_exchange_strong(expected, Screen::held)) return false;
    WriteAllSafely(enter_bytes, enter_length);
    return true;
}

// Marked before the screen's state is read, so that a leaver that saw the
// screen held and then no piece in flight knows none can start.
ScreenPiece::ScreenPiece() {
    writing = true;
    held_ = screen.load() == Screen::held;
}

ScreenPiece::~ScreenPiece() { writing = false; }

bool WriteToScreen(std::string_view bytes) {
    while (!bytes.empty()) {
        const ScreenPiece piece;
        if (!piece.held()) return false;
        const std::size_t length = std::min(bytes.size(), kPiece);
        wrote = true;
        WriteAllSafely(bytes.data(), length);
        bytes.remove_prefix(length);
    }
    return true;
}

void LeaveScreen(Leave how) {
    const int saved_errno = errno;
    Screen previous = screen.load();
    while (!screen.compare_exchange_weak(previous, NextScreen(previous, how))) {
    }
    if (previous == Screen::held) {
        AwaitPieceWritten();
        // ST first: a picture cut short would swallow what follows. A
        // terminal outside any sequence ignores it.
        if (wrote) WriteAllSafely("\033\\", 2);
        WriteAllSafely(leave_bytes, leave_length);
        if (leave_action) leave_action(how);
    }
    errno = saved_errno;
}

bool ResumeScreen() {
    Screen expected = Screen::suspended;
    if (screen.load() == Screen::held) return true;
    if (!ForegroundOfTerminal() || !screen.compare_exchange_strong(expected, Screen::held)) return false;
    WriteAllSafely(enter_bytes, enter_length);
    return true;
}

void SetScreenWake(int fd) { wake_fd = fd; }

void ScreenChanged() {
    const int saved_errno = errno;
    int fd = wake_fd.load();
    if (fd >= 0) {
        std::uint64_t one = 1;
        [[maybe_unused]] ssize_t written = write(fd, &one, sizeof one);
    }
    errno = saved_errno;
}

}  // namespace tty
