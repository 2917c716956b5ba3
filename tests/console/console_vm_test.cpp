// lorry on the Linux console, in virtual machines: started by the user
// logged in on tty1 (typed on the machine's keyboard), its picture read
// from the screen, every way out tried, the console read back afterwards
// (its text on the screen, typing shown, the status and terminal settings
// the shell's next prompt reports).
#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <thread>

#include "console_screen.h"
#include "console_vm.h"
#include "hang_guard.h"
#include "lorry_surface.h"
#include "x11_probe.h"

namespace {

using namespace std::chrono_literals;
using test_support::ChannelBits;
using test_support::ConsoleText;
using test_support::ConsoleVm;
using test_support::Prompt;
using test_support::VmOptions;

constexpr std::string_view kFailureLines[] = {
    "Window registration failed", "Error: Not in graphics mode (use InitGraph and test GraphResult afterwards)"};

void SkipWithoutQemu() {
    if (access("/usr/bin/qemu-system-x86_64", X_OK) != 0)
        GTEST_SKIP() << "no /usr/bin/qemu-system-x86_64 (scripts/deps test installs it)";
}

// Types the command on tty1's shell: the settings its prompt reported
// just before.
Prompt TypeCommand(ConsoleVm& vm, const std::string& command) {
    vm.Type("\n");
    const Prompt before = vm.WaitForPrompt();
    vm.Type(command + "\n");
    return before;
}

// The whole picture on the screen, and still whole in the next few
// screendumps, a fifth of a second apart: fbcon's cursor blinks five times
// a second, and would show in one of them if it were drawn over it.
::testing::AssertionResult WaitForLorry(ConsoleVm& vm, ChannelBits precision = {}) {
    test_support::Step step("waiting for the lorry on the console's screen");
    auto shown = [&] { return test_support::LorryOnScreen(vm.TakeScreenshot(), precision); };
    if (!test_support::WaitUntil([&] { return bool(shown()); }, 120s)) return shown();
    for (int look = 0; look < 4; ++look) {
        std::this_thread::sleep_for(200ms);
        if (auto again = shown(); !again) return again << " (after the whole picture had been shown)";
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult WaitForText(ConsoleVm& vm, int terminal) {
    test_support::Step step("waiting for tty" + std::to_string(terminal) + "'s text on the screen");
    auto shown = [&] { return test_support::ScreenShowsText(vm.TakeScreenshot(), vm.ReadConsole(terminal)); };
    if (test_support::WaitUntil([&] { return bool(shown()); }, 60s)) return ::testing::AssertionSuccess();
    return shown();
}

// Starts the program on tty1 and waits for the whole picture: the prompt
// reported just before. A test goes on only when the picture came.
Prompt StartLorry(ConsoleVm& vm, ChannelBits precision = {}) {
    const Prompt before = TypeCommand(vm, "lorry");
    EXPECT_TRUE(WaitForLorry(vm, precision));
    return before;
}

// Letters typed at tty1's shell show on the screen where the terminal put
// them: the console is not left frozen. They follow the prompt alone: no
// key the program should have read was left to the shell.
void ExpectTypingShows(ConsoleVm& vm) {
    vm.Type("typed");
    EXPECT_TRUE(test_support::WaitUntil(
        [&] {
            const ConsoleText text = vm.ReadConsole();
            return text.Row(text.cursor_y).ends_with("$ typed");
        },
        60s))
        << "the letters typed never reached tty1's prompt alone:\n"
        << vm.ReadConsole().Text();
    EXPECT_TRUE(WaitForText(vm, 1));
}

// The program has ended: the shell's prompt reports `status` and the
// terminal's settings as they were before, its text is on the screen and
// typing shows.
void ExpectConsoleBack(ConsoleVm& vm, const Prompt& before, int status) {
    const Prompt after = vm.WaitForPrompt();
    EXPECT_EQ(after.status, status);
    EXPECT_EQ(after.settings, before.settings) << "the terminal's settings were not restored";
    ExpectTypingShows(vm);
}

// The picture on each kind of graphics device, at a mode where it is
// shown as it is and at one where each pixel is a 2x2 block; then a key.
struct PictureCase {
    const char* name;
    const char* device;
    int width, height;
};
void PrintTo(const PictureCase& test, std::ostream* out) { *out << test.name; }

class PictureOnDevice : public ::testing::TestWithParam<PictureCase> {};

TEST_P(PictureOnDevice, ShownWholeThenAKeyGivesTheConsoleBack) {
    SkipWithoutQemu();
    ConsoleVm vm({.device = GetParam().device, .width = GetParam().width, .height = GetParam().height});
    const Prompt before = StartLorry(vm);
    ASSERT_FALSE(HasFailure());
    vm.Type("q");
    ExpectConsoleBack(vm, before, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Devices, PictureOnDevice,
    ::testing::Values(PictureCase{"VirtioGpuScale1", "virtio-vga", 1280, 800},
                      PictureCase{"VirtioGpuPciScale2", "virtio-gpu-pci", 1920, 1080},
                      PictureCase{"BochsScale1", "bochs-display", 1280, 800},
                      PictureCase{"StandardVgaScale2", "VGA", 1920, 1200}),
    [](const auto& test) { return std::string(test.param.name); });

// A machine whose console is on the firmware's framebuffer (vesafb, no DRM
// driver loaded) in that VESA mode.
VmOptions FramebufferMachine(int vesa_mode) {
    return {.device = "VGA", .width = 1024, .height = 768, .vesa_mode = vesa_mode};
}

// A mode smaller than the picture (the device at 320x240): the picture at
// half its size, filling the screen, each pixel one of its block's colours.
TEST(SmallMode, ShowsThePictureScaledDown) {
    SkipWithoutQemu();
    ConsoleVm vm({.device = "virtio-vga", .width = 320, .height = 240});
    const Prompt before = TypeCommand(vm, "lorry");
    static const graph::Surface lorry = test_support::LorrySurface();
    const test_support::PaletteAt picture = [](int x, int y) { return static_cast<int>(lorry.pixel(x, y)); };
    auto shown = [&]() -> ::testing::AssertionResult {
        const test_support::Screen screen = vm.TakeScreenshot();
        if (screen.width != 320 || screen.height != 240)
            return ::testing::AssertionFailure() << "the screen is " << screen.width << "x" << screen.height;
        return test_support::ScaledDownPictureOnScreen(screen, picture);
    };
    EXPECT_TRUE(test_support::WaitUntil([&] { return bool(shown()); }, 120s)) << shown().message();
    vm.Type("q");
    ExpectConsoleBack(vm, before, 0);
}

// The firmware's framebuffer in 32, 24 and 16 bits a pixel (VESA modes
// 0x144, 0x118 and 0x117, all 1024x768).
struct FramebufferCase {
    const char* name;
    int vesa_mode;
    ChannelBits precision;
};
void PrintTo(const FramebufferCase& test, std::ostream* out) { *out << test.name; }

class PictureOnFramebuffer : public ::testing::TestWithParam<FramebufferCase> {};

TEST_P(PictureOnFramebuffer, ShownWholeThenAKeyGivesTheConsoleBack) {
    SkipWithoutQemu();
    ConsoleVm vm(FramebufferMachine(GetParam().vesa_mode));
    const Prompt before = StartLorry(vm, GetParam().precision);
    ASSERT_FALSE(HasFailure());
    vm.Type("q");
    ExpectConsoleBack(vm, before, 0);
}

INSTANTIATE_TEST_SUITE_P(Vesa, PictureOnFramebuffer,
                         ::testing::Values(FramebufferCase{"Rgb32", 0x344, {}},
                                           FramebufferCase{"Rgb24", 0x318, {}},
                                           FramebufferCase{"Rgb16", 0x317, {5, 6, 5}}),
                         [](const auto& test) { return std::string(test.param.name); });

// Every way out but the key, with the picture on the screen: typed at the
// console, or a signal sent from the serial line's root shell. On the
// framebuffer device the console is in graphics mode while the picture is
// shown: the ways out no handler sees (Ctrl+C, SIGKILL) are tried there
// too.
struct EndingCase {
    const char* name;
    std::vector<std::string> keys;  // pressed together on the console
    const char* signal;             // or sent by kill
    int status;                     // as the shell reports it
    bool settings_restored;         // SIGKILL leaves no handler a chance
    VmOptions machine = {};         // KMS on virtio-gpu unless given
};
void PrintTo(const EndingCase& test, std::ostream* out) { *out << test.name; }

class WayOut : public ::testing::TestWithParam<EndingCase> {};

TEST_P(WayOut, LeavesTheConsoleUsable) {
    SkipWithoutQemu();
    const EndingCase& ending = GetParam();
    ConsoleVm vm(ending.machine);
    const Prompt before = StartLorry(vm);
    ASSERT_FALSE(HasFailure());
    if (!ending.keys.empty()) {
        vm.Press(ending.keys);
    } else {
        const int program = vm.ProcessId("lorry");
        ASSERT_NE(program, -1) << "no lorry to send the signal to";
        ASSERT_EQ(vm.Run(std::string("kill -") + ending.signal + " " + std::to_string(program)).status, 0);
    }
    const Prompt after = vm.WaitForPrompt();
    EXPECT_EQ(after.status, ending.status);
    if (ending.settings_restored) {
        EXPECT_EQ(after.settings, before.settings) << "the terminal's settings were not restored";
    }
    ExpectTypingShows(vm);
}

INSTANTIATE_TEST_SUITE_P(Endings, WayOut,
                         ::testing::Values(EndingCase{"CtrlC", {"ctrl", "c"}, nullptr, 130, true},
                                           EndingCase{"CtrlBackslash", {"ctrl", "backslash"}, nullptr, 131, true},
                                           EndingCase{"Sigterm", {}, "TERM", 143, true},
                                           EndingCase{"Sighup", {}, "HUP", 129, true},
                                           EndingCase{"Sigkill", {}, "KILL", 137, false},
                                           EndingCase{"CtrlCOnFramebuffer", {"ctrl", "c"}, nullptr, 130, true,
                                                      FramebufferMachine(0x344)},
                                           EndingCase{"SigtermOnFramebuffer", {}, "TERM", 143, true,
                                                      FramebufferMachine(0x344)},
                                           EndingCase{"SigkillOnFramebuffer", {}, "KILL", 137, false,
                                                      FramebufferMachine(0x344)}),
                         [](const auto& test) { return std::string(test.param.name); });

// Switching to tty2 and back with the picture shown, by either chord, with
// KMS and on the framebuffer device (in graphics mode there).
struct SwitchCase {
    const char* name;
    std::vector<std::string> away, back;  // pressed together
    VmOptions machine = {};
};
void PrintTo(const SwitchCase& test, std::ostream* out) { *out << test.name; }

class ConsoleSwitch : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(ConsoleSwitch, OtherConsoleShowsItsTextAndTheWayBackShowsThePicture) {
    SkipWithoutQemu();
    ConsoleVm vm(GetParam().machine);
    const Prompt before = StartLorry(vm);
    ASSERT_FALSE(HasFailure());
    vm.Press(GetParam().away);
    EXPECT_TRUE(WaitForText(vm, 2));
    vm.Type("echo two\n");
    EXPECT_EQ(vm.WaitForPrompt(2).status, 0) << "the keys typed on tty2 did not reach its shell";
    EXPECT_NE(vm.ProcessId("lorry"), -1) << "the keys typed on tty2 ended the program on tty1";
    vm.Press(GetParam().back);
    EXPECT_TRUE(WaitForLorry(vm)) << "no picture on coming back without a key";
    vm.Type("q");
    ExpectConsoleBack(vm, before, 0);
}

INSTANTIATE_TEST_SUITE_P(Chords, ConsoleSwitch,
                         ::testing::Values(SwitchCase{"AltF2", {"alt", "f2"}, {"alt", "f1"}},
                                           SwitchCase{"CtrlAltF2", {"ctrl", "alt", "f2"}, {"ctrl", "alt", "f1"}},
                                           SwitchCase{"AltF2OnFramebuffer", {"alt", "f2"}, {"alt", "f1"},
                                                      FramebufferMachine(0x344)}),
                         [](const auto& test) { return std::string(test.param.name); });

// What else writes to the console while the picture is shown, the
// kernel's messages and another program writing to the terminal (as wall
// does), goes into the terminal's text and stays off the screen; it is
// there once the program has ended. With KMS, and on the framebuffer
// device, where the console is in graphics mode: the kernel prints nothing
// on a console in graphics mode, so that its message is in its log alone.
struct WritingCase {
    const char* name;
    VmOptions machine;
    bool kernel_message_in_text;
};
void PrintTo(const WritingCase& test, std::ostream* out) { *out << test.name; }

class WritingToTheConsole : public ::testing::TestWithParam<WritingCase> {};

TEST_P(WritingToTheConsole, StaysOffThePictureAndShowsAfterIt) {
    SkipWithoutQemu();
    ConsoleVm vm(GetParam().machine);
    const Prompt before = StartLorry(vm);
    ASSERT_FALSE(HasFailure());
    ASSERT_EQ(vm.Run("echo '<2>the kernel writes' >/dev/kmsg; echo 'root writes' >/dev/tty1").status, 0);
    EXPECT_TRUE(WaitForLorry(vm)) << "the picture did not stay whole under the console's writing";
    vm.Type("q");
    ExpectConsoleBack(vm, before, 0);
    const std::string text = vm.ReadConsole().Text();
    EXPECT_EQ(text.find("the kernel writes") != std::string::npos, GetParam().kernel_message_in_text) << text;
    EXPECT_NE(text.find("root writes"), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(Writers, WritingToTheConsole,
                         ::testing::Values(WritingCase{"Kms", {.kernel_messages_on_tty1 = true}, true},
                                           WritingCase{"Framebuffer",
                                                       [] {
                                                           VmOptions machine = FramebufferMachine(0x344);
                                                           machine.kernel_messages_on_tty1 = true;
                                                           return machine;
                                                       }(),
                                                       false}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(JobControl, CtrlZShowsTheShellAndFgThePicture) {
    SkipWithoutQemu();
    ConsoleVm vm;
    const Prompt before = StartLorry(vm);
    ASSERT_FALSE(HasFailure());
    vm.Press({"ctrl", "z"});
    const Prompt stopped = vm.WaitForPrompt();
    EXPECT_EQ(stopped.status, 128 + 20) << "not stopped by SIGTSTP";
    EXPECT_EQ(stopped.settings, before.settings) << "the terminal's settings were not given back while stopped";
    EXPECT_TRUE(WaitForText(vm, 1));
    vm.Type("fg\n");
    EXPECT_TRUE(WaitForLorry(vm)) << "no picture after fg";
    vm.Type("q");
    ExpectConsoleBack(vm, before, 0);
}

// A key typed while the shell still runs something before the program: it
// is waiting when the program starts, and ends it.
TEST(KeyTypedAhead, EndsTheProgram) {
    SkipWithoutQemu();
    ConsoleVm vm;
    const Prompt before = TypeCommand(vm, "sleep 2; lorry");
    vm.Type("q");
    ExpectConsoleBack(vm, before, 0);
}

// The program's failure lines, `first` and the not-in-graphics-mode line,
// right below the command that started it, and nothing else on tty1; its
// text on the screen.
void ExpectFailureLines(ConsoleVm& vm, std::string_view first) {
    const ConsoleText text = vm.ReadConsole();
    int command_row = text.cursor_y;
    while (command_row > 0 && !text.Row(command_row).ends_with("$ lorry")) --command_row;
    EXPECT_EQ(text.Row(command_row + 1), first) << text.Text();
    EXPECT_EQ(text.Row(command_row + 2), kFailureLines[1]) << text.Text();
    EXPECT_EQ(command_row + 3, text.cursor_y) << "more than the two lines on the console:\n" << text.Text();
    EXPECT_TRUE(WaitForText(vm, 1));
}

// A user outside group video may not open the graphics devices: the two
// failure lines, status 1, and on the console nothing else (none of the
// terminal's graphics questions).
TEST(NoAccess, FailsWithTheTwoLinesAndLeavesTheConsoleAlone) {
    SkipWithoutQemu();
    ConsoleVm vm({.user = "stranger"});
    const Prompt before = TypeCommand(vm, "lorry");
    const Prompt after = vm.WaitForPrompt();
    EXPECT_EQ(after.status, 1);
    EXPECT_EQ(after.settings, before.settings);
    ExpectFailureLines(vm, kFailureLines[0]);
}

// Another program holds the display (a root process that opened the DRM
// device before anyone else is its master): the program could not create
// its window, says so in the two lines, and leaves the console as it was.
TEST(DisplayHeld, FailsWithTheTwoLinesAndLeavesTheConsoleAlone) {
    SkipWithoutQemu();
    ConsoleVm vm;
    ASSERT_EQ(vm.Run("sleep 600 3<>/dev/dri/card0 >/dev/null 2>&1 & true").status, 0);
    const Prompt before = TypeCommand(vm, "lorry");
    const Prompt after = vm.WaitForPrompt();
    EXPECT_EQ(after.status, 1);
    EXPECT_EQ(after.settings, before.settings);
    ExpectFailureLines(vm, "Window creation failed");
}

// Started on tty3 while tty1 is shown (openvt without switching): tty1
// stays on the screen until the user switches to tty3, which shows the
// picture; its key there ends it.
TEST(ConsoleNotShown, ShowsThePictureOnceSwitchedTo) {
    SkipWithoutQemu();
    ConsoleVm vm;
    vm.Run("(openvt -c 3 -w /bin/lorry; echo $? >/tmp/status) >/dev/null 2>&1 & true");
    EXPECT_TRUE(test_support::WaitUntil([&] { return vm.ProcessId("lorry") != -1; }, 60s)) << "lorry never started";
    EXPECT_TRUE(WaitForText(vm, 1)) << "tty1's screen was not left alone";
    vm.Press({"alt", "f3"});
    EXPECT_TRUE(WaitForLorry(vm)) << "no picture on switching to the program's console";
    vm.Type("q");
    std::string status;
    EXPECT_TRUE(test_support::WaitUntil(
        [&] {
            const test_support::CommandResult read = vm.Run("cat /tmp/status 2>/dev/null");
            std::istringstream words(read.output);
            for (std::string word; words >> word;) status = word;
            return read.status == 0;
        },
        60s))
        << "lorry did not end at its key";
    EXPECT_EQ(status, "0");
    EXPECT_TRUE(WaitForText(vm, 3));
}

// Started from the serial line, by root: the machine's screen is not the
// program's to paint.
TEST(SerialLine, LeavesTheScreenAlone) {
    SkipWithoutQemu();
    ConsoleVm vm;
    const ConsoleText before = vm.ReadConsole();
    vm.Run("lorry", 120s);
    EXPECT_EQ(vm.ReadConsole().Text(), before.Text());
    EXPECT_TRUE(WaitForText(vm, 1));
}

}  // namespace
