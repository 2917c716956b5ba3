// A terminal played by the test on a pseudo-terminal: it answers the
// program's questions as a given kind of terminal would and reads the
// pictures the program writes back into palette indices.
#pragma once

#include <sys/ioctl.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "pty.h"
#include "screen_model.h"
#include "terminal_stream.h"

namespace test_support {

// What a kind of terminal answers to the detection questions.
struct TerminalKind {
    const char* name;
    std::string answers;
    // The format it is sent pictures in; none for a terminal without graphics.
    std::optional<TerminalPicture::Format> format;
    ScreenModel::Apc apc = ScreenModel::Apc::ignored;
    bool reports_cursor = true;  // answers CSI 6 n
    const char* term = "xterm-256color";  // its TERM
};
inline void PrintTo(const TerminalKind& kind, std::ostream* out) { *out << kind.name; }

TerminalKind SixelTerminal();  // answers as xterm -ti vt340
TerminalKind KittyTerminal();
TerminalKind SixelAndKittyTerminal();  // both offered, as konsole and WezTerm do
TerminalKind TmuxLikeTerminal();       // device attributes without graphics
TerminalKind SilentTerminal();         // answers nothing at all
TerminalKind LinuxConsoleLikeTerminal();  // no graphics, and prints the APC query as text
// Multiplexers that take an APC string as a title, with TERM saying so.
TerminalKind Tmux33Terminal();  // no sixel
TerminalKind Tmux34Terminal();  // passes sixel pictures through
TerminalKind ScreenTerminal();

// xterm's own figures: cells of 6x13 pixels, a border of 2 pixels.
inline constexpr winsize kRoomyTerminal{45, 120, 724, 589};  // the picture fits
inline constexpr winsize kSmallTerminal{24, 80, 484, 316};   // only at half its size

inline constexpr std::chrono::milliseconds kWait{30000};

class FakeTerminal {
public:
    // `program`: the process id of the program under test, when it is
    // known (not when a shell starts it). The terminal's screen holds text,
    // below the cursor too, and is `size` large.
    explicit FakeTerminal(PtyProcess& terminal, pid_t program = 0, const winsize& size = kRoomyTerminal);

    // Before the program writes: the cursor is at `row`, `column` instead.
    void StartCursorAt(int row, int column);

    // Waits for the questions (up to the device attributes one) and answers
    // them as `kind` does, `typed` keys first as if typed just before the
    // answers came.
    ::testing::AssertionResult Answer(const TerminalKind& kind, std::string_view typed = "");

    // Reads until a picture that `wanted` accepts arrives after the ones
    // seen so far; earlier pictures are passed over.
    std::optional<TerminalPicture> AwaitPicture(const std::function<bool(const TerminalPicture&)>& wanted);
    // The whole lorry at full size, or `factor` times smaller. The
    // program's key loop then runs in the idle scheduling class, when its
    // process id is known.
    std::optional<TerminalPicture> AwaitLorry(int factor = 1);

    // Reads until `needle` arrives; what came is kept in output().
    bool AwaitOutput(std::string_view needle);
    // Everything the program wrote, and what came after the last picture.
    const std::string& output() const { return output_; }
    std::string AfterLastPicture() const { return output_.substr(pictures_end_); }

    // The normal screen's text and cursor as they were before the program
    // ran, and no alternate screen left up; `then` (the program's failure
    // lines, say) written to it after.
    ::testing::AssertionResult ScreenAsFound(std::string_view then = {}) const;
    const ScreenModel& screen() const { return screen_; }

private:
    std::optional<TerminalPicture> AwaitWholeLorry(int factor);
    void Take(const std::string& bytes);

    PtyProcess& terminal_;
    pid_t program_;
    std::string output_;
    std::size_t pictures_end_ = 0;
    ScreenModel screen_;
    ScreenModel found_;
};

// What the program prints when no window system answers, as the terminal
// shows it.
inline constexpr std::string_view kFailureLines =
    "Window registration failed\r\n"
    "Error: Not in graphics mode (use InitGraph and test GraphResult afterwards)\r\n";

// The controls the program must leave the screen with, after the picture:
// the kitty image deleted (kitty only), the cursor shown, the normal screen.
std::string LeavingControls(const TerminalKind& kind);

}  // namespace test_support
