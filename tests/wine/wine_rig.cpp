/*
 * Starts Windows programs under Wine and checks from the Linux side what they show, by running
 * command-line tools to their end and parsing their output. RunTool is the base for the xdotool
 * searches and clicks, the registry edits and the window_probe helper; StartOnTerminal instead
 * keeps a program running for the line readers. A picture check goes from FindClientArea, which
 * gives screen coordinates, through ScreenPicture, which turns screen pixels into palette indices,
 * to LorryShown. The icon check needs no screen: it compares icon pixels with a picture drawn in
 * this process. WINEPREFIX must be set before desktops are waited for, which WineStageReady
 * checks.
 */
#include "wine_rig.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

#include "graph.h"
#include "lorry_drawing.h"
#include "lorry_program.h"

namespace wine_test {
namespace {

using namespace std::chrono_literals;
using test_support::ChildProcess;
using test_support::ChildResult;

// ChildProcess wants a path; tools are found the way a shell finds them.
std::string InPath(const std::string& name) {
    std::istringstream folders(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        std::string path = folder + "/" + name;
        if (access(path.c_str(), X_OK) == 0) return path;
    }
    // Found nowhere: the bare name goes on, so the failure shows up when the tool is started.
    return name;
}

bool Succeeded(const ChildResult& result) { return result.exited && result.status == 0; }

}  // namespace

// argv must not be empty. Its first element is looked up in this process's PATH, even if the
// changes give the tool another one.
ChildResult RunTool(std::vector<std::string> argv, const test_support::EnvironmentChanges& changes) {
    argv[0] = InPath(argv[0]);
    ChildProcess tool(argv, changes);
    return tool.Wait(20s);
}

std::string WindowsProgram(std::string_view path) {
    return std::string(WINDOWS_BUILD_DIR) + "/" + std::string(path) + ".exe";
}

// The program's path stays second, right after wine: StartOnTerminal takes it from there for its
// messages.
std::vector<std::string> UnderWine(std::string_view path, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {InPath("wine"), WindowsProgram(path)};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

bool WroteToTerminal(test_support::PtyProcess& program, std::chrono::milliseconds limit) {
    return program.AwaitOutput(limit);
}

// Both starts get the same wait, so with the default check a silent program costs twice first_wait
// before the failure is recorded.
std::unique_ptr<test_support::PtyProcess> StartOnTerminal(const test_support::PtyProcess::Options& options,
                                                          const StartedCheck& started,
                                                          std::chrono::milliseconds first_wait) {
    // The program Wine runs, for the lines: argv is wine, the program, ...
    const std::string& what = options.argv.at(options.argv.size() > 1 ? 1 : 0);
    auto program = std::make_unique<test_support::PtyProcess>(options);
    if (started(*program, first_wait)) return program;
    std::fprintf(stderr, "Wine did not start %s within %lld s: retried\n", what.c_str(),
                 static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(first_wait).count()));
    // A session leader on its terminal: its process group is what it started.
    kill(-program->pid(), SIGKILL);
    // The first terminal and its process are let go before the second start, so the two never
    // overlap.
    program.reset();
    program = std::make_unique<test_support::PtyProcess>(options);
    // ADD_FAILURE does not leave the function: the caller still gets a program object, never null,
    // and its later waits run on the silent program.
    if (!started(*program, first_wait))
        ADD_FAILURE() << "Wine did not start " << what << " twice, " << first_wait.count() << " ms each";
    return program;
}

::testing::AssertionResult WineStageReady() {
    for (const char* name : {"WINEPREFIX", "DISPLAY"})
        if (!std::getenv(name))
            return ::testing::AssertionFailure() << name << " is not set: run these tests through scripts/test-windows";
    return ::testing::AssertionSuccess();
}

// What a line written to the terminal shows: CSI sequences (ESC [
// parameters, then a byte from @ to ~) dropped, except cursor forward,
// which Wine's console writes for runs of spaces; carriage returns dropped.
std::string PlainText(std::string_view text) {
    std::string plain;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') continue;
        // An escape that ends the text or is not followed by [ is kept as an ordinary character.
        if (text[i] != '\x1b' || i + 1 == text.size() || text[i + 1] != '[') {
            plain += text[i];
            continue;
        }
        std::size_t start = i + 2;
        // Moves the outer index onto the final byte, which the outer loop then steps over. A
        // sequence cut off by the end of the text runs i to the end and is dropped.
        for (i = start; i < text.size() && !(text[i] >= '@' && text[i] <= '~'); ++i) {
        }
        if (i < text.size() && text[i] == 'C') {
            // "a", ESC [3C, "b" becomes "a", three spaces, "b". Without a parameter atoi gives 0,
            // which is raised to 1, as a bare ESC [C moves one column.
            int count = std::atoi(std::string(text.substr(start, i - start)).c_str());
            plain.append(static_cast<std::size_t>(std::max(count, 1)), ' ');
        }
    }
    return plain;
}

std::optional<std::string> ReadConsoleLine(test_support::PtyProcess& program, std::chrono::milliseconds limit) {
    std::optional<std::string> line = program.ReadUntil("\n", limit);
    if (!line) return std::nullopt;
    line->pop_back();
    return PlainText(*line);
}

// The limit covers the whole search, not each line. Lines read on the way are used up, so a
// repeated call with the same prefix waits for a further line.
bool AwaitConsoleLine(test_support::PtyProcess& program, std::string_view prefix, std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Once the deadline has passed the wait is 0 rather than negative.
        std::optional<std::string> line = ReadConsoleLine(program, std::max(left, 0ms));
        if (!line) return false;
        if (line->starts_with(prefix)) return true;
    }
}

// xdotool's exit status is not looked at: no match and a failed search both give an empty list.
std::vector<xcb_window_t> VisibleWindows(pid_t pid, const std::string& title_pattern) {
    std::vector<std::string> search = {"xdotool", "search", "--onlyvisible"};
    if (pid != 0) search.insert(search.end(), {"--pid", std::to_string(pid)});
    search.insert(search.end(), {"--name", title_pattern});
    ChildResult found = RunTool(search);
    std::vector<xcb_window_t> windows;
    std::istringstream ids(found.output);
    for (unsigned long id = 0; ids >> id;) windows.push_back(static_cast<xcb_window_t>(id));
    return windows;
}

// One xdotool run does it all in order: move, left click, keys. The keys come last because the key
// command takes the arguments after it as key names.
bool ClickAndType(xcb_window_t window, int x, int y, const std::vector<std::string>& keys) {
    std::vector<std::string> argv = {"xdotool", "mousemove", "--window", std::to_string(window), std::to_string(x),
                                     std::to_string(y), "click", "1", "key", "--delay", "20"};
    argv.insert(argv.end(), keys.begin(), keys.end());
    return Succeeded(RunTool(argv));
}

RegistryValue::RegistryValue(std::string key, std::string name, unsigned value)
    : key_(std::move(key)), name_(std::move(name)) {
    Set("REG_DWORD", std::to_string(value));
}

RegistryValue::RegistryValue(std::string key, std::string name, const char* value)
    : key_(std::move(key)), name_(std::move(name)) {
    Set("REG_SZ", value);
}

// /f overwrites without asking, as nobody could answer a prompt. A failure is recorded but the
// object still exists, and its destructor still tries to delete.
void RegistryValue::Set(const std::string& type, const std::string& value) {
    ChildResult added = RunTool({"wine", "reg", "add", key_, "/v", name_, "/t", type, "/d", value, "/f"});
    EXPECT_TRUE(Succeeded(added)) << "cannot set " << key_ << "\\" << name_;
}

// Deletes the value rather than putting back an earlier one, so it suits values the prefix does
// not otherwise hold.
RegistryValue::~RegistryValue() { RunTool({"wine", "reg", "delete", key_, "/v", name_, "/f"}); }

namespace {

// The kernel separates the entries with NUL bytes. A process that has gone or may not be read
// gives an empty list.
std::vector<std::string> EnvironmentOf(const std::filesystem::path& process) {
    std::ifstream file(process / "environ");
    std::vector<std::string> variables;
    for (std::string variable; std::getline(file, variable, '\0');) variables.push_back(variable);
    return variables;
}

// Only the first argument of the command line is searched. With an unreadable environment the
// prefix cannot match, so such a process does not count.
bool IsDesktopWithoutDisplay(const std::filesystem::path& process, const std::string& our_prefix) {
    std::ifstream command_line(process / "cmdline");
    std::string command;
    std::getline(command_line, command, '\0');
    if (command.find("explorer.exe") == std::string::npos) return false;
    bool ours = false;
    bool display = false;
    for (const std::string& variable : EnvironmentOf(process)) {
        ours = ours || variable == our_prefix;
        // "DISPLAY=" alone is 8 characters long, so an empty value counts as no display.
        display = display || (variable.starts_with("DISPLAY=") && variable.size() > 8);
    }
    return ours && !display;
}

// Entries of /proc that are not processes have no cmdline below them and fall out by the empty
// command.
bool AnyDesktopWithoutDisplay() {
    const std::string our_prefix = std::string("WINEPREFIX=") + std::getenv("WINEPREFIX");
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error))
        if (IsDesktopWithoutDisplay(entry.path(), our_prefix)) return true;
    return false;
}

}  // namespace

bool WaitForDesktopsWithoutDisplayToEnd() {
    return test_support::WaitUntil([] { return !AnyDesktopWithoutDisplay(); }, 30s);
}

std::string WithLinuxLineEnds(std::string text) {
    // After the erase, at stands on the line feed, so the search moves on. Only the carriage
    // return right before a line feed goes; a lone one stays.
    for (std::size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos;) text.erase(at, 1);
    return text;
}

std::optional<std::string> ProbeWindow(std::string_view title, std::string_view command) {
    ChildResult result = RunTool(UnderWine("tests/win32/window_probe", {std::string(title), std::string(command)}));
    if (!Succeeded(result)) return std::nullopt;
    return WithLinuxLineEnds(result.output);
}

std::optional<ClientArea> FindClientArea(std::string_view title) {
    std::optional<std::string> output = ProbeWindow(title, "client-area");
    if (!output) return std::nullopt;
    ClientArea area;
    std::istringstream numbers(*output);
    if (!(numbers >> area.x >> area.y >> area.width >> area.height)) return std::nullopt;
    return area;
}

std::optional<ClientArea> WaitForClientArea(std::string_view title) {
    std::optional<ClientArea> area;
    // The predicate stores each answer in area, so after a timeout it holds the last failed
    // lookup, nullopt.
    test_support::WaitUntil([&] { return (area = FindClientArea(title)).has_value(); }, 20s);
    return area;
}

test_support::PaletteAt ScreenPicture(test_support::X11Probe& probe, const ClientArea& area, int scale) {
    // One snapshot of the screen, shared by all copies of the returned function and kept alive by
    // them after this call returns.
    auto pixels = std::make_shared<std::vector<test_support::PixelRgb>>(
        probe.ReadArea(probe.root(), area.x, area.y, area.width, area.height));
    const int width = area.width;
    // If fewer pixels came back than the area holds, every lookup gives -1 instead of reading past
    // the end.
    const bool complete = pixels->size() == static_cast<std::size_t>(area.width) * static_cast<std::size_t>(area.height);
    return [pixels, width, scale, complete](int x, int y) {
        if (!complete) return -1;
        auto at = [&](int dx, int dy) {
            // At scale 2 and width 1280, surface pixel (3, 1) with dx 1, dy 0 is index 2 * 1280 +
            // 6 + 1 = 2567.
            return (*pixels)[static_cast<std::size_t>((y * scale + dy) * width + x * scale + dx)];
        };
        for (int dy = 0; dy < scale; ++dy)
            for (int dx = 0; dx < scale; ++dx)
                if (!(at(dx, dy) == at(0, 0))) return -1;
        return test_support::PaletteIndex(at(0, 0));
    };
}

::testing::AssertionResult LorryShown(test_support::X11Probe& probe, const ClientArea& area, int scale) {
    // A wrong size fails at once; only the picture is waited for.
    if (area.width != 640 * scale || area.height != 480 * scale)
        return ::testing::AssertionFailure() << "client area " << area.width << "x" << area.height;
    // Reads the screen anew on each call, which is what makes retrying useful.
    auto matches = [&] {
        return test_support::LorryPictureMatches(ScreenPicture(probe, area, scale), test_support::kYellow);
    };
    test_support::WaitUntil([&] { return bool(matches()); });
    // Compared once more after the wait, so that a failure carries the message of the latest
    // picture.
    return matches();
}

}  // namespace wine_test

namespace wine_test {
namespace {

constexpr int kIconLeft = 145, kIconTop = 195, kIconSide = 240;

// The picture, drawn once into the headless library's surface.
void DrawPictureOnce() {
    // The static initialiser runs on the first call only; later icon checks in the process read
    // the same surface.
    static bool drawn = [] {
        std::int16_t driver = Detect, mode = 0;
        InitGraph(driver, mode, "");
        test_support::DrawLorry();
        return true;
    }();
    (void)drawn;
}

// The colour of the picture all over the part an icon pixel shows, with a
// pixel to spare on every side; -1 where the part is not of one colour.
int UniformColour(int column, int row, int size) {
    // For size 32 the step is 7.5: column 1 covers x 152 to 159, and left 151 and right 160 are
    // the spare pixels.
    const double step = double(kIconSide) / size;
    int left = kIconLeft + int(std::floor(column * step)) - 1, right = kIconLeft + int(std::ceil((column + 1) * step));
    int top = kIconTop + int(std::floor(row * step)) - 1, bottom = kIconTop + int(std::ceil((row + 1) * step));
    int colour = GetPixel(std::int16_t(left), std::int16_t(top));
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x)
            if (GetPixel(std::int16_t(x), std::int16_t(y)) != colour) return -1;
    return colour;
}

}  // namespace

::testing::AssertionResult IconShowsTheLorry(const IconAt& at, int size) {
    DrawPictureOnce();
    std::set<int> seen;
    for (int row = 0; row < size; ++row)
        for (int column = 0; column < size; ++column) {
            int colour = UniformColour(column, row, size);
            // Over an edge between colours no single colour can be expected, so the icon pixel is
            // not checked.
            if (colour < 0) continue;
            int expected = colour == test_support::kBlack ? kTransparent : colour;
            if (at(column, row) != expected)
                return ::testing::AssertionFailure() << "icon pixel (" << column << ", " << row << ") shows "
                                                     << at(column, row) << " over colour " << colour;
            seen.insert(colour);
        }
    // Without this, an icon size at which few or no parts are of one colour would pass with hardly
    // anything compared.
    const std::set<int> all = {test_support::kBlack, test_support::kRed, test_support::kGrey, test_support::kYellow};
    if (seen != all) return ::testing::AssertionFailure() << "not every colour of the lorry is seen in the icon";
    return ::testing::AssertionSuccess();
}

}  // namespace wine_test
