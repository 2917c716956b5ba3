/* Keeps Wine's desktop up while bench/run-windows measures. Under Wine
 * the desktop (an explorer.exe process of the prefix) starts with the first
 * program that needs it and ends some time after the last one has gone,
 * and the console needs it to map the first key typed to a virtual key. A
 * program with a window has it up anyway; the console floor has none, and
 * would pay for starting it at its first key. A hidden window holds it. */
#include <windows.h>

int main(void)
{
    CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, NULL, NULL, NULL, NULL);
    Sleep(INFINITE);
    return 0;
}
