// The console library: KeyPressed over the terminal on standard input.
//
// While the program runs in the terminal's foreground, the terminal is in
// "keyboard mode": non-canonical, no echo, signal keys kept. Then a key is
// readable as soon as it is typed, and KeyPressed is one zero-timeout poll().
// Every way out gives the terminal back exactly as it was found: the exit
// handler for a normal exit, signal handlers for the fatal signals and for
// Ctrl+Z, which takes the keyboard mode again on SIGCONT. A picture the
// graphics library shows on the terminal's screen is left first (tty.h).
// Once a question was asked of the terminal, its answers come in with the
// keys, and keys are read through the shared parser instead of polled.
//
// All state the handlers touch is a lock-free atomic or is written only
// while those signals are blocked, and the handlers call only
// async-signal-safe functions.
#include "crt.h"

#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "crt_lifecycle.h"
#include "tty.h"

namespace crt {
namespace {

enum class Mode {
    not_terminal,  // a pipe or a file: any event on it is a key
    closed,        // no standard input at all
    waiting,       // a terminal we do not hold: background, stopped, or not yet
    keyboard,      // a terminal in keyboard mode, to be given back
    released,      // exit handling has run; never take the terminal again
};

std::atomic<Mode> mode{Mode::not_terminal};
static_assert(std::atomic<Mode>::is_always_lock_free);

// Both written only while the signals below are blocked on the main thread,
// or inside their handlers, which block one another.
termios found_settings;
termios keyboard_settings;

constexpr int kFatalSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGABRT};

// The signals whose handlers read or change the state above, plus SIGTTOU,
// which tcsetattr() raises from a background process.
sigset_t GuardedSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int fatal : kFatalSignals) sigaddset(&set, fatal);
    sigaddset(&set, SIGTSTP);
    sigaddset(&set, SIGCONT);
    sigaddset(&set, SIGTTOU);
    return set;
}

// Blocks the guarded signals on this thread for its lifetime.
class SignalGuard {
public:
    SignalGuard() {
        sigset_t guarded = GuardedSignals();
        sigprocmask(SIG_BLOCK, &guarded, &previous_);
    }
    ~SignalGuard() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
    SignalGuard(const SignalGuard&) = delete;
    SignalGuard& operator=(const SignalGuard&) = delete;

private:
    sigset_t previous_;
};

// Handlers must leave errno as they found it for the code they interrupt.
class ErrnoKeeper {
public:
    ErrnoKeeper() : saved_(errno) {}
    ~ErrnoKeeper() { errno = saved_; }
    ErrnoKeeper(const ErrnoKeeper&) = delete;
    ErrnoKeeper& operator=(const ErrnoKeeper&) = delete;

private:
    int saved_;
};

// True when our process group owns the terminal's keyboard. A terminal that
// is not our controlling terminal (ENOTTY) has no job control to respect.
bool Foreground() {
    pid_t owner = tcgetpgrp(STDIN_FILENO);
    return owner == -1 ? errno == ENOTTY : owner == getpgrp();
}

termios KeyboardSettings(const termios& found) {
    termios keyboard = found;
    keyboard.c_lflag &= ~tcflag_t{ICANON | ECHO};
    // One byte makes poll() report input; with a larger VMIN it waits for more.
    keyboard.c_cc[VMIN] = 1;
    keyboard.c_cc[VTIME] = 0;
    return keyboard;
}

// Puts the terminal in keyboard mode if we are in the foreground, saving
// what we found. Call with the guarded signals blocked: with SIGTTOU blocked
// a process that lost the foreground just after the check is not stopped
// (the kernel lets the call through then; only SIGSTOP opens that window).
// TCSANOW, so keys typed during start-up stay readable.
void TakeKeyboard() {
    termios found;
    if (!Foreground() || tcgetattr(STDIN_FILENO, &found) != 0) return;
    termios keyboard = KeyboardSettings(found);
    // EIO or EINTR here means the terminal is gone or no longer ours.
    if (tcsetattr(STDIN_FILENO, TCSANOW, &keyboard) != 0) return;
    found_settings = found;
    keyboard_settings = keyboard;
    mode = Mode::keyboard;
}

// Restores the found settings if we hold the terminal, leaving typed-ahead
// input alone; `next` is what we hold afterwards. In the background the
// shell owns the settings: the only way there while holding them is an
// uncatchable stop, after which a job-control shell has put back its own.
void GiveBackKeyboard(Mode next) {
    if (mode.exchange(next) != Mode::keyboard) return;
    if (Foreground()) tcsetattr(STDIN_FILENO, TCSANOW, &found_settings);
}

// True when the terminal still has the settings we gave it.
bool KeyboardModeInEffect() {
    termios now;
    if (tcgetattr(STDIN_FILENO, &now) != 0) return false;
    return now.c_lflag == keyboard_settings.c_lflag &&
           now.c_cc[VMIN] == keyboard_settings.c_cc[VMIN] &&
           now.c_cc[VTIME] == keyboard_settings.c_cc[VTIME];
}

void SetDisposition(int signal_number, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_mask = GuardedSignals();
    action.sa_flags = SA_RESTART;
    sigaction(signal_number, &action, nullptr);
}

// Raises the signal again with its default action and lets it through, so
// the process stops or dies by it as it would have without us.
void RaiseWithDefaultAction(int signal_number) {
    SetDisposition(signal_number, SIG_DFL);
    raise(signal_number);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal_number);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
}

void OnFatalSignal(int signal_number) {
    tty::LeaveScreen(tty::Leave::released);
    GiveBackKeyboard(Mode::released);
    RaiseWithDefaultAction(signal_number);
}

// Ctrl+Z: give the terminal back, stop, and carry on when continued.
void OnStopSignal(int signal_number) {
    ErrnoKeeper keep;
    tty::LeaveScreen(tty::Leave::suspended);
    if (mode == Mode::keyboard) GiveBackKeyboard(Mode::waiting);
    RaiseWithDefaultAction(signal_number);
    // Here after SIGCONT; its handler runs once this one returns.
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal_number);
    sigprocmask(SIG_BLOCK, &only, nullptr);
    SetDisposition(signal_number, OnStopSignal);
}

// Continued: take the keyboard mode again if we are in the foreground. A
// SIGSTOP gave no warning, and the shell may have reset the terminal since.
void OnContinue(int) {
    ErrnoKeeper keep;
    tty::ScreenChanged();
    if (mode == Mode::keyboard && Foreground() && KeyboardModeInEffect()) return;
    Mode expected = Mode::keyboard;
    mode.compare_exchange_strong(expected, Mode::waiting);
    if (mode == Mode::waiting) TakeKeyboard();
}

// Leaves a signal ignored if it was: nohup and non-interactive shells ignore
// some of them on purpose.
void HandleUnlessIgnored(int signal_number, void (*handler)(int)) {
    struct sigaction current {};
    sigaction(signal_number, nullptr, &current);
    if (current.sa_handler != SIG_IGN) SetDisposition(signal_number, handler);
}

void InstallHandlers() {
    for (int fatal : kFatalSignals) HandleUnlessIgnored(fatal, OnFatalSignal);
    HandleUnlessIgnored(SIGTSTP, OnStopSignal);
    HandleUnlessIgnored(SIGCONT, OnContinue);
}

// Returns the events waiting on standard input, without waiting.
short InputEvents() {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    return poll(&input, 1, 0) > 0 ? input.revents : 0;
}

// Programs call KeyPressed in a tight loop. When nothing is waiting, let
// whatever else is runnable on this core go first (the window thread, the
// X server): the loop then takes only the time nobody else wants, and the
// next poll still comes at once when the core is free.
bool InputWaiting() {
    if (tty::InputParsed() ? tty::KeyWaiting() : InputEvents() != 0) return true;
    sched_yield();
    return false;
}

// A terminal we do not hold: take it if it is ours now (fg need not send
// SIGCONT); otherwise keys belong to the shell, and only a terminal that is
// gone ends the wait.
bool KeyAtTerminalNotHeld() {
    {
        SignalGuard guard;
        if (mode == Mode::waiting) TakeKeyboard();
    }
    if (mode == Mode::keyboard) return InputWaiting();
    return (InputEvents() & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

}  // namespace

void StartCrt() {
    if (!isatty(STDIN_FILENO)) {
        mode = errno == EBADF ? Mode::closed : Mode::not_terminal;
        return;
    }
    mode = Mode::waiting;
    InstallHandlers();
    SignalGuard guard;
    TakeKeyboard();
}

// Discards the input already waiting (the key that ended the wait, or the
// rest of its escape sequence), so that it does not reach the shell. Also
// when a stop that an orphaned process group never gets (the kernel drops
// it) gave the terminal back just after the key was seen. Restores before
// marking the terminal released: a signal handler that still runs in
// between (ThreadSanitizer delivers signals it has deferred at its next
// intercepted call, blocked or not) then restores it too, harmlessly.
void StopCrt() {
    SignalGuard guard;
    tty::LeaveScreen(tty::Leave::released);
    Mode held = mode;
    if ((held == Mode::keyboard || held == Mode::waiting) && Foreground()) {
        if (held == Mode::keyboard)
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &found_settings);
        else
            tcflush(STDIN_FILENO, TCIFLUSH);
    }
    mode = Mode::released;
}

}  // namespace crt

bool KeyPressed() {
    using crt::Mode;
    switch (crt::mode.load(std::memory_order_relaxed)) {
        case Mode::keyboard:
        case Mode::not_terminal:
        case Mode::released:
            return crt::InputWaiting();
        case Mode::closed:
            return true;
        case Mode::waiting:
            return crt::KeyAtTerminalNotHeld();
    }
    return true;
}
