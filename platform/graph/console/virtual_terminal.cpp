#include "virtual_terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/kd.h>
#include <linux/vt.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>

#include "device_path.h"
#include "tty.h"

namespace graph {
namespace {

// The virtual terminals are tty1..tty63, major 4; the serial lines share
// the major from minor 64 on.
constexpr unsigned kTerminalMajor = 4;
constexpr unsigned kLastVirtualTerminal = 63;

// Signals the program has no other use for.
constexpr int kReleaseSignal = SIGUSR1;
constexpr int kAcquireSignal = SIGUSR2;

// Saved by OnVirtualTerminal, before anything is entered; read by the
// leaving, in a signal handler.
int number = 0;
char device_path[16] = "/dev/tty";
vt_mode found_vt_mode{};
int found_kd_mode = KD_TEXT;

std::atomic<bool> switching_taken{false};
std::atomic<bool> graphics_set{false};
std::atomic<bool> release_requested{false};
std::atomic<bool> acquire_requested{false};
// The write end of the guardian's pipe, -1 when there is no guardian.
std::atomic<int> guardian_pipe{-1};
pid_t guardian = 0;

// The handlers only record and wake (tty::ScreenChanged writes the window
// thread's wake-up).
void OnRelease(int) {
    release_requested = true;
    tty::ScreenChanged();
}

void OnAcquire(int) {
    acquire_requested = true;
    tty::ScreenChanged();
}

void Handle(int signal_number, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
}

// Async-signal-safe: the modes put back as found. Once the terminal has
// hung up (the login it belongs to ended), standard input takes no more
// ioctls, but the terminal opened again does, for whoever may still
// configure it.
void RestoreModes(bool graphics, bool switching) {
    int terminal = STDIN_FILENO;
    int mode = KD_TEXT;
    if (ioctl(terminal, KDGETMODE, &mode) != 0 && errno == EIO)
        terminal = open(device_path, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal < 0) return;
    if (graphics) ioctl(terminal, KDSETMODE, found_kd_mode);
    if (switching) {
        // A switch asked for and not yet allowed would be lost.
        if (release_requested.exchange(false)) ioctl(terminal, VT_RELDISP, 1);
        ioctl(terminal, VT_SETMODE, &found_vt_mode);
    }
    if (terminal != STDIN_FILENO) close(terminal);
}

// The guardian, a child process: puts the terminal's KD and VT modes back
// when the program dies without leaving (SIGKILL, a crash), since a
// terminal left in graphics mode takes no more text and no switch. In a
// process group of its own, so that the keys that end or stop the program
// do not reach it; the terminal stays its controlling terminal, which the
// KD and VT ioctls ask for. One byte on the pipe means the program has
// left properly; the end of the pipe without it, that it died. Only
// async-signal-safe calls here: the parent has other threads.
[[noreturn]] void Guard(int pipe_read_end) {
    setpgid(0, 0);
    close_range(1, static_cast<unsigned>(pipe_read_end) - 1, 0);
    close_range(static_cast<unsigned>(pipe_read_end) + 1, ~0u, 0);
    char byte;
    ssize_t got;
    do got = read(pipe_read_end, &byte, 1);
    while (got < 0 && errno == EINTR);
    if (got == 0) RestoreModes(true, true);
    _exit(0);
}

// The previous guardian, told that all was left, ends at once.
void StartGuardian() {
    if (guardian_pipe >= 0) return;
    if (guardian > 0) waitpid(guardian, nullptr, 0);
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return;
    guardian = fork();
    if (guardian == 0) Guard(ends[0]);
    close(ends[0]);
    if (guardian < 0) {
        close(ends[1]);
        return;
    }
    guardian_pipe = ends[1];
}

// Async-signal-safe.
void DismissGuardian() {
    const int pipe_write_end = guardian_pipe.exchange(-1);
    if (pipe_write_end < 0) return;
    [[maybe_unused]] ssize_t written = write(pipe_write_end, "", 1);
    close(pipe_write_end);
}

}  // namespace

bool OnVirtualTerminal() {
    struct stat status {};
    if (fstat(STDIN_FILENO, &status) != 0 || !S_ISCHR(status.st_mode)) return false;
    const unsigned minor_number = minor(status.st_rdev);
    if (major(status.st_rdev) != kTerminalMajor || minor_number < 1 || minor_number > kLastVirtualTerminal)
        return false;
    vt_stat state{};
    int kd_mode = KD_TEXT;
    if (ioctl(STDIN_FILENO, VT_GETSTATE, &state) != 0 || ioctl(STDIN_FILENO, KDGETMODE, &kd_mode) != 0 ||
        ioctl(STDIN_FILENO, VT_GETMODE, &found_vt_mode) != 0)
        return false;
    number = static_cast<int>(minor_number);
    WriteDeviceNumber(device_path + 8, number);  // after "/dev/tty"
    found_kd_mode = kd_mode;
    return true;
}

bool VirtualTerminalShown() {
    vt_stat state{};
    return ioctl(STDIN_FILENO, VT_GETSTATE, &state) == 0 && state.v_active == number;
}

bool EnterVirtualTerminal(bool graphics) {
    Handle(kReleaseSignal, OnRelease);
    Handle(kAcquireSignal, OnAcquire);
    release_requested = false;
    acquire_requested = false;
    vt_mode switching{};
    switching.mode = VT_PROCESS;
    switching.relsig = kReleaseSignal;
    switching.acqsig = kAcquireSignal;
    if (ioctl(STDIN_FILENO, VT_SETMODE, &switching) != 0) return false;
    switching_taken = true;
    if (!graphics) return true;
    StartGuardian();
    if (ioctl(STDIN_FILENO, KDSETMODE, KD_GRAPHICS) != 0) return false;
    graphics_set = true;
    return true;
}

bool ReleaseRequested() { return release_requested.exchange(false); }
bool AcquireRequested() { return acquire_requested.exchange(false); }

void AllowRelease() { ioctl(STDIN_FILENO, VT_RELDISP, 1); }
void AcknowledgeAcquire() { ioctl(STDIN_FILENO, VT_RELDISP, VT_ACKACQ); }

void LeaveVirtualTerminal() {
    const int saved_errno = errno;
    const bool graphics = graphics_set.exchange(false);
    const bool switching = switching_taken.exchange(false);
    if (graphics || switching) RestoreModes(graphics, switching);
    DismissGuardian();
    errno = saved_errno;
}

}  // namespace graph
