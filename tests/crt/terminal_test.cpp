// The console library and the runtime's start and exit, seen from outside:
// key_wait runs on a pseudo-terminal of its own, and the terminal's settings
// are read on its side before the start and after the end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>

#include "pty.h"

namespace {

using std::chrono::milliseconds;
using test_support::PtyProcess;

constexpr milliseconds kLimit(10000);  // guards against hangs only

PtyProcess::Options KeyWait(int delay_ms = 0, const char* then = "wait") {
    PtyProcess::Options options;
    options.argv = {KEY_WAIT_PATH, std::to_string(delay_ms), then};
    options.settings = test_support::DistinctSettings();
    return options;
}

void ExpectExitCode(std::optional<int> status, int code) {
    ASSERT_TRUE(status) << "still running";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == code) << "wait status " << *status;
}

void ExpectKilledBy(std::optional<int> status, int signal_number) {
    ASSERT_TRUE(status) << "still running";
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == signal_number)
        << "wait status " << *status;
}

void AwaitReady(PtyProcess& child) { ASSERT_TRUE(child.ReadUntil("ready", kLimit)); }

// NOTE: ThreadSanitizer's runtime defers an asynchronous signal to the
// program's next intercepted call and now and then loses one, so a signal is
// sent again while the process lives. The handlers under test never swallow
// a signal, so repeating it hides no fault of theirs.
void SignalUntilGone(PtyProcess& child, void (*send)(PtyProcess&)) {
    AwaitReady(child);
    for (int attempt = 0; attempt < 5; ++attempt) {
        send(child);
        if (!child.RunningAfter(milliseconds(2000))) return;
    }
}

// How the run ends, and what it must leave behind.
struct Ending {
    const char* name;
    int delay_ms;
    const char* then;
    void (*act)(PtyProcess&);
    int exit_code;      // when it exits
    int signal_number;  // when a signal kills it instead (then exit_code is unused)
    std::size_t unread_after;  // typed-ahead bytes left on the terminal
};

void PrintTo(const Ending& ending, std::ostream* out) { *out << ending.name; }

class TerminalEnding : public ::testing::TestWithParam<Ending> {};

TEST_P(TerminalEnding, LeavesTheSettingsAsFound) {
    const Ending& ending = GetParam();
    PtyProcess::Options options = KeyWait(ending.delay_ms, ending.then);
    PtyProcess child(options);
    ending.act(child);
    std::optional<int> status = child.WaitForExit(kLimit);
    if (ending.signal_number != 0)
        ExpectKilledBy(status, ending.signal_number);
    else
        ExpectExitCode(status, ending.exit_code);
    EXPECT_TRUE(test_support::SameSettings(child.Settings(), *options.settings));
    EXPECT_EQ(child.UnreadInput(), ending.unread_after);
}

const Ending kEndings[] = {
    // Typed before the program has started: must not be flushed at start.
    {"KeyAtSpawn", 0, "wait", [](PtyProcess& child) { child.Write("k"); }, 0, 0, 0},
    {"KeyWhileDrawing", 500, "wait",
     [](PtyProcess& child) {
         AwaitReady(child);
         child.Write("k");
     },
     0, 0, 0},
    // The whole escape sequence goes, not only the byte that ended the wait.
    {"ArrowKey", 0, "wait",
     [](PtyProcess& child) {
         AwaitReady(child);
         child.Write("\x1b[A");
     },
     0, 0, 0},
    {"FunctionKey", 0, "wait",
     [](PtyProcess& child) {
         AwaitReady(child);
         child.Write("\x1b[15~");
     },
     0, 0, 0},
    {"InterruptKey", 0, "wait",
     [](PtyProcess& child) {
         SignalUntilGone(child, [](PtyProcess& target) { target.Write("\x03"); });
     },
     0, SIGINT, 0},
    {"QuitKey", 0, "wait",
     [](PtyProcess& child) {
         SignalUntilGone(child, [](PtyProcess& target) { target.Write("\x1c"); });
     },
     0, SIGQUIT, 0},
    {"Terminate", 0, "wait",
     [](PtyProcess& child) {
         SignalUntilGone(child, [](PtyProcess& target) { target.Signal(SIGTERM); });
     },
     0, SIGTERM, 0},
    // Killed by a signal, keys typed ahead stay for the shell.
    {"TerminateWhileDrawing", 1000, "wait",
     [](PtyProcess& child) {
         SignalUntilGone(child, [](PtyProcess& target) {
             target.Write("abc");
             ASSERT_TRUE(target.AwaitUnreadInput(3, kLimit));
             target.Signal(SIGTERM);
         });
     },
     0, SIGTERM, 3},
    {"HangUpSignal", 0, "wait",
     [](PtyProcess& child) {
         SignalUntilGone(child, [](PtyProcess& target) { target.Signal(SIGHUP); });
     },
     0, SIGHUP, 0},
    // A session leader's group is orphaned, so the kernel drops the stop;
    // the keyboard mode must come back all the same.
    {"SuspendContinueKey", 0, "wait",
     [](PtyProcess& child) {
         AwaitReady(child);
         child.Write("\x1a");
         child.Signal(SIGCONT);
         child.Write("k");
     },
     0, 0, 0},
    // The graphics library's exit(1) outside graphics mode runs exit handling.
    {"PaintWithoutGraphics", 0, "paint",
     [](PtyProcess& child) {
         ASSERT_TRUE(child.ReadUntil("Not in graphics mode", kLimit));
     },
     1, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Crt, TerminalEnding, ::testing::ValuesIn(kEndings),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(Crt, WaitsInKeyboardModeWithSignalKeys) {
    PtyProcess::Options options = KeyWait();
    PtyProcess child(options);
    AwaitReady(child);
    termios found = *options.settings;
    termios keyboard = child.Settings();
    EXPECT_EQ(keyboard.c_lflag & (ICANON | ECHO), 0u);
    EXPECT_EQ(keyboard.c_lflag | ICANON | ECHO, found.c_lflag);
    EXPECT_EQ(keyboard.c_iflag, found.c_iflag);
    EXPECT_EQ(keyboard.c_cc[VMIN], 1);
    EXPECT_EQ(keyboard.c_cc[VTIME], 0);
    EXPECT_EQ(keyboard.c_cc[VINTR], found.c_cc[VINTR]);
    EXPECT_TRUE(child.RunningAfter(milliseconds(200))) << "ended with no key";
    child.Write("k");
    ExpectExitCode(child.WaitForExit(kLimit), 0);
}

// The terminal going away counts as a key, for a program that survives the
// hang-up (nohup leaves SIGHUP ignored, and it must stay so).
TEST(Crt, HungUpTerminalEndsTheWait) {
    PtyProcess::Options options = KeyWait();
    options.ignored_signals = {SIGHUP};
    PtyProcess child(options);
    AwaitReady(child);
    child.HangUp();
    ExpectExitCode(child.WaitForExit(kLimit), 0);
}

// Standard input that is not the terminal: the terminal, still the
// controlling one and standard output, is left untouched.
struct Source {
    int reader = -1;  // becomes standard input
    int writer = -1;  // kept open until the child has ended
};

struct Input {
    const char* name;
    PtyProcess::Stdin kind;
    Source (*open)();
};

Source DevNull() { return {open("/dev/null", O_RDONLY | O_CLOEXEC)}; }

// A pipe holding `bytes`, its writing end closed or kept open.
Source Pipe(const char* bytes, bool keep_writer) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return {};
    if (write(ends[1], bytes, std::strlen(bytes)) < 0) return {};
    if (keep_writer) return {ends[0], ends[1]};
    close(ends[1]);
    return {ends[0]};
}

void PrintTo(const Input& input, std::ostream* out) { *out << input.name; }

class StandardInput : public ::testing::TestWithParam<Input> {};

TEST_P(StandardInput, EndsTheWaitWithoutTouchingTheTerminal) {
    const Input& input = GetParam();
    Source source = input.open ? input.open() : Source{};
    PtyProcess::Options options = KeyWait();
    options.stdin_kind = input.kind;
    options.stdin_fd = source.reader;
    PtyProcess child(options);
    if (source.reader >= 0) close(source.reader);
    ExpectExitCode(child.WaitForExit(kLimit), 0);
    EXPECT_TRUE(test_support::SameSettings(child.Settings(), *options.settings));
    if (source.writer >= 0) close(source.writer);
}

const Input kInputs[] = {
    {"DevNull", PtyProcess::Stdin::descriptor, DevNull},
    {"PipeWithByte", PtyProcess::Stdin::descriptor, [] { return Pipe("x", true); }},
    {"PipeAtEnd", PtyProcess::Stdin::descriptor, [] { return Pipe("", false); }},
    {"Closed", PtyProcess::Stdin::closed, nullptr},
};

INSTANTIATE_TEST_SUITE_P(Crt, StandardInput, ::testing::ValuesIn(kInputs),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(Crt, EmptyOpenPipeWaitsForAByte) {
    Source source = Pipe("", true);
    PtyProcess::Options options = KeyWait();
    options.stdin_kind = PtyProcess::Stdin::descriptor;
    options.stdin_fd = source.reader;
    PtyProcess child(options);
    close(source.reader);
    EXPECT_TRUE(child.RunningAfter(milliseconds(300)));
    ASSERT_EQ(write(source.writer, "x", 1), 1);
    ExpectExitCode(child.WaitForExit(kLimit), 0);
    close(source.writer);
}

}  // namespace
