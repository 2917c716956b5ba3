/* The least a Windows console program can do between a key at its console
 * and its exit: poll the console input buffer the way KeyPressed does (the
 * handle's state asked without waiting, the core handed on while nothing
 * waits, a peek when something does, records that are not a key press
 * taken out), then discard the waiting input and return. Under Wine
 * it first writes one record and reads it back, which makes the console
 * start reading the terminal, as the console library does.
 *   console_key_floor            the console alone
 *   console_key_floor window     with a 640x480 window shown by a thread of
 *                                its own, as the lorry's: at the key the
 *                                thread is told to quit, takes the window
 *                                down and is waited for; what any program
 *                                with a window pays on its way out
 * bench/run-windows measures lorry.exe against both, under the same Wine
 * in the same run. */
#include <string.h>
#include <windows.h>

static DWORD WINAPI window_thread(void *ready)
{
    MSG message;
    HWND window = CreateWindowExW(0, L"STATIC", L"Graph window application",
                                  WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
                                  CW_USEDEFAULT, CW_USEDEFAULT, 646, 505, NULL, NULL, NULL, NULL);
    ShowWindow(window, SW_SHOWNOACTIVATE);
    /* The message queue exists now, so the quit posted at the key lands. */
    SetEvent(ready);
    while (GetMessageW(&message, NULL, 0, 0) > 0)
        DispatchMessageW(&message);
    DestroyWindow(window);
    return 0;
}

int main(int argc, char **argv)
{
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    INPUT_RECORD record = {0};
    DWORD count = 0, thread_id = 0;
    HANDLE thread = NULL;

    if (argc > 1 && strcmp(argv[1], "window") == 0) {
        HANDLE ready = CreateEventW(NULL, TRUE, FALSE, NULL);
        thread = CreateThread(NULL, 0, window_thread, ready, 0, &thread_id);
        WaitForSingleObject(ready, INFINITE);
    }
    record.EventType = FOCUS_EVENT;
    WriteConsoleInputW(input, &record, 1, &count);
    ReadConsoleInputW(input, &record, 1, &count);
    for (;;) {
        if (WaitForSingleObject(input, 0) == WAIT_TIMEOUT) {
            SwitchToThread();
            continue;
        }
        if (!PeekConsoleInputW(input, &record, 1, &count))
            return 1;
        if (count == 0)
            continue;
        if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown)
            break;
        ReadConsoleInputW(input, &record, 1, &count);
    }
    if (thread) {
        PostThreadMessageW(thread_id, WM_QUIT, 0, 0);
        WaitForSingleObject(thread, INFINITE);
    }
    FlushConsoleInputBuffer(input);
    return 0;
}
