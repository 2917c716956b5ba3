// The built lorry.exe read as a file: what it asks of the Windows loader.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>

#include "wine_rig.h"

namespace {

// The functions lorry.exe may import, each in Windows 7 SP1 already. Any
// other DLL, or a function not listed here, fails the test: a function
// the loader cannot find keeps the program from starting at all.
const std::map<std::string, std::set<std::string>> kWindows7Imports = {
    {"KERNEL32.dll",
     {"AddVectoredExceptionHandler", "CloseHandle", "CreateEventA", "CreateSemaphoreA", "CreateThread",
      "DeleteCriticalSection", "DuplicateHandle", "EnterCriticalSection", "FlushConsoleInputBuffer",
      "FormatMessageA", "GetConsoleMode", "GetConsoleWindow", "GetCurrentProcess", "GetCurrentProcessId",
      "GetCurrentThread", "GetCurrentThreadId", "GetHandleInformation", "GetLastError", "GetModuleHandleW",
      "GetProcAddress", "GetProcessAffinityMask", "GetStartupInfoA", "GetStdHandle", "GetSystemTimeAsFileTime",
      "GetThreadContext", "GetThreadPriority", "GetTickCount64", "InitializeCriticalSection", "IsDBCSLeadByteEx",
      "IsDebuggerPresent", "LeaveCriticalSection", "LoadLibraryW", "LocalFree", "MultiByteToWideChar",
      "OpenProcess", "OutputDebugStringA", "PeekConsoleInputW", "RaiseException", "ReadConsoleInputW",
      "ReadFile", "ReleaseSemaphore", "RemoveVectoredExceptionHandler", "ResetEvent", "ResumeThread",
      "RtlCaptureContext", "RtlLookupFunctionEntry", "RtlUnwindEx", "RtlVirtualUnwind", "SetEvent",
      "SetLastError", "SetProcessAffinityMask", "SetThreadContext", "SetThreadPriority",
      "SetUnhandledExceptionFilter", "Sleep", "SuspendThread", "SwitchToThread", "TlsAlloc", "TlsGetValue",
      "TlsSetValue", "TryEnterCriticalSection", "VirtualProtect", "VirtualQuery", "WaitForMultipleObjects",
      "WaitForSingleObject", "WideCharToMultiByte", "WriteConsoleInputW", "__C_specific_handler"}},
    {"USER32.dll",
     {"AdjustWindowRectEx", "BeginPaint", "CreateWindowExW", "DefWindowProcW", "DestroyWindow",
      "DispatchMessageW", "EndPaint", "GetDC", "GetMessageW", "GetMonitorInfoW", "GetSystemMetrics",
      "GetWindowLongPtrW", "GetWindowRect", "InvalidateRect", "LoadCursorW", "LoadIconW", "LoadImageW",
      "MessageBoxW", "MonitorFromRect", "MonitorFromWindow", "PostMessageW", "PostQuitMessage",
      "RegisterClassExW", "ReleaseDC", "SetProcessDPIAware", "SetWindowLongPtrW", "SetWindowPos",
      "ShowWindow", "UnregisterClassW", "UpdateWindow"}},
    {"GDI32.dll", {"GetDeviceCaps", "GetStockObject", "SetStretchBltMode", "StretchDIBits"}},
};

// The C runtime of every Windows since 95; mingw-w64 links against it.
const std::string kCRuntime = "msvcrt.dll";

bool IsNumber(const std::string& word) {
    return !word.empty() && word.find_first_not_of("0123456789") == std::string::npos;
}

// DLL name to imported function names, from the import tables objdump
// prints: "DLL Name: NAME", then a line "vma hint name" per function.
std::map<std::string, std::set<std::string>> Imports(const std::string& executable) {
    test_support::ChildResult dump = wine_test::RunTool({"x86_64-w64-mingw32-objdump", "-p", executable});
    EXPECT_TRUE(dump.exited && dump.status == 0) << dump.error_output;
    std::map<std::string, std::set<std::string>> imports;
    std::set<std::string>* functions = nullptr;
    std::istringstream lines(dump.output);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string first, second, third;
        words >> first >> second >> third;
        if (first == "DLL" && second == "Name:") functions = &imports[third];
        else if (line.empty()) functions = nullptr;
        else if (functions && !third.empty() && IsNumber(second)) functions->insert(third);
    }
    return imports;
}

TEST(LorryExe, ImportsNothingNewerThanWindows7) {
    std::map<std::string, std::set<std::string>> imports = Imports(wine_test::WindowsProgram("src/lorry"));
    ASSERT_TRUE(imports.contains("USER32.dll")) << "no import table read";
    for (const auto& [library, functions] : imports) {
        if (library == kCRuntime) continue;
        auto allowed = kWindows7Imports.find(library);
        ASSERT_NE(allowed, kWindows7Imports.end()) << "imports from " << library;
        for (const std::string& function : functions)
            EXPECT_TRUE(allowed->second.contains(function)) << library << " " << function << " is not in Windows 7";
    }
}

}  // namespace
