#include "fake_terminal.h"

#include <sched.h>

#include "lorry_picture.h"
#include "lorry_surface.h"

namespace test_support {

TerminalKind SixelTerminal() {
    return {"sixel", "\033[?2;0;1000;1000S\033[?63;1;2;4;6;9;15;22c", TerminalPicture::Format::sixel};
}
TerminalKind KittyTerminal() {
    return {"kitty", "\033_Gi=31;OK\033\\\033[6;13;6t\033[?62;c", TerminalPicture::Format::kitty};
}
TerminalKind SixelAndKittyTerminal() {
    return {"sixel_and_kitty", "\033_Gi=31;OK\033\\\033[?62;4;22c", TerminalPicture::Format::kitty};
}
TerminalKind TmuxLikeTerminal() { return {"tmux_like", "\033[?1;2c", std::nullopt}; }
TerminalKind SilentTerminal() { return {"silent", "", std::nullopt}; }

::testing::AssertionResult FakeTerminal::Answer(const TerminalKind& kind, std::string_view typed) {
    if (!AwaitOutput("\033[c"))
        return ::testing::AssertionFailure() << "no device attributes question came";
    if (!typed.empty() || !kind.answers.empty()) terminal_.Write(std::string(typed) + kind.answers);
    return ::testing::AssertionSuccess();
}

bool FakeTerminal::AwaitOutput(std::string_view needle) {
    std::optional<std::string> read = terminal_.ReadUntil(needle, kWait);
    if (!read) return false;
    output_ += *read;
    return true;
}

std::optional<TerminalPicture> FakeTerminal::AwaitPicture(
    const std::function<bool(const TerminalPicture&)>& wanted) {
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    for (;;) {
        std::optional<FoundPicture> found = FindPicture(output_, pictures_end_);
        if (found) {
            pictures_end_ = found->end;
            if (found->picture && wanted(*found->picture)) return found->picture;
            continue;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        std::optional<std::string> read = terminal_.ReadUntil("\033\\", left);
        if (!read) return std::nullopt;
        output_ += *read;
    }
}

namespace {

// NOTE: once the picture is shown, the program's main thread does nothing
// but ask for a key, a whole core for as long as the test watches it (its
// wait loop never sleeps, by design). The idle scheduling class leaves that
// loop only what nobody else wants; the main thread's id is the process's,
// and the window thread keeps its class. See IdleTheKeyLoop in
// lorry_program.cpp.
void IdleTheKeyLoop(pid_t pid) {
    sched_param unused{};
    sched_setscheduler(pid, SCHED_IDLE, &unused);
}

}  // namespace

std::optional<TerminalPicture> FakeTerminal::AwaitLorry(int factor) {
    std::optional<TerminalPicture> picture = AwaitWholeLorry(factor);
    if (picture && program_ > 0) IdleTheKeyLoop(program_);
    return picture;
}

std::optional<TerminalPicture> FakeTerminal::AwaitWholeLorry(int factor) {
    static const graph::Surface lorry = LorrySurface();
    return AwaitPicture([factor](const TerminalPicture& picture) {
        if (factor == 1)
            return picture.width == 640 && picture.height == 480 &&
                   static_cast<bool>(LorryPictureMatches(
                       [&](int x, int y) { return picture.at(x, y); }, kYellow));
        return static_cast<bool>(ShowsBlocksOf(lorry, picture, factor));
    });
}

std::string LeavingControls(const TerminalKind& kind) {
    std::string controls = "\033[?25h\033[?1049l";
    if (kind.format == TerminalPicture::Format::kitty)
        controls.insert(0, "\033_Ga=d,d=I,i=" + std::to_string(0x6c6f7279) + ",q=2\033\\");
    return controls;
}

}  // namespace test_support
