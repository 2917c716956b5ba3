// The lorry program on a terminal that no window system stands beside: a
// pseudo-terminal that the test answers on as one kind of terminal or
// another, reading back the pictures the program writes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "fake_terminal.h"
#include "lorry_program.h"
#include "lorry_rig.h"

namespace {

using std::chrono::milliseconds;
using test_support::FakeTerminal;
using test_support::PtyProcess;
using test_support::TerminalKind;

// No X server, no Wayland compositor: automatic detection reaches the
// terminal, whose TERM is `term`. `choice` sets GRAPH_WINDOW_SYSTEM.
std::unique_ptr<PtyProcess> StartLorry(const winsize& size, const char* choice = nullptr,
                                       const char* term = "xterm-256color") {
    PtyProcess::Options options;
    options.argv = {LORRY_PATH};
    options.extra_env = {"DISPLAY", "WAYLAND_DISPLAY", "GRAPH_WINDOW_SYSTEM", "TMUX", "STY",
                         std::string("TERM=") + term};
    if (choice) options.extra_env.push_back(std::string("GRAPH_WINDOW_SYSTEM=") + choice);
    options.settings = test_support::DistinctSettings();
    options.size = size;
    return std::make_unique<PtyProcess>(options);
}

::testing::AssertionResult GaveTheTerminalBack(const PtyProcess& terminal) {
    if (!test_support::SameSettings(terminal.Settings(), test_support::DistinctSettings()))
        return ::testing::AssertionFailure() << "the terminal's settings were not restored";
    if (terminal.UnreadInput() != 0) return ::testing::AssertionFailure() << "input was left for the shell";
    return ::testing::AssertionSuccess();
}

class TerminalWithGraphics : public ::testing::TestWithParam<TerminalKind> {};

TEST_P(TerminalWithGraphics, ShowsTheLorryUntilAKeyThenGivesTheScreenBack) {
    auto terminal = StartLorry(test_support::kRoomyTerminal);
    FakeTerminal fake(*terminal, terminal->pid());
    ASSERT_TRUE(fake.Answer(GetParam()));
    std::optional<test_support::TerminalPicture> picture = fake.AwaitLorry();
    ASSERT_TRUE(picture) << "no whole lorry came";
    EXPECT_EQ(picture->format, GetParam().format);
    const std::string entering = fake.output().substr(0, fake.output().find(picture->format ==
        test_support::TerminalPicture::Format::sixel ? "\033Pq" : "\033_Ga=T"));
    EXPECT_NE(entering.find("\033[?1049h\033[?25l"), std::string::npos) << "alternate screen, hidden cursor";
    // The answers were no keys: the program waits on.
    EXPECT_TRUE(terminal->RunningAfter(milliseconds(300)));
    terminal->Write("k");
    EXPECT_TRUE(test_support::ExitedWith(terminal->WaitForExit(test_support::kWait), 0));
    ASSERT_TRUE(fake.AwaitOutput(test_support::LeavingControls(GetParam())));
    EXPECT_TRUE(GaveTheTerminalBack(*terminal));
}

// A terminal that answers late, or twice: its answers are never keys.
TEST_P(TerminalWithGraphics, AnswersAfterDetectionAreNoKeys) {
    auto terminal = StartLorry(test_support::kRoomyTerminal);
    FakeTerminal fake(*terminal, terminal->pid());
    ASSERT_TRUE(fake.Answer(GetParam()));
    ASSERT_TRUE(fake.AwaitLorry());
    terminal->Write(GetParam().answers + "\033[4;589;724t\033[?63;4c");
    EXPECT_TRUE(terminal->RunningAfter(milliseconds(500)));
    terminal->Write("\033");  // the Escape key, alone
    EXPECT_TRUE(test_support::ExitedWith(terminal->WaitForExit(test_support::kWait), 0));
}

// xterm at 80x24 leaves 480x299 pixels for the picture without its last
// row; a terminal that reports no pixel size tells its cell size instead.
TEST_P(TerminalWithGraphics, ShowsTheWholePictureSmallerOnASmallTerminal) {
    for (bool pixels_reported : {true, false}) {
        winsize size = test_support::kSmallTerminal;
        TerminalKind kind = GetParam();
        if (!pixels_reported) {
            size.ws_xpixel = size.ws_ypixel = 0;
            kind.answers.insert(0, "\033[6;13;6t");
        }
        auto terminal = StartLorry(size);
        FakeTerminal fake(*terminal, terminal->pid());
        ASSERT_TRUE(fake.Answer(kind));
        EXPECT_TRUE(fake.AwaitLorry(2)) << (pixels_reported ? "pixels reported" : "cell size answered");
    }
}

TEST_P(TerminalWithGraphics, ShowsThePictureAgainAfterAResizeAndAfterContinuing) {
    auto terminal = StartLorry(test_support::kSmallTerminal);
    FakeTerminal fake(*terminal, terminal->pid());
    ASSERT_TRUE(fake.Answer(GetParam()));
    ASSERT_TRUE(fake.AwaitLorry(2));
    terminal->Resize(test_support::kRoomyTerminal);
    ASSERT_TRUE(fake.AwaitLorry()) << "not shown at full size once the terminal is large enough";
    terminal->Signal(SIGCONT);
    ASSERT_TRUE(fake.AwaitLorry()) << "not shown again after SIGCONT";
    terminal->Resize(test_support::kSmallTerminal);
    ASSERT_TRUE(fake.AwaitLorry(2)) << "not shown smaller again";
    terminal->Write("k");
    EXPECT_TRUE(test_support::ExitedWith(terminal->WaitForExit(test_support::kWait), 0));
}

INSTANTIATE_TEST_SUITE_P(Kinds, TerminalWithGraphics,
                         ::testing::Values(test_support::SixelTerminal(), test_support::KittyTerminal(),
                                           test_support::SixelAndKittyTerminal()),
                         [](const auto& test) { return std::string(test.param.name); });

// Keys typed before the terminal's answers arrive, and before the program
// even asked: each ends the program once the picture is drawn.
struct TypedAhead {
    const char* name;
    std::string keys;
    bool before_the_questions;
};

class KeysTypedAhead : public ::testing::TestWithParam<TypedAhead> {};

TEST_P(KeysTypedAhead, StayKeys) {
    auto terminal = StartLorry(test_support::kRoomyTerminal);
    FakeTerminal fake(*terminal, terminal->pid());
    if (GetParam().before_the_questions) terminal->Write(GetParam().keys);
    ASSERT_TRUE(fake.Answer(test_support::SixelTerminal(),
                            GetParam().before_the_questions ? "" : GetParam().keys));
    EXPECT_TRUE(fake.AwaitLorry()) << "the program ended without showing the whole picture";
    EXPECT_TRUE(fake.AwaitOutput(test_support::LeavingControls(test_support::SixelTerminal())));
    EXPECT_TRUE(test_support::ExitedWith(terminal->WaitForExit(test_support::kWait), 0));
    EXPECT_TRUE(GaveTheTerminalBack(*terminal));
    EXPECT_TRUE(fake.ScreenAsFound());
}

INSTANTIATE_TEST_SUITE_P(Keys, KeysTypedAhead,
                         ::testing::Values(TypedAhead{"letter", "x", false},
                                           TypedAhead{"arrow_key", "\033[A", false},
                                           TypedAhead{"application_arrow_key", "\033OB", false},
                                           TypedAhead{"escape", "\033", false},
                                           TypedAhead{"arrow_key_before_the_questions", "\033[D", true}),
                         [](const auto& test) { return std::string(test.param.name); });

// A terminal that does not know the graphics query prints it as text (the
// Linux console, reached over SSH): only that text is erased, at the
// bottom of the screen too, where printing it scrolled the screen.
TEST(TerminalPrintingTheQuestions, KeepsTheRestOfTheScreen) {
    const winsize size = test_support::kSmallTerminal;
    auto terminal = StartLorry(size, nullptr, "linux");
    FakeTerminal fake(*terminal, terminal->pid(), size);
    fake.StartCursorAt(size.ws_row, size.ws_col - 10);
    ASSERT_TRUE(fake.Answer(test_support::LinuxConsoleLikeTerminal()));
    EXPECT_TRUE(test_support::ExitedWith(terminal->WaitForExit(test_support::kWait), 1));
    ASSERT_TRUE(fake.AwaitOutput("(use InitGraph and test GraphResult afterwards)\r\n"));
    // Printing past the last column scrolled the screen by a row; the
    // cursor went up with the text.
    EXPECT_TRUE(fake.ScreenAsFound("\n\033[" + std::to_string(size.ws_row - 1) + ";" +
                                   std::to_string(size.ws_col - 10) + "H" + std::string(test_support::kFailureLines)));
}

// Inside a multiplexer (its TERM says so) the graphics query is not asked:
// tmux 3.3 and GNU screen take it as the title; pictures go through where
// the device attributes say sixel works (tmux 3.4).
TEST(TerminalMultiplexer, KeepsItsTitleAndShowsSixelWhereItPassesThem) {
    const TerminalKind kind = test_support::Tmux34Terminal();
    auto terminal = StartLorry(test_support::kRoomyTerminal, nullptr, kind.term);
    FakeTerminal fake(*terminal, terminal->pid());
    ASSERT_TRUE(fake.Answer(kind));
    ASSERT_TRUE(fake.AwaitLorry());
    terminal->Write("k");
    EXPECT_TRUE(test_support::ExitedWith(terminal->WaitForExit(test_support::kWait), 0));
    ASSERT_TRUE(fake.AwaitOutput(test_support::LeavingControls(kind)));
    EXPECT_EQ(fake.output().find("\033_G"), std::string::npos) << "the graphics query was asked";
    EXPECT_EQ(fake.screen().title(), "");
    EXPECT_TRUE(fake.ScreenAsFound());
}

// A pty without a pixel size (a browser terminal's server opens such
// ones), and a terminal that rounds its 9.63-pixel cells up to 10: the text
// area's own size and the sixel geometry say 626 pixels, too few for the
// picture at full size.
TEST(TerminalWithoutPixelSize, FitsThePictureToTheLeastSizeAnswered) {
    const winsize size{30, 65, 0, 0};
    auto terminal = StartLorry(size);
    FakeTerminal fake(*terminal, terminal->pid(), size);
    TerminalKind kind = test_support::SixelTerminal();
    kind.answers = "\033[?2;0;626;579S\033[4;579;626t\033[6;20;10t\033[?63;1;2;4;6;9;15;22c";
    ASSERT_TRUE(fake.Answer(kind));
    EXPECT_TRUE(fake.AwaitLorry(2)) << "not shown at half size";
    terminal->Write("k");
    EXPECT_TRUE(test_support::ExitedWith(terminal->WaitForExit(test_support::kWait), 0));
}

// Every way out leaves the picture, the alternate screen and the hidden
// cursor behind it and restores the settings.
struct WayOut {
    const char* name;
    std::string typed;  // typed at the terminal, or
    int signal_number;  // sent to the program
};

class LeavingTheTerminal : public ::testing::TestWithParam<std::tuple<TerminalKind, WayOut>> {};

TEST_P(LeavingTheTerminal, GivesEverythingBack) {
    const auto& [kind, way] = GetParam();
    auto terminal = StartLorry(test_support::kRoomyTerminal);
    FakeTerminal fake(*terminal, terminal->pid());
    ASSERT_TRUE(fake.Answer(kind));
    ASSERT_TRUE(fake.AwaitLorry());
    if (way.typed.empty())
        terminal->Signal(way.signal_number);
    else
        terminal->Write(way.typed);
    std::optional<int> status = terminal->WaitForExit(test_support::kWait);
    if (way.signal_number == 0)
        EXPECT_TRUE(test_support::ExitedWith(status, 0));
    else
        EXPECT_TRUE(test_support::KilledBy(status, way.signal_number));
    ASSERT_TRUE(fake.AwaitOutput(test_support::LeavingControls(kind)));
    EXPECT_TRUE(test_support::SameSettings(terminal->Settings(), test_support::DistinctSettings()));
    EXPECT_TRUE(fake.ScreenAsFound());
}

INSTANTIATE_TEST_SUITE_P(
    Ways, LeavingTheTerminal,
    ::testing::Combine(::testing::Values(test_support::SixelTerminal(), test_support::KittyTerminal()),
                       ::testing::Values(WayOut{"key", "k", 0}, WayOut{"ctrl_c", "\x03", SIGINT},
                                         WayOut{"sigterm", "", SIGTERM}, WayOut{"sighup", "", SIGHUP},
                                         WayOut{"sigquit", "", SIGQUIT})),
    [](const auto& test) {
        return std::string(std::get<0>(test.param).name) + "_" + std::get<1>(test.param).name;
    });

// A terminal without graphics is a window system that does not answer.
class TerminalWithoutGraphics
    : public ::testing::TestWithParam<std::tuple<TerminalKind, const char*>> {};

TEST_P(TerminalWithoutGraphics, IsNoWindowSystem) {
    const auto& [kind, choice] = GetParam();
    auto terminal = StartLorry(test_support::kRoomyTerminal, *choice ? choice : nullptr, kind.term);
    FakeTerminal fake(*terminal, terminal->pid());
    ASSERT_TRUE(fake.Answer(kind));
    EXPECT_TRUE(test_support::ExitedWith(terminal->WaitForExit(test_support::kWait), 1));
    EXPECT_TRUE(fake.AwaitOutput(test_support::kFailureLines));
    EXPECT_EQ(fake.output().find("\033[?1049h"), std::string::npos) << "the screen was taken";
    EXPECT_TRUE(test_support::SameSettings(terminal->Settings(), test_support::DistinctSettings()));
    EXPECT_TRUE(fake.ScreenAsFound(test_support::kFailureLines));
    EXPECT_EQ(fake.screen().title(), "") << "a multiplexer's title was changed";
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, TerminalWithoutGraphics,
    ::testing::Combine(::testing::Values(test_support::TmuxLikeTerminal(), test_support::SilentTerminal(),
                                         test_support::LinuxConsoleLikeTerminal(), test_support::Tmux33Terminal(),
                                         test_support::ScreenTerminal()),
                       ::testing::Values("", "terminal")),
    [](const auto& test) {
        return std::string(std::get<0>(test.param).name) + (*std::get<1>(test.param) ? "_chosen" : "_automatic");
    });

// Standard input that is no terminal: not a byte of questions is written.
TEST(TerminalNotOnStandardInput, IsNotAsked) {
    int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(null, 0);
    PtyProcess::Options options;
    options.argv = {LORRY_PATH};
    options.extra_env = {"DISPLAY", "WAYLAND_DISPLAY", "GRAPH_WINDOW_SYSTEM"};
    options.stdin_kind = PtyProcess::Stdin::descriptor;
    options.stdin_fd = null;
    options.size = test_support::kRoomyTerminal;
    PtyProcess terminal(options);
    close(null);
    FakeTerminal fake(terminal);
    EXPECT_TRUE(test_support::ExitedWith(terminal.WaitForExit(test_support::kWait), 1));
    ASSERT_TRUE(fake.AwaitOutput("Window registration failed"));
    EXPECT_EQ(fake.output().find('\033'), std::string::npos);
}

// Where a window system answers, not one byte goes to the terminal.
TEST(TerminalBesideAWindowSystem, IsNotWrittenTo) {
    test_support::LorryRig rig;
    auto program = rig.Start();
    ASSERT_NE(rig.WaitForPicture(), 0u);
    test_support::ExpectAKeyEndsIt(rig, *program);
    // The terminal echoes again once given back: what comes before the
    // echo is all the program wrote.
    program->Write("@end@");
    std::optional<std::string> output = program->ReadUntil("@end@", test_support::kWait);
    ASSERT_TRUE(output);
    EXPECT_EQ(*output, "@end@");
}

}  // namespace
