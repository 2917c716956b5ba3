// What the probes of bench/ share: starting the program under test with a
// pipe as its standard input, ending it with a byte there, and reading its
// CPU time and memory from wait4's rusage and its threads' schedstat.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace probe {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::seconds kPatience{10};

[[noreturn]] inline void Fail(const char* what) {
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, what);
    std::exit(2);
}

inline double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Starts argv with a pipe as standard input; returns the pipe's write end.
inline pid_t SpawnWithPipe(char** argv, int& input) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) Fail("pipe");
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[0], STDIN_FILENO);
        execv(argv[0], argv);
        _exit(127);
    }
    close(fds[0]);
    input = fds[1];
    return pid;
}

struct Ended {
    int status;
    rusage usage;
};

inline Ended EndWithByte(pid_t pid, int input) {
    if (write(input, "k", 1) != 1) Fail("write");
    close(input);
    Ended ended{};
    if (wait4(pid, &ended.status, 0, &ended.usage) != pid) Fail("wait4");
    return ended;
}

inline double CpuMilliseconds(const rusage& usage) {
    auto ms = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
    };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// CPU time, in nanoseconds, of every thread but the main one. schedstat's
// first field counts in nanoseconds; stat's utime and stime count clock
// ticks of 10 ms, too coarse to tell 0.1% of a core over a few seconds.
inline long long OtherThreadsNanoseconds(pid_t pid) {
    long long total = 0;
    std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& entry : std::filesystem::directory_iterator(tasks)) {
        if (entry.path().filename() == std::to_string(pid)) continue;
        std::ifstream schedstat(entry.path() / "schedstat");
        long long on_cpu = 0;
        if (!(schedstat >> on_cpu)) Fail("cannot read a thread's schedstat");
        total += on_cpu;
    }
    return total;
}

// The CPU time every thread but the main one uses over that many seconds
// from now, in percent of one core.
inline double OtherThreadsPercentOver(pid_t pid, int seconds) {
    long long before = OtherThreadsNanoseconds(pid);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    long long after = OtherThreadsNanoseconds(pid);
    return 100.0 * static_cast<double>(after - before) / (1e9 * seconds);
}

}  // namespace probe
