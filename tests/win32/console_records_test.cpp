// KeyPressed against input records written into this program's own console
// input buffer with WriteConsoleInputW, as the console writes them for the
// keyboard and the mouse. Needs a console on standard input; under Wine a
// terminal makes one (the Wine tests start it on a pseudo-terminal).
#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

#include "case_names.h"
#include "crt.h"
#include "crt_lifecycle.h"

namespace {

INPUT_RECORD Key(bool down, WORD virtual_key, wchar_t character = 0, DWORD control_keys = 0) {
    INPUT_RECORD record{};
    record.EventType = KEY_EVENT;
    KEY_EVENT_RECORD& key = record.Event.KeyEvent;
    key.bKeyDown = down;
    key.wRepeatCount = 1;
    key.wVirtualKeyCode = virtual_key;
    key.wVirtualScanCode = static_cast<WORD>(MapVirtualKeyW(virtual_key, MAPVK_VK_TO_VSC));
    key.uChar.UnicodeChar = character;
    key.dwControlKeyState = control_keys;
    return record;
}
INPUT_RECORD Down(WORD virtual_key, wchar_t character = 0, DWORD control_keys = 0) {
    return Key(true, virtual_key, character, control_keys);
}
INPUT_RECORD Up(WORD virtual_key, wchar_t character = 0, DWORD control_keys = 0) {
    return Key(false, virtual_key, character, control_keys);
}

INPUT_RECORD Focus() {
    INPUT_RECORD record{};
    record.EventType = FOCUS_EVENT;
    record.Event.FocusEvent.bSetFocus = TRUE;
    return record;
}

INPUT_RECORD MouseMove(SHORT x) {
    INPUT_RECORD record{};
    record.EventType = MOUSE_EVENT;
    record.Event.MouseEvent.dwMousePosition = {x, 3};
    record.Event.MouseEvent.dwEventFlags = MOUSE_MOVED;
    return record;
}

INPUT_RECORD MouseClick() {
    INPUT_RECORD record = MouseMove(5);
    record.Event.MouseEvent.dwButtonState = FROM_LEFT_1ST_BUTTON_PRESSED;
    record.Event.MouseEvent.dwEventFlags = 0;
    return record;
}

INPUT_RECORD Menu() {
    INPUT_RECORD record{};
    record.EventType = MENU_EVENT;
    record.Event.MenuEvent.dwCommandId = 0x100;
    return record;
}

INPUT_RECORD BufferSize() {
    INPUT_RECORD record{};
    record.EventType = WINDOW_BUFFER_SIZE_EVENT;
    record.Event.WindowBufferSizeEvent.dwSize = {80, 25};
    return record;
}

std::vector<INPUT_RECORD> Repeated(const INPUT_RECORD& record, int count) {
    return std::vector<INPUT_RECORD>(static_cast<std::size_t>(count), record);
}

std::vector<INPUT_RECORD> Then(std::vector<INPUT_RECORD> first, const std::vector<INPUT_RECORD>& more) {
    first.insert(first.end(), more.begin(), more.end());
    return first;
}

struct RecordsCase {
    const char* name;
    std::vector<INPUT_RECORD> records;
    // Index of the keystroke KeyPressed must find; -1 when there is none.
    int keystroke;
};

void PrintTo(const RecordsCase& records, std::ostream* out) { *out << records.name; }

// What the console writes for a letter key, with Wine's quirks: Escape,
// arrows and function keys carry character 0, characters outside the
// keyboard layout virtual key 0.
std::vector<RecordsCase> Cases() {
    return {
        {"letter", {Down('A', L'a')}, 0},
        {"capital_letter_with_shift", {Down(VK_SHIFT, 0, SHIFT_PRESSED), Down('A', L'A', SHIFT_PRESSED)}, 1},
        {"enter", {Down(VK_RETURN, L'\r')}, 0},
        {"escape", {Down(VK_ESCAPE)}, 0},
        {"arrow", {Down(VK_UP, 0, ENHANCED_KEY)}, 0},
        {"f1", {Down(VK_F1)}, 0},
        {"character_without_virtual_key", {Down(0, L'\u00e9')}, 0},
        {"letter_released", {Up('A', L'a')}, -1},
        {"enter_released", {Up(VK_RETURN, L'\r')}, -1},
        {"shift", {Down(VK_SHIFT, 0, SHIFT_PRESSED)}, -1},
        {"right_shift", {Down(VK_RSHIFT, 0, SHIFT_PRESSED)}, -1},
        {"ctrl", {Down(VK_CONTROL, 0, LEFT_CTRL_PRESSED)}, -1},
        {"right_ctrl", {Down(VK_CONTROL, 0, RIGHT_CTRL_PRESSED | ENHANCED_KEY)}, -1},
        {"alt", {Down(VK_MENU, 0, LEFT_ALT_PRESSED)}, -1},
        {"windows_key", {Down(VK_LWIN, 0, ENHANCED_KEY)}, -1},
        {"caps_lock", {Down(VK_CAPITAL, 0, CAPSLOCK_ON)}, -1},
        {"num_lock", {Down(VK_NUMLOCK, 0, NUMLOCK_ON | ENHANCED_KEY)}, -1},
        {"scroll_lock", {Down(VK_SCROLL, 0, SCROLLLOCK_ON)}, -1},
        {"focus", {Focus()}, -1},
        {"mouse_move", {MouseMove(4)}, -1},
        {"mouse_click", {MouseClick()}, -1},
        {"menu", {Menu()}, -1},
        {"buffer_size", {BufferSize()}, -1},
        {"all_of_them", {Up(VK_RETURN, L'\r'), Down(VK_SHIFT), Up(VK_SHIFT), Down(VK_CONTROL),
                         Down(VK_MENU), Down(VK_CAPITAL), Focus(), MouseMove(1), Menu(), BufferSize()}, -1},
        {"release_then_letter", {Up(VK_RETURN, L'\r'), Down('Q', L'q')}, 1},
        {"modifier_then_letter", {Down(VK_CONTROL, 0, LEFT_CTRL_PRESSED), Down('Q', 0x11, LEFT_CTRL_PRESSED)}, 1},
        {"mouse_then_letter", {MouseMove(1), MouseClick(), Down('Q', L'q')}, 2},
        {"letter_then_its_release", {Down('Q', L'q'), Up('Q', L'q')}, 0},
        // More than KeyPressed looks at in one go.
        {"many_mouse_moves_then_letter", Then(Repeated(MouseMove(7), 100), {Down('Q', L'q')}), 100},
        {"many_mouse_moves", Repeated(MouseMove(7), 100), -1},
    };
}

HANDLE Input() { return GetStdHandle(STD_INPUT_HANDLE); }

std::vector<INPUT_RECORD> Waiting() {
    DWORD count = 0;
    if (!GetNumberOfConsoleInputEvents(Input(), &count) || count == 0) return {};
    std::vector<INPUT_RECORD> records(count);
    if (!PeekConsoleInputW(Input(), records.data(), count, &count)) return {};
    records.resize(count);
    return records;
}

bool SameRecord(const INPUT_RECORD& a, const INPUT_RECORD& b) {
    if (a.EventType != b.EventType) return false;
    if (a.EventType != KEY_EVENT) return true;
    const KEY_EVENT_RECORD& x = a.Event.KeyEvent;
    const KEY_EVENT_RECORD& y = b.Event.KeyEvent;
    return x.bKeyDown == y.bKeyDown && x.wVirtualKeyCode == y.wVirtualKeyCode &&
           x.uChar.UnicodeChar == y.uChar.UnicodeChar && x.dwControlKeyState == y.dwControlKeyState;
}

class ConsoleInput : public ::testing::Test {
protected:
    static void SetUpTestSuite() { crt::StartCrt(); }
    static void TearDownTestSuite() { crt::StopCrt(); }

    void SetUp() override {
        DWORD mode = 0;
        ASSERT_TRUE(GetConsoleMode(Input(), &mode)) << "standard input is not a console";
        ASSERT_TRUE(FlushConsoleInputBuffer(Input()));
    }

    static void Write(const std::vector<INPUT_RECORD>& records) {
        DWORD written = 0;
        ASSERT_TRUE(WriteConsoleInputW(Input(), records.data(), static_cast<DWORD>(records.size()), &written));
        ASSERT_EQ(written, records.size());
    }
};

class ConsoleRecords : public ConsoleInput, public ::testing::WithParamInterface<RecordsCase> {};

// True only for a keystroke; what lies in front of it is taken out, the
// keystroke and what follows it stay, so asking again gives the same answer.
TEST_P(ConsoleRecords, KeyPressedFindsTheKeystrokeAndLeavesIt) {
    const RecordsCase& param = GetParam();
    Write(param.records);
    bool expected = param.keystroke >= 0;
    EXPECT_EQ(KeyPressed(), expected);
    EXPECT_EQ(KeyPressed(), expected) << "asked again";

    std::vector<INPUT_RECORD> left = Waiting();
    std::size_t from = expected ? static_cast<std::size_t>(param.keystroke) : param.records.size();
    ASSERT_EQ(left.size(), param.records.size() - from) << "records left in the buffer";
    for (std::size_t index = 0; index < left.size(); ++index)
        EXPECT_TRUE(SameRecord(left[index], param.records[from + index])) << "record " << from + index;
}

INSTANTIATE_TEST_SUITE_P(Table, ConsoleRecords, ::testing::ValuesIn(Cases()), graph::testing::CaseName());

TEST_F(ConsoleInput, AnEmptyBufferIsNoKeystroke) {
    EXPECT_FALSE(KeyPressed());
    EXPECT_TRUE(Waiting().empty());
}

// A release that comes in later does not hide a keystroke that follows it.
TEST_F(ConsoleInput, AKeystrokeAfterEarlierPollsIsSeen) {
    Write({Up(VK_RETURN, L'\r')});
    EXPECT_FALSE(KeyPressed());
    Write({Down(VK_SHIFT, 0, SHIFT_PRESSED)});
    EXPECT_FALSE(KeyPressed());
    Write({Down('Z', L'Z', SHIFT_PRESSED)});
    EXPECT_TRUE(KeyPressed());
}

// The exit handling takes out whatever waits, the keystroke included.
TEST_F(ConsoleInput, TheExitHandlingDiscardsTheWaitingInput) {
    Write({Down('Q', L'q'), Up('Q', L'q'), Down('W', L'w')});
    ASSERT_TRUE(KeyPressed());
    crt::StopCrt();
    EXPECT_TRUE(Waiting().empty());
    EXPECT_FALSE(KeyPressed());
}

// The input mode is left as found: processed input on, so that Ctrl+C
// stays the console's own business.
TEST_F(ConsoleInput, TheInputModeIsLeftAsFound) {
    DWORD before = 0;
    ASSERT_TRUE(GetConsoleMode(Input(), &before));
    Write({Up(VK_RETURN, L'\r'), Down('Q', L'q')});
    KeyPressed();
    crt::StopCrt();
    DWORD after = 0;
    ASSERT_TRUE(GetConsoleMode(Input(), &after));
    EXPECT_EQ(after, before);
    EXPECT_TRUE(after & ENABLE_PROCESSED_INPUT);
}

}  // namespace
