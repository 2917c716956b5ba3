// The Linux virtual terminal on standard input: whether there is one, and
// its states that showing a picture changes (its VT mode, its KD mode),
// entered and left in one pair of functions.
//
// While the picture is shown the terminal's switching is the program's
// (VT_PROCESS): the kernel asks before switching away (the release
// signal) and says when the terminal is shown again (the acquire signal).
// The handlers only record the request and wake the window thread, which
// gives the display up or takes it back.
#pragma once

namespace graph {

// True when standard input is a virtual terminal (tty1..tty63, not a
// pseudo-terminal, not a serial line) that answers the VT ioctls. Saves
// its VT and KD modes as found.
bool OnVirtualTerminal();

// Our terminal is the one on the screen.
bool VirtualTerminalShown();

// Takes the terminal's switching over, and puts it in graphics mode when
// `graphics` (fbcon then draws nothing on it). False when the kernel
// refuses. On the window thread, with the screen held (tty::HoldScreen).
bool EnterVirtualTerminal(bool graphics);

// What the kernel asked for since last looked at, on the window thread.
bool ReleaseRequested();
bool AcquireRequested();

// On the window thread: lets a switch away go on, once the display has
// been given up; acknowledges coming back.
void AllowRelease();
void AcknowledgeAcquire();

// Async-signal-safe: puts the KD mode back as found, lets a switch asked
// for meanwhile go on, and gives the switching back as found. Nothing
// when not entered.
void LeaveVirtualTerminal();

}  // namespace graph
