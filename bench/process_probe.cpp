// Measures a program from outside, as a user meets it. One measurement a
// call; bench/run interleaves the calls and takes medians.
//
//   process_probe capture X Y W H MX MY FILE -- PROGRAM [ARGS]
//       the area (X, Y, W, H) of the program's window once it has settled,
//       and the marker pixel (MX, MY), saved as the reference picture for
//       the modes below
//   process_probe picture FILE -- PROGRAM [ARGS]
//       exec to the moment another X client reads the reference's marker
//       pixel and then the whole reference area as saved; then a byte on
//       its standard input ends it. Prints: picture_ms cpu_ms maxrss_kb
//   process_probe key SETTLE_MS -- PROGRAM [ARGS]
//       the program on a pseudo-terminal; once it has taken the keyboard
//       mode and SETTLE_MS have passed, a key is written and the time to
//       its exit measured. Prints: key_us exit_status
//   process_probe idle FILE SECONDS -- PROGRAM [ARGS]
//       once the picture is up, the CPU time of every thread but the main
//       one over SECONDS. Prints: idle_percent_of_core
//   process_probe nodisplay -- PROGRAM [ARGS]
//       the program without DISPLAY, standard input and output on
//       /dev/null: exec to its exit. Prints: exit_ms cpu_ms maxrss_kb exit_status
//
// The marker is a pixel of the last shape drawn: reading one pixel is cheap
// for the server, so the whole area is read (which costs it time the
// program under test would otherwise have) only once the marker shows.
// Pictures are compared as the server's own pixel values, at any depth.
//   process_probe record COLUMNS ROWS XPIXELS YPIXELS ANSWERS FILE -- PROGRAM [ARGS]
//       the program without DISPLAY on a pseudo-terminal of that size,
//       which answers its questions with ANSWERS; saves what it writes for
//       its picture, screen controls included (from the end of its
//       questions to its leaving), once it has been quiet for a second; a
//       key then ends it. These are the bytes a floor replays.
//   process_probe terminal-capture WINDOW X Y W H MX MY FILE REQUEST -- COMMAND
//   process_probe terminal-picture WINDOW FILE REQUEST -- COMMAND
//       capture and picture for a program that a runner in a terminal
//       emulator's window WINDOW (an X window id) starts: the command line
//       is written to the fifo REQUEST, which the runner reads. Ending the
//       program is left to the caller. terminal-picture prints: picture_ms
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

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "probe_process.h"

namespace {

using namespace probe;

// How long a program's picture must stay the same to count as finished.
constexpr std::chrono::milliseconds kSettle{500};

// An area of a window as the server's pixel values: each row's pixels,
// without the row padding (whose bytes the server need not set).
struct Picture {
    int x = 0, y = 0, width = 0, height = 0;
    std::string pixels;
    bool operator==(const Picture&) const = default;
};

// The reference: the area, and the marker pixel as a 1x1 area.
struct Reference {
    Picture area;
    Picture marker;
};

void Write(std::ofstream& out, const Picture& picture) {
    out << picture.x << ' ' << picture.y << ' ' << picture.width << ' ' << picture.height << ' '
        << picture.pixels.size() << '\n';
    out.write(picture.pixels.data(), static_cast<std::streamsize>(picture.pixels.size()));
}

Picture Read(std::ifstream& in) {
    Picture picture;
    std::size_t bytes = 0;
    in >> picture.x >> picture.y >> picture.width >> picture.height >> bytes;
    in.get();
    picture.pixels.resize(bytes);
    in.read(picture.pixels.data(), static_cast<std::streamsize>(bytes));
    return picture;
}

void Save(const Reference& reference, const char* path) {
    std::ofstream out(path, std::ios::binary);
    Write(out, reference.area);
    Write(out, reference.marker);
    if (!out) Fail("cannot write the reference picture");
}

Reference Load(const char* path) {
    std::ifstream in(path, std::ios::binary);
    Reference reference;
    reference.area = Read(in);
    reference.marker = Read(in);
    if (!in || reference.area.pixels.empty() || reference.marker.pixels.empty())
        Fail("cannot read the reference picture");
    return reference;
}

// Another client's view of the screen: waits for a top-level window to map
// and reads it.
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

    // The area's pixels; empty when it cannot be read (not yet viewable).
    Picture Read(xcb_window_t window, int x, int y, int width, int height) {
        Picture picture{x, y, width, height, {}};
        auto cookie = xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, static_cast<int16_t>(x),
                                    static_cast<int16_t>(y), static_cast<uint16_t>(width),
                                    static_cast<uint16_t>(height), ~0u);
        xcb_get_image_reply_t* reply = xcb_get_image_reply(connection_, cookie, nullptr);
        if (!reply) return picture;
        std::size_t row_bytes = static_cast<std::size_t>(width) * BytesPerPixel(reply->depth);
        std::size_t stride = static_cast<std::size_t>(xcb_get_image_data_length(reply)) / static_cast<std::size_t>(height);
        const char* data = reinterpret_cast<const char*>(xcb_get_image_data(reply));
        if (row_bytes == 0 || stride < row_bytes) Fail("unexpected image format");
        for (int row = 0; row < height; ++row)
            picture.pixels.append(data + static_cast<std::size_t>(row) * stride, row_bytes);
        free(reply);
        return picture;
    }

    // The area once two reads kSettle apart agree: on a loaded machine the
    // program may take a while to finish its picture.
    Reference Capture(xcb_window_t window, const Picture& area, int marker_x, int marker_y) {
        Clock::time_point deadline = Clock::now() + kPatience;
        Picture settled;
        for (Picture last;; last = settled) {
            settled = Read(window, area.x, area.y, area.width, area.height);
            if (!settled.pixels.empty() && settled == last) break;
            if (Clock::now() > deadline) Fail("the picture never settled");
            std::this_thread::sleep_for(kSettle);
        }
        return {settled, Read(window, marker_x, marker_y, 1, 1)};
    }

    // Waits until the marker pixel, then the whole area, read back as the
    // reference has them.
    void WaitForPicture(xcb_window_t window, const Reference& reference) {
        Clock::time_point deadline = Clock::now() + kPatience;
        auto wait_for = [&](const Picture& wanted, const char* what) {
            Picture shown;
            while ((shown = Read(window, wanted.x, wanted.y, wanted.width, wanted.height)) != wanted) {
                if (Clock::now() > deadline) FailWithDifference(what, shown, wanted);
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        };
        wait_for(reference.marker, "the marker pixel never showed");
        wait_for(reference.area, "the picture never became complete");
    }

private:
    [[noreturn]] static void FailWithDifference(const char* what, const Picture& shown, const Picture& wanted) {
        auto first = std::mismatch(shown.pixels.begin(), shown.pixels.end(), wanted.pixels.begin(), wanted.pixels.end());
        std::fprintf(stderr, "process_probe: %s (area %d,%d %dx%d: %zu of %zu bytes read, first difference at %td)\n",
                     what, wanted.x, wanted.y, wanted.width, wanted.height, shown.pixels.size(),
                     wanted.pixels.size(), first.first - shown.pixels.begin());
        std::exit(2);
    }

    std::size_t BytesPerPixel(uint8_t depth) {
        const xcb_setup_t* setup = xcb_get_setup(connection_);
        for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it))
            if (it.data->depth == depth) return it.data->bits_per_pixel / 8u;
        return 0;
    }

    xcb_connection_t* connection_;
    xcb_window_t root_;
};

int Capture(const Picture& area, int marker_x, int marker_y, const char* path, char** argv) {
    Watcher watcher;
    int input;
    pid_t pid = SpawnWithPipe(argv, input);
    Reference reference = watcher.Capture(watcher.WaitForMap(), area, marker_x, marker_y);
    EndWithByte(pid, input);
    if (reference.area.pixels.empty() || reference.marker.pixels.empty()) Fail("cannot read the window");
    Save(reference, path);
    return 0;
}

int MeasurePicture(const Reference& reference, char** argv) {
    Watcher watcher;
    int input;
    Clock::time_point start = Clock::now();
    pid_t pid = SpawnWithPipe(argv, input);
    watcher.WaitForPicture(watcher.WaitForMap(), reference);
    double picture = MillisecondsSince(start);
    Ended ended = EndWithByte(pid, input);
    std::printf("%.3f %.3f %ld\n", picture, CpuMilliseconds(ended.usage), ended.usage.ru_maxrss);
    return 0;
}

int MeasureIdle(const Reference& reference, int seconds, char** argv) {
    Watcher watcher;
    int input;
    pid_t pid = SpawnWithPipe(argv, input);
    watcher.WaitForPicture(watcher.WaitForMap(), reference);
    double percent = OtherThreadsPercentOver(pid, seconds);
    EndWithByte(pid, input);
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


int MeasureWithoutDisplay(char** argv) {
    Clock::time_point start = Clock::now();
    pid_t pid = fork();
    if (pid < 0) Fail("fork");
    if (pid == 0) {
        unsetenv("DISPLAY");
        int quiet = open("/dev/null", O_RDWR);
        dup2(quiet, STDIN_FILENO);
        dup2(quiet, STDOUT_FILENO);
        dup2(quiet, STDERR_FILENO);
        execv(argv[0], argv);
        _exit(127);
    }
    Ended ended{};
    if (wait4(pid, &ended.status, 0, &ended.usage) != pid) Fail("wait4");
    double elapsed = MillisecondsSince(start);
    std::printf("%.3f %.3f %ld %d\n", elapsed, CpuMilliseconds(ended.usage), ended.usage.ru_maxrss,
                WIFEXITED(ended.status) ? WEXITSTATUS(ended.status) : 128 + WTERMSIG(ended.status));
    return 0;
}

// Reads the terminal's output into `out` until `needle` is in it, or
// until nothing came for `quiet_ms` when needle is empty. False at its end.
bool ReadTerminal(int master, std::string& out, std::string_view needle, int quiet_ms) {
    char bytes[65536];
    for (;;) {
        if (!needle.empty() && out.find(needle) != std::string::npos) return true;
        pollfd fd{master, POLLIN, 0};
        int ready = poll(&fd, 1, needle.empty() ? quiet_ms : static_cast<int>(kPatience.count() * 1000));
        if (ready == 0 && needle.empty()) return true;
        if (ready <= 0) Fail("the program wrote nothing more");
        ssize_t count = read(master, bytes, sizeof bytes);
        if (count <= 0) return false;
        out.append(bytes, static_cast<std::size_t>(count));
    }
}

int Record(winsize size, const std::string& answers, const char* path, char** argv) {
    int master;
    pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0) Fail("forkpty");
    if (pid == 0) {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        execv(argv[0], argv);
        _exit(127);
    }
    std::string out;
    constexpr std::string_view kQuestionsEnd = "\033[c\0338\033[J";
    if (!ReadTerminal(master, out, kQuestionsEnd, 0)) Fail("no questions came");
    const std::size_t start = out.find(kQuestionsEnd) + kQuestionsEnd.size();
    if (write(master, answers.data(), answers.size()) != static_cast<ssize_t>(answers.size())) Fail("write");
    ReadTerminal(master, out, {}, 1000);
    if (write(master, "k", 1) != 1) Fail("write");
    while (ReadTerminal(master, out, {}, 1000) && waitpid(pid, nullptr, WNOHANG) == 0) {
    }
    waitpid(pid, nullptr, 0);
    close(master);
    // Leaving ends a sequence cut short (ST), then deletes a kitty image or
    // shows the cursor.
    std::size_t end = out.rfind("\033\\\033_Ga=d");
    if (end == std::string::npos || end < start) end = out.rfind("\033\\\033[?25h");
    if (end == std::string::npos || end < start) Fail("the program did not leave the screen");
    std::ofstream file(path, std::ios::binary);
    file.write(out.data() + start, static_cast<std::streamsize>(end - start));
    return file ? 0 : 2;
}

// Has the runner in the terminal start the command.
void RequestRun(const char* request, char** words) {
    std::string line;
    for (char** word = words; *word; ++word) line += std::string(line.empty() ? "" : " ") + *word;
    line += '\n';
    int fd = open(request, O_WRONLY | O_CLOEXEC);
    if (fd < 0 || write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) Fail("request");
    close(fd);
}

int CaptureInTerminal(xcb_window_t window, const Picture& area, int marker_x, int marker_y, const char* path,
                      const char* request, char** words) {
    Watcher watcher;
    const Picture before = watcher.Read(window, area.x, area.y, area.width, area.height);
    RequestRun(request, words);
    Clock::time_point deadline = Clock::now() + kPatience;
    while (watcher.Read(window, area.x, area.y, area.width, area.height) == before) {
        if (Clock::now() > deadline) Fail("nothing was shown");
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    Save(watcher.Capture(window, area, marker_x, marker_y), path);
    return 0;
}

int MeasureInTerminal(xcb_window_t window, const Reference& reference, const char* request, char** words) {
    Watcher watcher;
    // The last run's picture must be gone first, or it would count as this one's.
    const Picture& area = reference.area;
    Clock::time_point deadline = Clock::now() + kPatience;
    while (watcher.Read(window, area.x, area.y, area.width, area.height) == area) {
        if (Clock::now() > deadline) Fail("the last picture stayed");
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    Clock::time_point start = Clock::now();
    RequestRun(request, words);
    watcher.WaitForPicture(window, reference);
    std::printf("%.3f\n", MillisecondsSince(start));
    return 0;
}

[[noreturn]] void Usage() { Fail("usage: see the comment at the top of process_probe.cpp"); }

int Number(const char* text) { return std::atoi(text); }

}  // namespace

int main(int argc, char** argv) {
    int separator = 1;
    while (separator < argc && std::strcmp(argv[separator], "--") != 0) ++separator;
    if (argc < 3 || separator + 1 >= argc) Usage();
    char** program = argv + separator + 1;
    char** args = argv + 2;
    int count = separator - 2;
    std::string what = argv[1];
    if (what == "capture" && count == 7) {
        Picture area{Number(args[0]), Number(args[1]), Number(args[2]), Number(args[3]), {}};
        return Capture(area, Number(args[4]), Number(args[5]), args[6], program);
    }
    if (what == "picture" && count == 1) return MeasurePicture(Load(args[0]), program);
    if (what == "idle" && count == 2) return MeasureIdle(Load(args[0]), Number(args[1]), program);
    if (what == "key" && count == 1) return MeasureKey(Number(args[0]), program);
    if (what == "nodisplay" && count == 0) return MeasureWithoutDisplay(program);
    if (what == "console" && count == 0) return RunOnConsole(program);
    if (what == "record" && count == 6) {
        winsize size{static_cast<unsigned short>(Number(args[1])), static_cast<unsigned short>(Number(args[0])),
                     static_cast<unsigned short>(Number(args[2])), static_cast<unsigned short>(Number(args[3]))};
        return Record(size, args[4], args[5], program);
    }
    const auto window = static_cast<xcb_window_t>(std::strtoul(args[0], nullptr, 0));
    if (what == "terminal-capture" && count == 9) {
        Picture area{Number(args[1]), Number(args[2]), Number(args[3]), Number(args[4]), {}};
        return CaptureInTerminal(window, area, Number(args[5]), Number(args[6]), args[7], args[8], program);
    }
    if (what == "terminal-picture" && count == 3) return MeasureInTerminal(window, Load(args[1]), args[2], program);
    Usage();
}
