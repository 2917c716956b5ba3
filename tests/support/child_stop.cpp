#include "child_stop.h"

#include "hang_guard.h"

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace test_support {
namespace {

using Clock = std::chrono::steady_clock;

// How often SIGTERM is sent again while a child has not ended.
constexpr auto kTermRepeat = 100ms;

// waitpid without WNOHANG, retried on EINTR: only for a child that has
// been sent SIGKILL, which nothing can hold up for long.
int ReapKilled(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

std::string FirstLine(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// One line per thread of a process that will not end: its scheduler state,
// the kernel function it sleeps in and the system call it is in, which
// tell a lost wake-up from a busy loop from an exit that never finishes.
std::string ThreadStates(pid_t pid) {
    std::ostringstream states;
    std::error_code error;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::string stat = FirstLine(task.path() / "stat");
        std::size_t name_end = stat.rfind(')');
        std::string state = name_end == std::string::npos ? "?" : stat.substr(name_end + 2, 1);
        states << "  thread " << task.path().filename().string() << " " << FirstLine(task.path() / "comm")
               << ": state " << state << ", in " << FirstLine(task.path() / "wchan") << ", system call "
               << FirstLine(task.path() / "syscall") << "\n";
    }
    return states.str();
}

// The process's parent, from /proc/PID/stat (proc(5)); 0 when unknown.
pid_t ParentOf(pid_t pid) {
    std::FILE* stat = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (!stat) return 0;
    char line[512] = {};
    const bool read = std::fgets(line, sizeof line, stat) != nullptr;
    std::fclose(stat);
    const char* name_end = read ? std::strrchr(line, ')') : nullptr;
    int parent = 0;
    return name_end && std::sscanf(name_end + 1, " %*c %d", &parent) == 1 ? parent : 0;
}

}  // namespace

std::vector<pid_t> ChildrenOf(pid_t parent) {
    std::vector<pid_t> children;
    DIR* processes = opendir("/proc");
    if (!processes) return children;
    while (dirent* entry = readdir(processes)) {
        const pid_t pid = std::atoi(entry->d_name);
        if (pid > 0 && ParentOf(pid) == parent) children.push_back(pid);
    }
    closedir(processes);
    return children;
}

void StopAdoptedChildren(pid_t spared, std::string_view what) {
    for (pid_t orphan : ChildrenOf(getpid()))
        if (orphan != spared) StopChild(orphan, what);
}

std::optional<int> WaitForChild(pid_t pid, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
        int status = 0;
        pid_t ended = waitpid(pid, &status, WNOHANG);
        if (ended == pid) return status;
        if (ended < 0 && errno != EINTR) return 0;  // not our child, or reaped already
        if (Clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(1ms);
    }
}

int KillChild(pid_t pid) {
    Step step("reaping pid " + std::to_string(pid) + " after SIGKILL");
    kill(pid, SIGKILL);
    return ReapKilled(pid);
}

int KillHungChild(pid_t pid, std::string_view program, std::chrono::milliseconds waited) {
    std::fprintf(stderr, "hang guard: %s (pid %d) still running after %lld ms: killed with SIGKILL; it was\n%s",
                 std::string(program).c_str(), static_cast<int>(pid), static_cast<long long>(waited.count()),
                 ThreadStates(pid).c_str());
    return KillChild(pid);
}

// NOTE: the X server looks for a pending SIGTERM just before it sleeps in
// epoll_wait, not atomically with it; a signal that lands between the two
// is acted on only at the next event, which on an idle server with no
// client left may be ten minutes away (the screen saver). Another SIGTERM
// wakes it. SIGCONT: a stopped process acts on nothing but SIGKILL.
int StopChild(pid_t pid, std::string_view what, std::chrono::milliseconds grace) {
    Step step("stopping " + std::string(what) + " (pid " + std::to_string(pid) + ")");
    const auto deadline = Clock::now() + grace;
    while (Clock::now() < deadline) {
        kill(pid, SIGTERM);
        kill(pid, SIGCONT);
        if (std::optional<int> status = WaitForChild(pid, kTermRepeat)) return *status;
    }
    std::fprintf(stderr, "%s (pid %d) did not end within %lld ms of SIGTERM: killed with SIGKILL\n",
                 std::string(what).c_str(), static_cast<int>(pid), static_cast<long long>(grace.count()));
    return KillChild(pid);
}

}  // namespace test_support
