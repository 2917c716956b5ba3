/*
 * Starts a program with fork and execve and collects its output in two in-memory files, so the
 * child can't block on a full pipe while nobody reads. The constructor starts it, Running polls,
 * and Wait blocks and then reads both files. They share wait_status_, which stays empty until the
 * child is reaped and so prevents a second wait or a kill on a pid that is no longer ours.
 */
#include "child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "child_stop.h"
#include "hang_guard.h"

namespace test_support {
namespace {

// The child's descriptors share their file offset with ours, so its writes leave us at the end and
// we must rewind first.
std::string ReadAll(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t count = 0;
    lseek(fd, 0, SEEK_SET);
    while ((count = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(count));
    return text;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const EnvironmentChanges& changes)
    : program_(argv.at(0)) {
    Step step("starting " + program_);
    // Prepared before the fork, so that the child has only system calls left to make.
    std::vector<std::string> arguments = argv;
    std::vector<std::string> environment = ChangedEnvironment(changes);
    std::vector<char*> argument_pointers = PointersTo(arguments);
    std::vector<char*> environment_pointers = PointersTo(environment);
    output_fd_ = memfd_create("child-stdout", MFD_CLOEXEC);
    error_fd_ = memfd_create("child-stderr", MFD_CLOEXEC);
    pid_ = fork();
    if (pid_ == 0) {
        int quiet = open("/dev/null", O_RDWR);
        dup2(quiet, STDIN_FILENO);
        dup2(output_fd_, STDOUT_FILENO);
        dup2(error_fd_, STDERR_FILENO);
        execve(argument_pointers[0], argument_pointers.data(), environment_pointers.data());
        // Reached only when execve failed; _exit skips the exit handlers and stdio buffers copied
        // from the parent.
        _exit(127);
    }
    if (pid_ < 0 || output_fd_ < 0 || error_fd_ < 0) throw std::runtime_error("cannot start " + argv[0]);
}

ChildProcess::~ChildProcess() {
    if (!wait_status_ && pid_ > 0) KillChild(pid_);
    close(output_fd_);
    close(error_fd_);
}

bool ChildProcess::Running() {
    if (!wait_status_) wait_status_ = WaitForChild(pid_, 0ms);
    return !wait_status_;
}

ChildResult ChildProcess::Wait(std::chrono::milliseconds timeout) {
    Step step("waiting for " + program_ + " (pid " + std::to_string(pid_) + ") to end");
    if (!wait_status_) wait_status_ = WaitForChild(pid_, timeout);
    if (!wait_status_) wait_status_ = KillHungChild(pid_, program_, timeout);
    ChildResult result;
    result.exited = WIFEXITED(*wait_status_);
    result.status = result.exited ? WEXITSTATUS(*wait_status_) : -1;
    result.output = ReadAll(output_fd_);
    result.error_output = ReadAll(error_fd_);
    return result;
}

}  // namespace test_support
