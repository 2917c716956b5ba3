/*
 * Plays the terminal's side of the pseudo-terminal: what the program writes goes both into output_
 * and through a screen model, and prepared answers go back. Pictures are looked for in output_
 * from pictures_end_ onwards, so a later wait does not find an earlier picture again. found_ keeps
 * the screen from before the program wrote, for ScreenAsFound to compare with. StartCursorAt
 * therefore belongs before the first read, and Answer before waiting for pictures that depend on
 * its replies.
 */
#include "fake_terminal.h"

#include <sched.h>

#include "lorry_picture.h"
#include "lorry_surface.h"

namespace test_support {

TerminalKind SixelTerminal() {
    // The 4 after the first device attributes parameter is what offers sixel; the report before it
    // allows pictures up to 1000 by 1000.
    return {"sixel", "\033[?2;0;1000;1000S\033[?63;1;2;4;6;9;15;22c", TerminalPicture::Format::sixel};
}
TerminalKind KittyTerminal() {
    // The cell size report gives the height first: 6;13;6 means 13 pixels high and 6 wide.
    return {"kitty", "\033_Gi=31;OK\033\\\033[6;13;6t\033[?62;c", TerminalPicture::Format::kitty};
}
TerminalKind SixelAndKittyTerminal() {
    return {"sixel_and_kitty", "\033_Gi=31;OK\033\\\033[?62;4;22c", TerminalPicture::Format::kitty};
}
TerminalKind TmuxLikeTerminal() { return {"tmux_like", "\033[?1;2c", std::nullopt}; }
// With reports_cursor false as well, Answer writes nothing but the typed keys.
TerminalKind SilentTerminal() { return {"silent", "", std::nullopt, ScreenModel::Apc::ignored, false}; }
TerminalKind LinuxConsoleLikeTerminal() {
    return {"linux_console_like", "\033[?6c", std::nullopt, ScreenModel::Apc::printed, true, "linux"};
}
TerminalKind Tmux33Terminal() {
    return {"tmux_3_3", "\033[?1;2c", std::nullopt, ScreenModel::Apc::title, true, "tmux-256color"};
}
TerminalKind Tmux34Terminal() {
    return {"tmux_3_4", "\033[?2;0;1000;1000S\033[?1;2;4c", TerminalPicture::Format::sixel, ScreenModel::Apc::title,
            true, "screen-256color"};
}
TerminalKind ScreenTerminal() {
    return {"gnu_screen", "\033[?1;2c", std::nullopt, ScreenModel::Apc::title, true, "screen.xterm-256color"};
}

FakeTerminal::FakeTerminal(PtyProcess& terminal, pid_t program, const winsize& size)
    : terminal_(terminal), program_(program), screen_(size.ws_row, size.ws_col), found_(screen_) {
    // A third of the way down: row 15 of 45, or row 8 of 24.
    StartCursorAt(size.ws_row / 3, 1);
}

void FakeTerminal::StartCursorAt(int row, int column) {
    screen_.FillWithText(row, column);
    found_ = screen_;
}

void FakeTerminal::Take(const std::string& bytes) {
    output_ += bytes;
    screen_.Feed(bytes);
}

::testing::AssertionResult FakeTerminal::ScreenAsFound(std::string_view then) const {
    if (screen_.on_alternate_screen()) return ::testing::AssertionFailure() << "the alternate screen is still up";
    ScreenModel expected = found_;
    // Playing the extra text on a copy moves the expected cursor as a terminal would. From row 15,
    // column 1 of the roomy terminal, the two failure lines end at row 17, column 1.
    expected.Feed(then);
    for (std::size_t row = 0; row < expected.normal_screen().size(); ++row)
        if (screen_.normal_screen()[row] != expected.normal_screen()[row])
            return ::testing::AssertionFailure() << "row " << row + 1 << " of the screen was \""
                                                 << expected.normal_screen()[row] << "\", is \""
                                                 << screen_.normal_screen()[row] << "\"";
    if (screen_.cursor_row() != expected.cursor_row() || screen_.cursor_column() != expected.cursor_column())
        return ::testing::AssertionFailure() << "the cursor is at " << screen_.cursor_row() << ","
                                             << screen_.cursor_column() << ", was at " << expected.cursor_row()
                                             << "," << expected.cursor_column();
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult FakeTerminal::Answer(const TerminalKind& kind, std::string_view typed) {
    // Set before reading, because AwaitOutput plays the questions on the screen, and an APC string
    // among them may be printed or taken as a title.
    screen_.set_apc(kind.apc);
    if (!AwaitOutput("\033[c"))
        return ::testing::AssertionFailure() << "no device attributes question came";
    // The cursor reports come from the screen model, as they depend on where the questions left
    // the cursor; the answers in kind are fixed.
    const std::string cursor = screen_.TakeReplies();
    const std::string replies = std::string(typed) + (kind.reports_cursor ? cursor : "") + kind.answers;
    if (!replies.empty()) terminal_.Write(replies);
    return ::testing::AssertionSuccess();
}

bool FakeTerminal::AwaitOutput(std::string_view needle) {
    std::optional<std::string> read = terminal_.ReadUntil(needle, kWait);
    if (!read) return false;
    Take(*read);
    return true;
}

std::optional<TerminalPicture> FakeTerminal::AwaitPicture(
    const std::function<bool(const TerminalPicture&)>& wanted) {
    // One deadline covers the whole call: passing over unwanted pictures does not extend it.
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    for (;;) {
        // What has already been read is searched first, since one read may bring several pictures.
        std::optional<FoundPicture> found = FindPicture(output_, pictures_end_);
        if (found) {
            // Moved on even for a picture that is refused or could not be decoded; otherwise the
            // loop would find the same one forever.
            pictures_end_ = found->end;
            if (found->picture && wanted(*found->picture)) return found->picture;
            continue;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        // Sixel and kitty strings both end with ESC \, so a picture can only become complete when
        // one arrives. If more is needed, the loop reads on.
        std::optional<std::string> read = terminal_.ReadUntil("\033\\", left);
        if (!read) return std::nullopt;
        Take(*read);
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
    // SCHED_IDLE accepts only priority 0, hence the zeroed parameter.
    sched_param unused{};
    sched_setscheduler(pid, SCHED_IDLE, &unused);
}

}  // namespace

std::optional<TerminalPicture> FakeTerminal::AwaitLorry(int factor) {
    std::optional<TerminalPicture> picture = AwaitWholeLorry(factor);
    // Done only once the picture is there, so drawing it is not slowed. An unknown program is 0,
    // which sched_setscheduler would take as the calling test itself.
    if (picture && program_ > 0) IdleTheKeyLoop(program_);
    return picture;
}

std::optional<TerminalPicture> FakeTerminal::AwaitWholeLorry(int factor) {
    static const graph::Surface lorry = LorrySurface();
    return AwaitPicture([factor](const TerminalPicture& picture) {
        // The size is compared first, so pixels are read only from a picture of 640 by 480. A
        // picture that does not match yet is passed over and the wait goes on.
        if (factor == 1)
            return picture.width == 640 && picture.height == 480 &&
                   static_cast<bool>(LorryPictureMatches(
                       [&](int x, int y) { return picture.at(x, y); }, kYellow));
        return static_cast<bool>(ShowsBlocksOf(lorry, picture, factor));
    });
}

std::string LeavingControls(const TerminalKind& kind) {
    std::string controls = "\033[?25h\033[?1049l";
    // Put in front, so the image is deleted before the alternate screen is left. With q=2 the
    // terminal sends no reply, which would otherwise arrive as input.
    if (kind.format == TerminalPicture::Format::kitty)
        controls.insert(0, "\033_Ga=d,d=I,i=" + std::to_string(0x6c6f7279) + ",q=2\033\\");
    return controls;
}

}  // namespace test_support
