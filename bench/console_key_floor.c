/* The least a Windows console program can do between a key at its console
 * and its exit: poll the console input buffer the way KeyPressed does (a
 * peek, the core handed on while nothing waits, records that are not a key
 * press taken out), then discard the waiting input and return. Under Wine
 * it first writes one record and reads it back, which makes the console
 * start reading the terminal, as the console library does. bench/run-windows
 * measures lorry.exe against it, under the same Wine in the same run. */
#include <windows.h>

int main(void)
{
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    INPUT_RECORD record = {0};
    DWORD count = 0;

    record.EventType = FOCUS_EVENT;
    WriteConsoleInputW(input, &record, 1, &count);
    ReadConsoleInputW(input, &record, 1, &count);
    for (;;) {
        if (!PeekConsoleInputW(input, &record, 1, &count))
            return 1;
        if (count == 0) {
            SwitchToThread();
            continue;
        }
        if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown)
            break;
        ReadConsoleInputW(input, &record, 1, &count);
    }
    FlushConsoleInputBuffer(input);
    return 0;
}
