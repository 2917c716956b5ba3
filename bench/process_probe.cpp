// Measures a program from outside, as a user meets it. One measurement a
// call; bench/run interleaves the calls and takes medians.
//
//   process_probe picture X Y RRGGBB -- PROGRAM [ARGS]
//       exec to the moment another X client reads the colour RRGGBB at
//       (X, Y) of the program's window; then a byte on its standard input
//       ends it. Prints: picture_ms cpu_ms maxrss_kb
//   process_probe key SETTLE_MS -- PROGRAM [ARGS]
//       the program on a pseudo-terminal; once it has taken the keyboard
//       mode and SETTLE_MS have passed, a key is written and the time to
//       its exit measured. Prints: key_us exit_status
//   process_probe idle X Y RRGGBB SECONDS -- PROGRAM [ARGS]
//       once the picture is up, the CPU time of every thread but the main
//       one over SECONDS. Prints: idle_percent_of_core
//   process_probe console -- PROGRAM [ARGS]
//       the program with a pseudo-terminal that nobody types at as its
//       standard input (under Wine: its console) and our standard output
//       and error as its own. Exits with its exit status.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::seconds kPatience{10};

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "process_probe: %s\n", what);
    std::exit(2);
}

double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Starts argv with a pipe as standard input; returns the pipe's write end.
pid_t SpawnWithPipe(char** argv, int& input) {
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

// Another client's view of the screen: waits for a top-level window to map
// and reads one pixel of it.
class Watcher {
public:
    Watcher() {
        connection_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection_)) Fail("cannot connect to the display");
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
        free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }
    ~Watcher() { xcb_disconnect(connection_); }

    // A program that never shows its picture fails the measurement after
    // kPatience rather than hanging the whole run.
    xcb_window_t WaitForMap() {
        Clock::time_point deadline = Clock::now() + kPatience;
        for (;;) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
                bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
                xcb_window_t window = reinterpret_cast<xcb_map_notify_event_t*>(event)->window;
                free(event);
                if (mapped) return window;
            }
            if (xcb_connection_has_error(connection_)) Fail("display connection lost");
            if (Clock::now() > deadline) Fail("no window was mapped");
            pollfd fd{xcb_get_file_descriptor(connection_), POLLIN, 0};
            poll(&fd, 1, 100);
        }
    }

    uint32_t Pixel(xcb_window_t window, int x, int y) {
        auto cookie = xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window,
                                    static_cast<int16_t>(x), static_cast<int16_t>(y), 1, 1, ~0u);
        xcb_get_image_reply_t* reply = xcb_get_image_reply(connection_, cookie, nullptr);
        if (!reply) return 0xffffffff;
        uint32_t value;
        std::memcpy(&value, xcb_get_image_data(reply), sizeof value);
        free(reply);
        return value & 0xffffff;
    }

    void WaitForColour(xcb_window_t window, int x, int y, uint32_t rgb) {
        Clock::time_point deadline = Clock::now() + kPatience;
        while (Pixel(window, x, y) != rgb) {
            if (Clock::now() > deadline) Fail("the picture never became complete");
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }

private:
    xcb_connection_t* connection_;
    xcb_window_t root_;
};

struct Ended {
    int status;
    rusage usage;
};

Ended EndWithByte(pid_t pid, int input) {
    if (write(input, "k", 1) != 1) Fail("write");
    close(input);
    Ended ended{};
    if (wait4(pid, &ended.status, 0, &ended.usage) != pid) Fail("wait4");
    return ended;
}

double CpuMilliseconds(const rusage& usage) {
    auto ms = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
    };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

int MeasurePicture(int x, int y, uint32_t rgb, char** argv) {
    Watcher watcher;
    int input;
    Clock::time_point start = Clock::now();
    pid_t pid = SpawnWithPipe(argv, input);
    xcb_window_t window = watcher.WaitForMap();
    watcher.WaitForColour(window, x, y, rgb);
    double picture = MillisecondsSince(start);
    Ended ended = EndWithByte(pid, input);
    std::printf("%.3f %.3f %ld\n", picture, CpuMilliseconds(ended.usage), ended.usage.ru_maxrss);
    return 0;
}

// CPU time, in nanoseconds, of every thread but the main one. schedstat's
// first field counts in nanoseconds; stat's utime and stime count clock
// ticks of 10 ms, too coarse to tell 0.1% of a core over a few seconds.
long long OtherThreadsNanoseconds(pid_t pid) {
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

int MeasureIdle(int x, int y, uint32_t rgb, int seconds, char** argv) {
    Watcher watcher;
    int input;
    pid_t pid = SpawnWithPipe(argv, input);
    watcher.WaitForColour(watcher.WaitForMap(), x, y, rgb);
    long long before = OtherThreadsNanoseconds(pid);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    long long after = OtherThreadsNanoseconds(pid);
    EndWithByte(pid, input);
    double percent = 100.0 * static_cast<double>(after - before) / (1e9 * seconds);
    std::printf("%.5f\n", percent);
    return 0;
}

// The program has taken the keyboard mode once canonical input is off. A
// program that ends first (no display, say) fails the measurement instead
// of leaving us waiting for ever.
void WaitForKeyboardMode(int master, pid_t pid) {
    for (;;) {
        termios settings{};
        if (tcgetattr(master, &settings) == 0 && !(settings.c_lflag & ICANON)) return;
        if (waitpid(pid, nullptr, WNOHANG) == pid) Fail("the program ended before a key was sent");
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
}

int MeasureKey(int settle_ms, char** argv) {
    int master;
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0) Fail("forkpty");
    if (pid == 0) {
        execv(argv[0], argv);
        _exit(127);
    }
    WaitForKeyboardMode(master, pid);
    std::this_thread::sleep_for(std::chrono::milliseconds(settle_ms));
    Clock::time_point start = Clock::now();
    if (write(master, "k", 1) != 1) Fail("write");
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) Fail("waitpid");
    double micros = MillisecondsSince(start) * 1e3;
    close(master);
    std::printf("%.1f %d\n", micros, status);
    return 0;
}

int RunOnConsole(char** argv) {
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) Fail("openpty");
    pid_t pid = fork();
    if (pid < 0) Fail("fork");
    if (pid == 0) {
        setsid();
        dup2(slave, STDIN_FILENO);
        close(slave);
        close(master);
        execv(argv[0], argv);
        _exit(127);
    }
    close(slave);
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) Fail("waitpid");
    close(master);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 2;
}

}  // namespace

int main(int argc, char** argv) {
    int separator = 1;
    while (separator < argc && std::strcmp(argv[separator], "--") != 0) ++separator;
    if (argc < 3 || separator + 1 >= argc) Fail("usage: see the comment at the top of process_probe.cpp");
    char** program = argv + separator + 1;
    std::string what = argv[1];
    if (what == "picture" && separator == 5)
        return MeasurePicture(std::atoi(argv[2]), std::atoi(argv[3]),
                              static_cast<uint32_t>(std::strtoul(argv[4], nullptr, 16)), program);
    if (what == "idle" && separator == 6)
        return MeasureIdle(std::atoi(argv[2]), std::atoi(argv[3]),
                           static_cast<uint32_t>(std::strtoul(argv[4], nullptr, 16)),
                           std::atoi(argv[5]), program);
    if (what == "key" && separator == 3) return MeasureKey(std::atoi(argv[2]), program);
    if (what == "console" && separator == 2) return RunOnConsole(program);
    Fail("usage: see the comment at the top of process_probe.cpp");
}
