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
#include "terminal_stream.h"

namespace test_support {

// What a kind of terminal answers to the detection questions.
struct TerminalKind {
    const char* name;
    std::string answers;
    // The format it is sent pictures in; none for a terminal without graphics.
    std::optional<TerminalPicture::Format> format;
};
inline void PrintTo(const TerminalKind& kind, std::ostream* out) { *out << kind.name; }

TerminalKind SixelTerminal();  // answers as xterm -ti vt340
TerminalKind KittyTerminal();
TerminalKind SixelAndKittyTerminal();  // both offered, as konsole and WezTerm do
TerminalKind TmuxLikeTerminal();       // device attributes without graphics
TerminalKind SilentTerminal();         // answers nothing at all

// xterm's own figures: cells of 6x13 pixels, a border of 2 pixels.
inline constexpr winsize kRoomyTerminal{45, 120, 724, 589};  // the picture fits
inline constexpr winsize kSmallTerminal{24, 80, 484, 316};   // only at half its size

inline constexpr std::chrono::milliseconds kWait{30000};

class FakeTerminal {
public:
    // `program`: the process id of the program under test, when it is
    // known (not when a shell starts it).
    explicit FakeTerminal(PtyProcess& terminal, pid_t program = 0) : terminal_(terminal), program_(program) {}

    // Waits for the questions (up to the device attributes one) and answers
    // them, `typed` keys first as if typed just before the answers came.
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

private:
    std::optional<TerminalPicture> AwaitWholeLorry(int factor);

    PtyProcess& terminal_;
    pid_t program_;
    std::string output_;
    std::size_t pictures_end_ = 0;
};

// The controls the program must leave the screen with, after the picture:
// the kitty image deleted (kitty only), the cursor shown, the normal screen.
std::string LeavingControls(const TerminalKind& kind);

}  // namespace test_support
