// The terminal's input once a question was asked: all of it goes through
// the answer parser. Only the main thread reads (detection in InitGraph,
// then KeyPressed); the lock keeps it sound if another thread ever does.
#include <errno.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>

#include "tty.h"

namespace tty {
namespace {

using Clock = std::chrono::steady_clock;

// Escape, or Alt with a key, stands alone when nothing follows it for this
// long: a terminal writes an answer in one piece, a person types slower.
constexpr auto kLoneKeyDelay = std::chrono::milliseconds(50);

struct Input {
    std::mutex lock;
    AnswerParser parser;
    std::string keys;
    Clock::time_point last_byte;
};

Input& TheInput() {
    static Input* input = new Input;  // never destroyed: KeyPressed may run in exit handlers
    return *input;
}

std::atomic<bool> parsed{false};

// Ask() reads only from a terminal we may read and write without being
// stopped, and whose bytes arrive as they come, not a line at a time.
bool TerminalReadyForQuestions() {
    termios settings;
    if (!isatty(STDIN_FILENO) || tcgetpgrp(STDIN_FILENO) != getpgrp()) return false;
    if (tcgetattr(STDIN_FILENO, &settings) != 0) return false;
    return (settings.c_lflag & ICANON) == 0 && settings.c_cc[VMIN] <= 1 && settings.c_cc[VTIME] == 0;
}

// Reads what the terminal has (poll() said so) into the parser. False at
// the end of the input.
bool ReadAvailable(Input& input) {
    char bytes[512];
    ssize_t count = read(STDIN_FILENO, bytes, sizeof bytes);
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    if (count <= 0) return false;
    input.parser.Feed(std::string_view(bytes, static_cast<std::size_t>(count)), input.keys);
    input.last_byte = Clock::now();
    return true;
}

bool WriteAll(std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = write(STDIN_FILENO, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

int ScreenColumns() {
    struct winsize size {};
    return ioctl(STDIN_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

// The cursor's position around the questions, and the device attributes
// after everything else: every terminal answers those two, in order.
constexpr std::string_view kReportCursor = "\033[6n";
constexpr std::string_view kDeviceAttributes = "\033[c";

std::string CursorTo(int row, int column) {
    return "\033[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

}  // namespace

std::string ErasePrinted(CursorPosition before, CursorPosition after, int columns, std::size_t most) {
    if (columns <= 0 || before.row < 1 || after.row < 1) return {};
    const auto cell = [columns](int row, int column) {
        return static_cast<long>(row - 1) * columns + std::min(column, columns + 1) - 1;
    };
    long printed = cell(after.row, after.column) - cell(before.row, before.column);
    int scrolled = 0;
    while (printed < 0) {
        printed += columns;
        ++scrolled;
    }
    if (printed == 0 || printed > static_cast<long>(most)) return {};
    int row = before.row - scrolled;
    int column = before.column;
    if (row < 1) row = 1, column = 1;  // scrolled off the top: what is left of it
    // A cursor reported at the last column may stand after a character
    // printed there, on which the terminal waits to wrap: erased too.
    const int end = after.column >= columns ? columns : after.column - 1;
    std::string bytes = CursorTo(row, column);
    if (row == after.row) return bytes + "\033[" + std::to_string(end - column + 1) + "X";
    bytes += "\033[K";
    for (int middle = row + 1; middle < after.row; ++middle) bytes += CursorTo(middle, 1) + "\033[2K";
    if (end > 0) bytes += CursorTo(after.row, 1) + "\033[" + std::to_string(end) + "X";
    return bytes + CursorTo(row, column);
}

bool Ask(std::string_view questions, std::chrono::milliseconds limit, Answers& answers) {
    Input& input = TheInput();
    std::lock_guard<std::mutex> hold(input.lock);
    if (!TerminalReadyForQuestions()) return false;
    parsed = true;
    input.parser.StartQuestions();
    std::string all;
    all.reserve(questions.size() + 2 * kReportCursor.size() + kDeviceAttributes.size());
    ((all += kReportCursor) += questions) += kReportCursor;
    if (!WriteAll(all += kDeviceAttributes)) return false;
    const auto deadline = Clock::now() + limit;
    while (!input.parser.answers().device_attributes) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) break;
        pollfd terminal{STDIN_FILENO, POLLIN, 0};
        int ready = poll(&terminal, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0 || (terminal.revents & POLLIN) == 0 || !ReadAvailable(input)) break;
    }
    answers = input.parser.answers();
    const std::string erase = ErasePrinted(answers.cursor_before, answers.cursor_after, ScreenColumns(), questions.size());
    if (!erase.empty()) WriteAll(erase);
    return answers.device_attributes;
}

bool InputParsed() { return parsed; }

bool KeyWaiting() {
    Input& input = TheInput();
    std::lock_guard<std::mutex> hold(input.lock);
    if (input.keys.empty() && input.parser.PendingCouldBeKey() &&
        Clock::now() - input.last_byte >= kLoneKeyDelay)
        input.parser.FlushPendingKey(input.keys);
    if (!input.keys.empty()) return true;
    pollfd terminal{STDIN_FILENO, POLLIN, 0};
    if (poll(&terminal, 1, 0) <= 0) return false;
    if ((terminal.revents & POLLIN) == 0) return true;  // hung up or closed
    if (!ReadAvailable(input)) return true;
    return !input.keys.empty();
}

}  // namespace tty
