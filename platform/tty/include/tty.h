// The terminal on standard input, shared by the console library (its keys)
// and the graphics library (a picture on its screen). Neither includes the
// other; both come here.
//
// Input: once a question has been asked, every byte the terminal sends is
// read through one parser (answer_parser.h). Answers are kept for the asker,
// everything else waits as a key for KeyWaiting(), byte for byte.
//
// Screen: whoever shows something on the terminal's screen holds it, giving
// the bytes that enter and leave that state, or, for a picture shown by other
// means than bytes (a virtual terminal's display), an action that leaves it.
// Leaving is one function, safe in a signal handler, which the console
// library's handlers and exit call, so that every way out gives the screen
// back.
#pragma once

#include <chrono>
#include <string_view>

#include "answer_parser.h"

namespace tty {

// Writes the questions to the terminal on standard input in one write and
// reads its input until the primary device attributes answer (ask for them
// last) or until `limit` passes. Writes nothing and returns false unless
// standard input is a terminal whose foreground we are, in non-canonical
// mode. From then on the terminal's input is read through the parser.
bool Ask(std::string_view questions, std::chrono::milliseconds limit, Answers& answers);

// True once Ask() has taken over the terminal's input.
bool InputParsed();

// For the console library, once InputParsed(): true when a key waits (or
// the terminal has gone). Reads what the terminal has sent, without waiting.
bool KeyWaiting();

// How the screen is left.
enum class Leave {
    suspended,  // Ctrl+Z: ResumeScreen() takes it again after fg
    closed,     // the picture was taken down; HoldScreen() may hold it again
    released,   // the process is ending: never held again
};

// What leaving does besides writing the leaving bytes. Runs inside
// LeaveScreen, so it must be async-signal-safe; it runs once a piece of the
// picture in flight has finished (ScreenPiece), and no piece starts after.
using LeaveAction = void (*)(Leave how);

// Holds the screen: writes `enter` to the terminal, and keeps `leave` (at
// most 255 bytes) and `action` for LeaveScreen. False when the screen is
// held already or the process is on its way out.
bool HoldScreen(std::string_view enter, std::string_view leave, LeaveAction action = nullptr);

// On the thread that shows the picture, around one short step of showing
// it (a write to the terminal, a buffer put on a display): a signal
// handler's LeaveScreen lets the step finish before it leaves. Do the step
// only if held(): false once the screen is left.
class ScreenPiece {
public:
    ScreenPiece();
    ~ScreenPiece();
    ScreenPiece(const ScreenPiece&) = delete;
    ScreenPiece& operator=(const ScreenPiece&) = delete;

    bool held() const { return held_; }

private:
    bool held_;
};

// From the thread that shows the picture: writes while the screen is held,
// in pieces. False once the screen is not held.
bool WriteToScreen(std::string_view bytes);

// Async-signal-safe. If the screen is held: ends a sequence cut short,
// writes the leaving bytes, and marks it left as `how` says.
void LeaveScreen(Leave how);

// After a suspension, on the window thread: holds the screen again (writes
// the entering bytes) if we are the terminal's foreground. True when held.
bool ResumeScreen();

// The descriptor ScreenChanged() writes a wake-up to (an eventfd), or -1.
void SetScreenWake(int fd);
// Async-signal-safe: the terminal was resized or continued; the holder of
// the screen should show its picture again.
void ScreenChanged();

}  // namespace tty
