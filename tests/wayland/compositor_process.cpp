/*
 * Runs a compositor as a forked child in a private temporary directory and learns what a stub
 * compositor did by reading its log. The parent prepares arguments, environment and log before it
 * forks; the child only rearranges descriptors and execs. pid_ is positive while there is a child
 * left to reap, and Stop() and Running() both reset it once they have reaped one. The stub's
 * constructor waits for "ready" in the log, so clients may connect as soon as it returns.
 */
#include "compositor_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "child_stop.h"
#include "exec_strings.h"
#include "x11_probe.h"

namespace test_support {
namespace {

// Goes to the stub as its argument and to the client as WAYLAND_DISPLAY, so both must use this
// constant. Parallel tests don't clash, as each has its own runtime directory.
constexpr const char* kStubSocket = "stub-0";

// In the forked child: only async-signal-safe calls until exec.
[[noreturn]] void ExecCompositor(char* const* argv, char* const* envp, int log) {
    // The compositor must not outlive a test that crashes.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    int quiet = open("/dev/null", O_RDONLY);
    dup2(quiet, STDIN_FILENO);
    // dup2 leaves close-on-exec off on the copies, so output survives the exec although the log
    // was opened with O_CLOEXEC.
    dup2(log, STDOUT_FILENO);
    dup2(log, STDERR_FILENO);
    execve(argv[0], argv, envp);
    // Reached only when execve fails. _exit skips the exit handlers and stdio buffers inherited
    // from the test.
    _exit(127);
}

}  // namespace

CompositorProcess::CompositorProcess() {
    char dir[] = "/tmp/lorry-wayland-XXXXXX";  // mkdtemp makes it mode 0700
    if (!mkdtemp(dir)) throw std::runtime_error("mkdtemp failed");
    runtime_dir_ = dir;
}

CompositorProcess::~CompositorProcess() {
    Stop(SIGTERM);
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(runtime_dir_, ignored);
}

void CompositorProcess::Start(const std::vector<std::string>& argv, const std::string& log) {
    std::vector<std::string> args = argv;
    std::vector<std::string> env = ChangedEnvironment(
        {{"XDG_RUNTIME_DIR", runtime_dir_}, {"WAYLAND_DISPLAY", std::nullopt}, {"DISPLAY", std::nullopt}});
    // The pointers lead into args and env, which must therefore stay alive and unchanged until the
    // fork.
    std::vector<char*> argument_pointers = PointersTo(args);
    std::vector<char*> environment_pointers = PointersTo(env);
    int log_fd = open((runtime_dir_ + "/" + log).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    pid_ = fork();
    if (pid_ == 0) ExecCompositor(argument_pointers.data(), environment_pointers.data(), log_fd);
    close(log_fd);
    if (pid_ < 0) throw std::runtime_error("cannot start " + argv.at(0));
}

void CompositorProcess::Stop(int signal_number) {
    // Makes a second Stop() harmless, and keeps -1 from reaching kill(), where it would address
    // every process the user may signal.
    if (pid_ <= 0) return;
    if (signal_number == SIGKILL)
        KillChild(pid_);
    else
        StopChild(pid_, "the compositor in " + runtime_dir_);
    pid_ = -1;
}

bool CompositorProcess::Running() {
    // waitpid gives 0 while the child runs and its pid once it has ended, which also reaps it.
    // Forgetting the pid then matters, because the kernel may reuse it.
    if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == pid_) pid_ = -1;
    return pid_ > 0;
}

StubCompositor::StubCompositor(const std::string& path, const std::string& action) {
    process_.Start({path, kStubSocket, action}, "stub.log");
    if (!WaitForLine("ready")) throw std::runtime_error("the stub compositor did not start");
}

std::vector<std::string> StubCompositor::Lines() const {
    std::ifstream log(process_.runtime_dir() + "/stub.log");
    std::vector<std::string> lines;
    for (std::string line; std::getline(log, line);) lines.push_back(line);
    return lines;
}

bool StubCompositor::HasLine(const std::string& wanted) const {
    for (const std::string& line : Lines())
        if (line == wanted) return true;
    return false;
}

bool StubCompositor::WaitForLine(const std::string& wanted) const {
    return WaitUntil([&] { return HasLine(wanted); });
}

std::vector<std::string> StubCompositor::Frames() const {
    std::vector<std::string> frames;
    for (const std::string& line : Lines())
        if (line.rfind("frame ", 0) == 0) frames.push_back(line);
    return frames;
}

std::string StubCompositor::Violations() const {
    std::string found;
    for (const std::string& line : Lines())
        if (line.rfind("violation", 0) == 0) found += line + "\n";
    return found;
}

std::vector<std::string> StubCompositor::ClientEnvironment() const {
    return {"XDG_RUNTIME_DIR=" + process_.runtime_dir(), std::string("WAYLAND_DISPLAY=") + kStubSocket, "DISPLAY"};
}

}  // namespace test_support
