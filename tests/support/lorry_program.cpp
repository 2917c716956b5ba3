#include "lorry_program.h"

#include <sched.h>
#include <sys/wait.h>

#include <fstream>
#include <map>
#include <sstream>

#include "hang_guard.h"
#include "lorry_picture.h"
#include "surface.h"

namespace test_support {
namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

PixelRgb PaletteRgb(int index) {
    const graph::Rgb& entry = graph::kDefaultPalette[static_cast<std::size_t>(index)];
    return {entry.red, entry.green, entry.blue};
}

// The palette index of each block of scale x scale window pixels when all
// its pixels agree, -1 otherwise; each colour is looked up once.
std::vector<int> BlockColours(const std::vector<PixelRgb>& screen, int scale, const ChannelBits& precision) {
    const int width = kWidth * scale;
    auto shown = [&](int x, int y) { return screen[static_cast<std::size_t>(y * width + x)]; };
    std::map<std::uint32_t, int> known;
    // Blocks come in runs of one colour: those need no look-up at all.
    std::uint32_t last_key = ~0u;
    int last_index = -1;
    auto index = [&](const PixelRgb& rgb) {
        std::uint32_t key = rgb.red << 16 | rgb.green << 8 | rgb.blue;
        if (key == last_key) return last_index;
        auto found = known.find(key);
        if (found == known.end()) found = known.emplace(key, PaletteIndex(rgb, precision)).first;
        last_key = key;
        last_index = found->second;
        return last_index;
    };
    std::vector<int> indices;
    indices.reserve(static_cast<std::size_t>(kWidth * kHeight));
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            PixelRgb corner = shown(x * scale, y * scale);
            bool uniform = true;
            for (int dy = 0; dy < scale; ++dy)
                for (int dx = 0; dx < scale; ++dx) uniform = uniform && shown(x * scale + dx, y * scale + dy) == corner;
            indices.push_back(uniform ? index(corner) : -1);
        }
    return indices;
}

}  // namespace

std::unique_ptr<PtyProcess> StartLorry(const std::string& path, const std::string& display,
                                       const termios& settings, std::vector<std::string> extra_env) {
    PtyProcess::Options options;
    options.argv = {path};
    options.extra_env = std::move(extra_env);
    options.extra_env.push_back("DISPLAY=" + display);
    options.settings = settings;
    return std::make_unique<PtyProcess>(options);
}

xcb_window_t WaitForLorryPixel(X11Probe& probe, int x, int y, const PixelRgb& rgb, int scale) {
    xcb_window_t window = probe.WaitForWindow(kLorryTitle);
    if (window == 0) return 0;
    PixelRgb shown = Quantise(rgb, probe.Precision(window));
    Step step("waiting for pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") of the lorry at scale " +
              std::to_string(scale) + " to show its colour");
    return WaitUntil([&] { return probe.ReadPixel(window, x * scale, y * scale) == shown; }) ? window : 0;
}

// The front wheel is drawn first; the cab window is filled last.
xcb_window_t WaitForLorryDrawing(X11Probe& probe) {
    return WaitForLorryPixel(probe, 200, 400, PaletteRgb(kRed));
}

// NOTE: once drawn, the program's main thread does nothing but ask the
// terminal for a key, a whole core for as long as a test watches it (its
// wait loop never sleeps, by design). Tests run two at a time beside the
// next suite's build, and those loops were the largest share of the test
// command's CPU. The idle scheduling class leaves the loop only what no
// one else wants; a key or a signal from PtyProcess gives it its normal
// class back first, since behind its own busy window thread the idle loop
// gets next to nothing. On Linux the class is a thread's own,
// and the main thread's id is the pid (_NET_WM_PID): the window thread,
// which the tests watch, keeps its class.
void IdleTheKeyLoop(X11Probe& probe, xcb_window_t window) {
    std::vector<std::uint32_t> pid = probe.GetProperty32(window, "_NET_WM_PID");
    sched_param unused{};
    if (pid.size() == 1) sched_setscheduler(static_cast<pid_t>(pid[0]), SCHED_IDLE, &unused);
}

xcb_window_t WaitForLorryDrawn(X11Probe& probe, int scale) {
    xcb_window_t window = WaitForLorryPixel(probe, 171, 211, PaletteRgb(kYellow), scale);
    if (window != 0) IdleTheKeyLoop(probe, window);
    return window;
}

// The rows below the cab window may still be on their way when it turns
// yellow: a repaint sends its area top to bottom.
xcb_window_t WaitForLorryPicture(X11Probe& probe, int scale) {
    xcb_window_t window = WaitForLorryDrawn(probe, scale);
    if (window == 0) return 0;
    Step step("waiting for the whole lorry at scale " + std::to_string(scale) + " on the screen");
    return WaitUntil([&] { return bool(LorryPictureOnScreen(probe, window, scale)); }) ? window : 0;
}

::testing::AssertionResult LorryPictureOnScreen(X11Probe& probe, xcb_window_t window, int scale) {
    const int width = kWidth * scale;
    std::vector<PixelRgb> screen = probe.ReadRgb(window, width, kHeight * scale);
    if (screen.empty()) return ::testing::AssertionFailure() << "the window cannot be read";
    std::vector<int> indices = BlockColours(screen, scale, probe.Precision(window));
    auto at = [&](int x, int y) { return indices[static_cast<std::size_t>(y * kWidth + x)]; };
    return LorryPictureMatches(at, kYellow);
}

int PaletteIndex(const PixelRgb& rgb, const ChannelBits& precision) {
    for (int index = 0; index < graph::kPaletteSize; ++index)
        if (Quantise(PaletteRgb(index), precision) == rgb) return index;
    return -1;
}

bool ExitedWith(const std::optional<int>& status, int code) {
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == code;
}

bool KilledBy(const std::optional<int>& status, int signal_number) {
    return status && WIFSIGNALED(*status) && WTERMSIG(*status) == signal_number;
}

MemoryUse ReadMemoryUse(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    MemoryUse use;
    std::string line;
    while (std::getline(status, line)) {
        std::istringstream fields(line);
        std::string name;
        long kilobytes = -1;
        fields >> name >> kilobytes;
        if (name == "VmRSS:") use.resident_kb = kilobytes;
        if (name == "VmHWM:") use.peak_resident_kb = kilobytes;
    }
    return use;
}

}  // namespace test_support
