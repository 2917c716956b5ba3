// The built lorry.exe read as a file: what it asks of the Windows loader,
// and the resources Windows reads from it (through resource_probe, run
// under Wine).
#include <gtest/gtest.h>

#include <cstdint>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "lorry_program.h"
#include "wine_rig.h"

namespace {

// The functions lorry.exe may import, each in Windows 7 SP1 already. Any
// other DLL, or a function not listed here, fails the test: a function
// the loader cannot find keeps the program from starting at all.
const std::map<std::string, std::set<std::string>> kWindows7Imports = {
    {"KERNEL32.dll",
     {"AddVectoredExceptionHandler", "CloseHandle", "CreateEventA", "CreateSemaphoreA", "CreateThread",
      "DeleteCriticalSection", "DuplicateHandle", "EnterCriticalSection", "EnumResourceNamesW",
      "FlushConsoleInputBuffer",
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
      "GetWindowLongPtrW", "GetWindowRect", "InvalidateRect", "IsIconic", "IsWindowVisible", "LoadCursorW",
      "LoadIconW", "LoadImageW",
      "MessageBoxW", "MonitorFromRect", "MonitorFromWindow", "PostMessageW", "PostQuitMessage",
      "RegisterClassExW", "ReleaseDC", "SetProcessDPIAware", "SetWindowLongPtrW", "SetWindowPos",
      "ShowWindow", "UnregisterClassW", "UpdateWindow"}},
    {"GDI32.dll", {"GetDeviceCaps", "GetStockObject", "SetStretchBltMode", "StretchDIBits"}},
};

// The C runtime of every Windows since 95; mingw-w64 links against it.
const std::string kCRuntime = "msvcrt.dll";

// An empty word is no number, so a line with fewer than two words never counts as an import. A
// column heading fails here too, since its second word isn't made of digits only.
bool IsNumber(const std::string& word) {
    return !word.empty() && word.find_first_not_of("0123456789") == std::string::npos;
}

// DLL name to imported function names, from the import tables objdump
// prints: "DLL Name: NAME", then a line "vma hint name" per function.
std::map<std::string, std::set<std::string>> Imports(const std::string& executable) {
    // The checks in this helper are EXPECT, not ASSERT, because ASSERT only works in a function
    // returning void. After a failed dump the caller still gets a map, perhaps an empty one.
    test_support::ChildResult dump = wine_test::RunTool({"x86_64-w64-mingw32-objdump", "-p", executable});
    EXPECT_TRUE(dump.exited && dump.status == 0) << dump.error_output;
    std::map<std::string, std::set<std::string>> imports;
    // Points at the set of the DLL being read, or is null outside a table. Adding further DLLs
    // doesn't invalidate it, because a std::map leaves its elements in place on insertion.
    std::set<std::string>* functions = nullptr;
    std::istringstream lines(dump.output);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string first, second, third;
        // Words a line doesn't have stay empty, which the test on `third` below relies on.
        words >> first >> second >> third;
        // The index creates the entry even if no function follows, so such a DLL is still checked
        // against the list; a DLL named twice gets one merged set. For example, "DLL Name:
        // USER32.dll" selects that set, and a following "8c3a 12 IsIconic" adds IsIconic to it.
        // The empty line closes the table, so that later parts of the dump with a number in second
        // place aren't taken for functions.
        if (first == "DLL" && second == "Name:") functions = &imports[third];
        else if (line.empty()) functions = nullptr;
        else if (functions && !third.empty() && IsNumber(second)) functions->insert(third);
    }
    return imports;
}

TEST(LorryExe, ImportsNothingNewerThanWindows7) {
    std::map<std::string, std::set<std::string>> imports = Imports(wine_test::WindowsProgram("src/lorry"));
    // With an empty map the loop below would pass without checking anything. A program that opens
    // a window must import from USER32.dll, so its absence means that the dump wasn't understood.
    ASSERT_TRUE(imports.contains("USER32.dll")) << "no import table read";
    for (const auto& [library, functions] : imports) {
        if (library == kCRuntime) continue;
        // The lookup is case-sensitive, so the list must spell each DLL as the import table does.
        // The ASSERT after it has to stop the test, since the loop dereferences `allowed`;
        // unlisted functions, by contrast, are all reported.
        auto allowed = kWindows7Imports.find(library);
        ASSERT_NE(allowed, kWindows7Imports.end()) << "imports from " << library;
        for (const std::string& function : functions)
            EXPECT_TRUE(allowed->second.contains(function)) << library << " " << function << " is not in Windows 7";
    }
}

const std::string kLorryExe = wine_test::WindowsProgram("src/lorry");

TEST(LorryExe, CarriesNoDebugSections) {
    test_support::ChildResult sections = wine_test::RunTool({"x86_64-w64-mingw32-objdump", "-h", kLorryExe});
    ASSERT_TRUE(sections.exited && sections.status == 0) << sections.error_output;
    // Shows that there is a section table to search: the next check, which looks for something
    // absent, would also pass on empty output. That one matches a prefix, so .debug_info and
    // .debug_line both count.
    EXPECT_NE(sections.output.find(" .text "), std::string::npos) << "no section table read";
    EXPECT_EQ(sections.output.find(" .debug_"), std::string::npos) << sections.output;
}

// What resource_probe prints about lorry.exe; empty when it failed.
std::string Resources(const std::vector<std::string>& what) {
    // The program's path comes first, then the request and its arguments. `what` must not be
    // empty, as its first element is named in the failure message.
    std::vector<std::string> args = {kLorryExe};
    args.insert(args.end(), what.begin(), what.end());
    test_support::ChildResult probe = wine_test::RunTool(wine_test::UnderWine("tests/win32/resource_probe", args));
    EXPECT_TRUE(probe.exited && probe.status == 0) << "resource_probe " << what[0] << ": " << probe.error_output;
    // The callers compare whole lines ending in "\n", which a carriage return before it would
    // break.
    return wine_test::WithLinuxLineEnds(probe.output);
}

TEST(LorryExe, ManifestDeclaresSystemsDpiAwarenessControlsAndLevel) {
    ASSERT_TRUE(wine_test::WineStageReady());
    const std::string manifest = Resources({"manifest"});
    // Each part is looked for on its own, so the order and layout of the manifest are free. The
    // two DPI entries start at the tail of their namespace, so whatever precedes "WindowsSettings"
    // in it doesn't matter.
    for (const char* part : {
             "Id=\"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}\"",  // Windows 7
             "Id=\"{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}\"",  // Windows 8
             "Id=\"{1f676c76-80e1-4239-95bb-83d0f6d0da78}\"",  // Windows 8.1
             "Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"",  // Windows 10 and 11
             "WindowsSettings\">true/pm</dpiAware>",
             "WindowsSettings\">PerMonitorV2,PerMonitor</dpiAwareness>",
             "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"",
             "level=\"asInvoker\"",
         })
        EXPECT_NE(manifest.find(part), std::string::npos) << "no " << part << " in\n" << manifest;
}

TEST(LorryExe, VersionInformationNamesTheProductAndItsVersion) {
    ASSERT_TRUE(wine_test::WineStageReady());
    const std::string version = Resources({"version"});
    // LORRY_VERSION has to be a string literal, as it is joined to the text before it at compile
    // time. The line end added in the search makes the value match to its end: 1.2 is not found in
    // 1.20.
    for (std::string line : {"ProductName=lorry", "ProductVersion=" LORRY_VERSION, "FileVersion=" LORRY_VERSION})
        EXPECT_NE(version.find(line + "\n"), std::string::npos) << "no " << line << " in\n" << version;
    // Searched without a line end, so the description may go on after "lorry".
    EXPECT_NE(version.find("FileDescription=lorry"), std::string::npos) << version;
}

// resource_probe draws the icon on magenta, which is no palette colour.
constexpr int kIconSize = 32;
const test_support::PixelRgb kBackdrop{255, 0, 255};

struct IconImage {
    std::string sizes;
    std::vector<test_support::PixelRgb> pixels;  // rows top to bottom
};

// The first line is kept whole as the sizes; every word after it is one pixel in hexadecimal.
// Empty output gives an empty `sizes` and no pixels, and a word that doesn't start as a
// hexadecimal number makes std::stoul throw, which fails the test.
IconImage ReadIcon(const std::string& output) {
    IconImage icon;
    std::istringstream lines(output);
    std::getline(lines, icon.sizes);
    for (std::string pixel; lines >> pixel;) {
        unsigned long rgb = std::stoul(pixel, nullptr, 16);
        // Red is in the high byte and blue in the low one: ff00ff gives 255, 0, 255, which is
        // kBackdrop. The shift binds tighter than the mask, so green is shifted down first and
        // then cut to eight bits.
        icon.pixels.push_back({static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8 & 0xff),
                               static_cast<std::uint8_t>(rgb & 0xff)});
    }
    return icon;
}

TEST(LorryExe, IconInFourSizesShowsTheLorryAt32Pixels) {
    ASSERT_TRUE(wine_test::WineStageReady());
    IconImage icon = ReadIcon(Resources({"icon", std::to_string(kIconSize)}));
    EXPECT_EQ(icon.sizes, "sizes 16 32 48 256");
    // Must stop the test on a mismatch, because the lambda below indexes the pixels without a
    // bounds check. 32 by 32 makes 1024 pixels.
    ASSERT_EQ(icon.pixels.size(), std::size_t(kIconSize * kIconSize));
    EXPECT_TRUE(wine_test::IconShowsTheLorry(
        [&](int column, int row) {
            // Pixels are stored row after row, so column 2 of row 1 is at 1 * 32 + 2 = 34. The
            // backdrop is sorted out before the palette lookup, since it stands for the
            // see-through part of the icon.
            const test_support::PixelRgb& shown = icon.pixels[row * kIconSize + column];
            return shown == kBackdrop ? wine_test::kTransparent : test_support::PaletteIndex(shown);
        },
        kIconSize));
}

}  // namespace
