// The child is started as forkpty() would (a new terminal pair, fork,
// login_tty), but with an intercepted fork(), so that sanitizer runtimes see
// it, and with only async-signal-safe calls between fork and exec. The pair
// comes from posix_openpt(): <pty.h> would be this header.
#include "pty.h"

#include <gtest/gtest.h>

#include "child_stop.h"
#include "hang_guard.h"
#include "exec_strings.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace test_support {
namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void ThrowErrno(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

int CheckedFd(int fd, const char* what) {
    if (fd < 0) ThrowErrno(what);
    return fd;
}

// Moves a descriptor above standard input, output and error, close-on-exec:
// when the test itself runs without them, new descriptors start at 0.
int HighCloexec(int fd) {
    int high = CheckedFd(fcntl(fd, F_DUPFD_CLOEXEC, 3), "fcntl");
    close(fd);
    return high;
}

struct TerminalPair {
    int master;
    int slave;
};

// A new pseudo-terminal, both ends close-on-exec and above descriptor 2.
TerminalPair OpenTerminalPair(const termios* settings) {
    int master = HighCloexec(CheckedFd(posix_openpt(O_RDWR | O_NOCTTY), "posix_openpt"));
    char name[64];
    if (grantpt(master) != 0 || unlockpt(master) != 0 || ptsname_r(master, name, sizeof name) != 0)
        ThrowErrno("pseudo-terminal set-up");
    int slave = HighCloexec(CheckedFd(open(name, O_RDWR | O_NOCTTY), name));
    if (settings && tcsetattr(slave, TCSANOW, settings) != 0) ThrowErrno("tcsetattr");
    return {master, slave};
}

// Bytes the line discipline holds for reading; in canonical mode only
// complete lines count.
std::size_t QueuedInput(int terminal) {
    int count = 0;
    if (ioctl(terminal, FIONREAD, &count) != 0) ThrowErrno("FIONREAD");
    return static_cast<std::size_t>(count);
}

std::string FindInPath(const std::string& name) {
    if (name.find('/') != std::string::npos) return name;
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    for (std::size_t start = 0; start <= dirs.size();) {
        std::size_t end = std::min(dirs.find(':', start), dirs.size());
        std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return name;
}

// "NAME=value" assignments, and bare names to remove, as environment changes.
EnvironmentChanges ChangesSetting(const std::vector<std::string>& assignments) {
    EnvironmentChanges changes;
    for (const std::string& assignment : assignments) {
        std::size_t equals = assignment.find('=');
        if (equals == std::string::npos)
            changes.emplace_back(assignment, std::nullopt);
        else
            changes.emplace_back(assignment.substr(0, equals), assignment.substr(equals + 1));
    }
    return changes;
}

// In the child, between fork and exec: async-signal-safe calls only.
[[noreturn]] void ExecChild(int slave, const PtyProcess::Options& options, const char* path,
                            char* const* argv, char* const* envp) {
    int input = options.stdin_kind == PtyProcess::Stdin::descriptor
                    ? fcntl(options.stdin_fd, F_DUPFD, 3)
                    : -1;
    if (login_tty(slave) != 0) _exit(126);
    if (options.stdin_kind == PtyProcess::Stdin::closed) close(STDIN_FILENO);
    if (input >= 0) dup2(input, STDIN_FILENO);
    // A shell without job control starts background commands with SIGINT
    // and SIGQUIT ignored, and the program would keep them so: it starts
    // with what a terminal's foreground job gets instead.
    for (int number = 1; number < NSIG; ++number)
        if (number != SIGKILL && number != SIGSTOP) signal(number, SIG_DFL);
    for (int ignored : options.ignored_signals) signal(ignored, SIG_IGN);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    rlimit no_core{0, 0};  // signal-death tests must not leave core files
    setrlimit(RLIMIT_CORE, &no_core);
    execve(path, argv, envp);
    _exit(127);
}

}  // namespace

PtyProcess::PtyProcess(const Options& options) : program_(options.argv.at(0)) {
    std::string path = FindInPath(options.argv.at(0));
    std::vector<std::string> args = options.argv;
    std::vector<std::string> env = ChangedEnvironment(ChangesSetting(options.extra_env));
    std::vector<char*> argv = PointersTo(args);
    std::vector<char*> envp = PointersTo(env);
    TerminalPair pair = OpenTerminalPair(options.settings ? &*options.settings : nullptr);
    master_ = pair.master;
    slave_ = pair.slave;
    if (options.size) Resize(*options.size);
    pid_ = fork();
    if (pid_ == 0) ExecChild(slave_, options, path.c_str(), argv.data(), envp.data());
    if (pid_ < 0) ThrowErrno("fork");
    // NOTE: glibc 2.36's <sys/pidfd.h> lacks extern "C"; the raw call links.
    pid_fd_ = CheckedFd(static_cast<int>(syscall(SYS_pidfd_open, pid_, 0)), "pidfd_open");
}

PtyProcess::~PtyProcess() {
    if (::testing::Test::HasFailure()) ReportAfterFailure();
    HangUp();
    if (!status_) WaitForExit(std::chrono::milliseconds(0));
    if (slave_ >= 0) close(slave_);
    if (pid_fd_ >= 0) close(pid_fd_);
}

void PtyProcess::Resize(const winsize& size) {
    if (ioctl(master_, TIOCSWINSZ, &size) != 0) ThrowErrno("TIOCSWINSZ");
}

// Tests that watch a program for long put its key loop in the idle
// scheduling class (IdleTheKeyLoop, lorry_program.cpp). In that class the
// main thread gets next to no time while other work fills the cores and
// its own window thread is busy (repainting under an Expose flood, say):
// a key or a signal would then wait on the few slices left over. Whatever
// the program must act on finds it in its normal class again.
void PtyProcess::EndIdling() const {
    if (status_ || sched_getscheduler(pid_) != SCHED_IDLE) return;
    sched_param normal{};
    sched_setscheduler(pid_, SCHED_OTHER, &normal);
}

void PtyProcess::Write(std::string_view bytes) {
    EndIdling();
    while (!bytes.empty()) {
        ssize_t written = write(master_, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) ThrowErrno("write to terminal");
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

bool PtyProcess::WaitReady(int fd, std::chrono::milliseconds limit) const {
    auto deadline = Clock::now() + limit;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd ready{fd, POLLIN, 0};
        int count = poll(&ready, 1, static_cast<int>(std::max<long>(left.count(), 0)));
        if (count > 0) return true;
        if (count == 0 || errno != EINTR) return false;
    }
}

std::optional<std::string> PtyProcess::ReadUntil(std::string_view needle,
                                                 std::chrono::milliseconds limit) {
    Step step("reading the terminal of " + program_ + " for \"" + std::string(needle) + "\"");
    auto deadline = Clock::now() + limit;
    for (;;) {
        std::size_t found = output_.find(needle);
        if (found != std::string::npos) {
            std::string head = output_.substr(0, found + needle.size());
            output_.erase(0, head.size());
            return head;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0 || !WaitReady(master_, left)) return std::nullopt;
        if (!ReadSome()) return std::nullopt;
    }
}

bool PtyProcess::AwaitOutput(std::chrono::milliseconds limit) {
    Step step("waiting for " + program_ + " to write to its terminal");
    return !transcript_.empty() || (WaitReady(master_, limit) && ReadSome());
}

bool PtyProcess::ReadSome() {
    char buffer[4096];
    ssize_t count = read(master_, buffer, sizeof buffer);
    if (count <= 0) return false;
    output_.append(buffer, static_cast<std::size_t>(count));
    transcript_.append(buffer, static_cast<std::size_t>(count));
    return true;
}

// What a failed test's reader needs to know of the program: how it ended
// and everything its terminal showed, read or not.
void PtyProcess::ReportAfterFailure() {
    while (master_ >= 0 && WaitReady(master_, std::chrono::milliseconds(0)) && ReadSome()) {
    }
    std::string how = "is still running";
    if (status_ && WIFEXITED(*status_)) how = "exited with status " + std::to_string(WEXITSTATUS(*status_));
    if (status_ && WIFSIGNALED(*status_)) how = "was ended by signal " + std::to_string(WTERMSIG(*status_));
    std::fprintf(stderr, "%s (pid %d) %s; its terminal showed:\n%s\n--- end of its terminal\n", program_.c_str(),
                 static_cast<int>(pid_), how.c_str(), transcript_.c_str());
}

termios PtyProcess::Settings() const {
    termios settings{};
    if (tcgetattr(slave_, &settings) != 0) ThrowErrno("tcgetattr");
    return settings;
}

std::size_t PtyProcess::UnreadInput() const {
    termios raw = Settings();
    raw.c_lflag &= ~tcflag_t{ICANON};
    if (tcsetattr(slave_, TCSANOW, &raw) != 0) ThrowErrno("tcsetattr");
    return QueuedInput(slave_);
}

bool PtyProcess::AwaitUnreadInput(std::size_t count, std::chrono::milliseconds limit) const {
    auto deadline = Clock::now() + limit;
    while (QueuedInput(slave_) != count) {
        if (Clock::now() >= deadline) return false;
        usleep(1000);
    }
    return true;
}

void PtyProcess::HangUp() {
    if (master_ >= 0) close(master_);
    master_ = -1;
}

void PtyProcess::Signal(int signal_number) const {
    EndIdling();
    if (!status_ && kill(pid_, signal_number) != 0) ThrowErrno("kill");
}

std::optional<int> PtyProcess::WaitForExit(std::chrono::milliseconds limit) {
    if (RunningAfter(limit)) {
        // A limit of 0 is the destructor's clean-up, not a hang.
        if (limit.count() > 0) {
            DescribeTerminal();
            status_ = KillHungChild(pid_, program_, limit);
        } else {
            status_ = KillChild(pid_);
        }
        return std::nullopt;
    }
    return status_;
}

// For a child that hangs: whether its terminal was in the mode it reads keys
// in, and whether a key typed for it still waits there.
void PtyProcess::DescribeTerminal() const {
    termios now = Settings();
    bool canonical = (now.c_lflag & ICANON) != 0;
    std::fprintf(stderr, "its terminal: %s, echo %s, %zu bytes queued%s\n",
                 canonical ? "canonical" : "non-canonical", (now.c_lflag & ECHO) ? "on" : "off",
                 QueuedInput(slave_), canonical ? " in complete lines" : "");
}

bool PtyProcess::RunningAfter(std::chrono::milliseconds limit) {
    Step step("waiting for " + program_ + " (pid " + std::to_string(pid_) + ") to end");
    if (status_) return false;
    if (!WaitReady(pid_fd_, limit)) return true;
    int status = 0;
    if (waitpid(pid_, &status, 0) != pid_) ThrowErrno("waitpid");
    status_ = status;
    return false;
}

termios DistinctSettings() {
    TerminalPair pair = OpenTerminalPair(nullptr);
    termios settings{};
    tcgetattr(pair.slave, &settings);
    close(pair.slave);
    close(pair.master);
    settings.c_cc[VMIN] = 5;  // values a keyboard mode is likely to change
    settings.c_cc[VTIME] = 3;
    settings.c_iflag |= IXANY;
    settings.c_lflag &= ~tcflag_t{ECHOCTL};
    return settings;
}

bool SameSettings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && a.c_line == b.c_line &&
           std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc)) &&
           cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

}  // namespace test_support
