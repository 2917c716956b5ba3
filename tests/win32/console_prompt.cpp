// Stands in for the command prompt a program is started from: runs the
// command line that follows its own name as a child in the same console,
// waits for it to end and then writes one line with what a prompt would
// find afterwards:
//   status=N pending=N mode_kept=0|1
// the child's exit code, the input records left waiting in the console,
// and whether the console's input mode is as it was before the child.
// Like a prompt it outlives Ctrl+C and Ctrl+Break, which the console sends
// to every process attached to it.
#include <windows.h>

#include <cstdio>

namespace {

BOOL WINAPI OutliveControlEvents(DWORD) { return TRUE; }

// The command line after the program's own name, as Windows passes it.
wchar_t* ChildCommandLine() {
    wchar_t* line = GetCommandLineW();
    bool quoted = false;
    for (; *line != L'\0'; ++line) {
        if (*line == L'"') quoted = !quoted;
        if (*line == L' ' && !quoted) break;
    }
    while (*line == L' ') ++line;
    return line;
}

}  // namespace

int main() {
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode_before = 0;
    if (!GetConsoleMode(input, &mode_before)) {
        std::fputs("console_prompt: standard input is not a console\n", stderr);
        return 2;
    }
    SetConsoleCtrlHandler(OutliveControlEvents, TRUE);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    if (!CreateProcessW(nullptr, ChildCommandLine(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &child)) {
        std::fprintf(stderr, "console_prompt: cannot start the child (error %lu)\n", GetLastError());
        return 2;
    }
    WaitForSingleObject(child.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(child.hProcess, &status);

    DWORD pending = 0;
    GetNumberOfConsoleInputEvents(input, &pending);
    DWORD mode_after = 0;
    GetConsoleMode(input, &mode_after);
    std::printf("status=%lu pending=%lu mode_kept=%d\n", status, pending, mode_after == mode_before);
    return 0;
}
