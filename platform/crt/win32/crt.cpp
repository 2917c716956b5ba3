// The console library on Windows: KeyPressed over the console input buffer
// on standard input.
//
// A console hands its input over as records: key presses and releases,
// focus, menu, mouse and buffer-size events. KeyPressed peeks at them, takes
// out those in front of the first keystroke so that they cannot hide a later
// one, and leaves the keystroke itself in the buffer. The input mode is left
// as found: with processed input on, as consoles start, Ctrl+C and
// Ctrl+Break never reach the buffer, and the system's default handling ends
// the process. At exit the input still waiting is discarded, so that the
// key that ended the wait does not reach the command prompt.
//
// Standard input that is not a console (a pipe, a file, NUL) is watched by
// a thread of our own blocked in a one-byte read, since a pipe cannot be
// peeked at under Wine. The byte, or the end of input, is the keystroke.
#include "crt.h"

#include <windows.h>

#include <atomic>

#include "crt_lifecycle.h"

namespace crt {
namespace {

enum class Input {
    none,     // no standard input: nothing to wait for
    console,  // a console input buffer
    stream,   // a pipe, a file or a device, read by the watching thread
};

// Both set once by StartCrt, before main() and before any other thread.
Input input_kind = Input::none;
HANDLE input = nullptr;

// Set by the watching thread once its read has returned.
std::atomic<bool> stream_ended{false};

// Records looked at per peek; a longer queue takes several rounds.
constexpr DWORD kPeekBatch = 32;

// Keys that only change what other keys mean, and the lock keys.
bool IsModifier(WORD virtual_key) {
    switch (virtual_key) {
        case VK_SHIFT: case VK_LSHIFT: case VK_RSHIFT:
        case VK_CONTROL: case VK_LCONTROL: case VK_RCONTROL:
        case VK_MENU: case VK_LMENU: case VK_RMENU:
        case VK_LWIN: case VK_RWIN:
        case VK_CAPITAL: case VK_NUMLOCK: case VK_SCROLL:
            return true;
        default:
            return false;
    }
}

// Decided on the virtual key, never on the character: under Wine, Escape,
// the arrows and the function keys come with character 0, and characters
// outside the keyboard layout with virtual key 0.
bool IsKeystroke(const INPUT_RECORD& record) {
    if (record.EventType != KEY_EVENT) return false;
    const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
    return key.bKeyDown && !IsModifier(key.wVirtualKeyCode);
}

// Takes the first `count` records out of the buffer. They have just been
// peeked at, so the read does not wait.
void DiscardRecords(DWORD count) {
    if (count == 0) return;
    INPUT_RECORD discarded[kPeekBatch];
    DWORD read = 0;
    ReadConsoleInputW(input, discarded, count, &read);
}

// True when a keystroke waits in the console's buffer; the records in front
// of it are taken out, the keystroke stays. A console that can no longer be
// read counts as a keystroke, so that a waiting program ends.
bool ConsoleKeystrokeWaiting() {
    // The input handle is signalled while the buffer holds records. Asking
    // that first costs far less than a peek when nothing waits, the common
    // case (under Wine a peek is a round trip to the console's process).
    if (WaitForSingleObject(input, 0) == WAIT_TIMEOUT) return false;
    INPUT_RECORD records[kPeekBatch];
    for (;;) {
        DWORD count = 0;
        if (!PeekConsoleInputW(input, records, kPeekBatch, &count)) return true;
        if (count == 0) return false;
        DWORD first = 0;
        while (first < count && !IsKeystroke(records[first])) ++first;
        DiscardRecords(first);
        if (first < count) return true;
    }
}

// NOTE: Wine's console starts reading a Unix terminal on standard input
// only at the first read request. Until then nothing of what is typed shows
// up in the buffer, so no peek ever sees a key, and the terminal stays in
// cooked mode with echo. One harmless record, a focus event, written and
// read back makes that first request. It is read back only while it is
// first in line, so that a key typed before start-up stays for the first
// poll. Windows fills the buffer by itself, so this is done under Wine only.
bool RunningUnderWine() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

void StartWineConsoleReading() {
    INPUT_RECORD focus{};
    focus.EventType = FOCUS_EVENT;
    focus.Event.FocusEvent.bSetFocus = TRUE;
    DWORD count = 0;
    if (!WriteConsoleInputW(input, &focus, 1, &count) || count != 1) return;
    INPUT_RECORD first{};
    if (PeekConsoleInputW(input, &first, 1, &count) && count == 1 && first.EventType == FOCUS_EVENT)
        ReadConsoleInputW(input, &first, 1, &count);
}

// The watching thread: one blocking read, then the flag. The byte read is
// lost to the program's successors; a console keeps its keystroke, a pipe
// cannot. ExitProcess ends the thread wherever it is, so a read that never
// returns does not keep the process alive.
DWORD WINAPI WatchStream(void*) {
    char byte;
    DWORD read = 0;
    ReadFile(input, &byte, 1, &read, nullptr);
    stream_ended = true;
    return 0;
}

void StartStreamWatch() {
    // A small stack: the thread holds one byte.
    HANDLE thread = CreateThread(nullptr, 64 * 1024, WatchStream, nullptr,
                                 STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (thread == nullptr) {
        stream_ended = true;  // nothing could ever end the wait
        return;
    }
    CloseHandle(thread);
}

// Programs call KeyPressed in a tight loop. When nothing is waiting, let
// whatever else is ready to run on this core go first (the window thread,
// and under Wine the console and the server): the loop then takes only the
// time nobody else wants.
bool OrYield(bool waiting) {
    if (!waiting) SwitchToThread();
    return waiting;
}

}  // namespace

void StartCrt() {
    input = GetStdHandle(STD_INPUT_HANDLE);
    if (input == nullptr || input == INVALID_HANDLE_VALUE) {
        input_kind = Input::none;
        return;
    }
    DWORD mode = 0;
    if (GetConsoleMode(input, &mode)) {
        input_kind = Input::console;
        if (RunningUnderWine()) StartWineConsoleReading();
        return;
    }
    input_kind = Input::stream;
    StartStreamWatch();
}

// Discards what waits in the console: the keystroke that ended the wait,
// its release and whatever was typed after it. The console outlives us
// when a command prompt started us, and would hand all of it over to the
// prompt.
void StopCrt() {
    if (input_kind == Input::console) FlushConsoleInputBuffer(input);
}

}  // namespace crt

bool KeyPressed() {
    using crt::Input;
    switch (crt::input_kind) {
        case Input::console:
            return crt::OrYield(crt::ConsoleKeystrokeWaiting());
        case Input::stream:
            return crt::OrYield(crt::stream_ended.load());
        case Input::none:
            return true;
    }
    return true;
}
