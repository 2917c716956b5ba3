/*
 * Runs Xvfb as a child process and learns its display number through a pipe. The constructor
 * forks, the child turns into the server holding the pipe's write end, and the parent blocks until
 * a whole line arrives. pid_ is above zero while there is a child to stop, and both Kill and the
 * destructor go through Stop, which resets it.
 */
#include "xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

#include "child_process.h"
#include "child_stop.h"
#include "hang_guard.h"

namespace test_support {
namespace {

constexpr int kStartTimeoutMs = 20000;

std::vector<std::string> Arguments(int display_fd, std::vector<std::string> extra) {
    // With -noreset the server does not reset when its last client leaves, so what one client sets
    // on the root window is there for the next.
    std::vector<std::string> args = {"Xvfb", "-displayfd", std::to_string(display_fd), "-screen", "0",
                                     "1024x768x24", "-nolisten", "tcp", "-noreset"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

// In the forked child: only async-signal-safe calls until exec.
[[noreturn]] void ExecServer(char* const* argv, int display_fd) {
    // The server must not outlive a test that crashes.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The pipe is close-on-exec; only this end must survive exec, under the number given to
    // -displayfd.
    fcntl(display_fd, F_SETFD, 0);
    int quiet = open("/dev/null", O_RDWR);
    dup2(quiet, STDIN_FILENO);
    dup2(quiet, STDOUT_FILENO);
    dup2(quiet, STDERR_FILENO);
    execvp(argv[0], argv);
    _exit(127);
}

// Xvfb writes the display number and a newline once it is ready; end of
// file before that means it failed to start.
std::string ReadDisplayNumber(int fd) {
    std::string number;
    char c = 0;
    for (;;) {
        pollfd readable{fd, POLLIN, 0};
        int ready = poll(&readable, 1, kStartTimeoutMs);
        if (ready < 0 && errno == EINTR) continue;
        // Timeout, error and end of file all give an empty string, even after some digits: "12"
        // without its newline is no display number.
        if (ready <= 0 || read(fd, &c, 1) != 1) return {};
        if (c == '\n') return number;
        number += c;
    }
}

}  // namespace

Xvfb::Xvfb(std::vector<std::string> extra_args) {
    Step step("starting Xvfb");
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
    std::vector<std::string> args = Arguments(fds[1], std::move(extra_args));
    std::vector<char*> argv;
    // argv points into args, which must stay unchanged until the fork. It is built here because
    // the child may not allocate.
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) ExecServer(argv.data(), fds[1]);
    // While the parent held this end open, a dead child would give no end of file.
    close(fds[1]);
    std::string number = pid_ > 0 ? ReadDisplayNumber(fds[0]) : std::string();
    close(fds[0]);
    if (number.empty()) {
        this->~Xvfb();
        throw std::runtime_error("Xvfb did not start");
    }
    display_ = ":" + number;
}

Xvfb::~Xvfb() { Stop(SIGTERM); }

void Xvfb::MergeResources(const std::string& resources) {
    char path[] = "/tmp/lorry-resources-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) throw std::runtime_error("mkstemp failed");
    bool written = write(fd, resources.data(), resources.size()) == static_cast<ssize_t>(resources.size());
    close(fd);
    ChildResult result;
    Step step("merging resources into " + display_ + " with xrdb");
    if (written) result = ChildProcess({"/usr/bin/xrdb", "-nocpp", "-merge", path}, {{"DISPLAY", display_}}).Wait();
    // xrdb opens the file by its path, so it goes only after Wait.
    unlink(path);
    if (!result.exited || result.status != 0)
        throw std::runtime_error("xrdb -merge failed: " + result.error_output);
}

void Xvfb::Kill() { Stop(SIGKILL); }

void Xvfb::Stop(int signal_number) {
    if (pid_ <= 0) return;
    if (signal_number == SIGKILL)
        KillChild(pid_);
    else
        StopChild(pid_, "Xvfb " + display_);
    pid_ = -1;
}

}  // namespace test_support
