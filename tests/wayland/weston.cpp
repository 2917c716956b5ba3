/*
 * Runs a headless weston as a child process and lets tests look at what it shows. The constructor
 * writes the config into the runtime directory, starts weston with it, and then polls as a Wayland
 * client until the needed globals are offered. Screenshots and scene dumps come from weston's own
 * tools, run as short-lived children whose environment points them at this instance.
 */
#include "weston.h"

#include <unistd.h>
#include <wayland-client.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "child_process.h"
#include "output_picture.h"

namespace test_support {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr auto kStartTimeout = 20s;

// [shell] as the headless tests want it: no panel, so that windows are
// placed at 0,0; nothing that locks, fades or animates.
constexpr std::string_view kConfig =
    "[core]\n"
    "idle-time=0\n"
    "[shell]\n"
    "panel-position=none\n"
    "locking=false\n"
    "animation=none\n"
    "startup-animation=none\n";

// The process id keeps test programs running side by side apart, the counter the compositors
// within one: process 4711 gets lorry-test-4711-0, then lorry-test-4711-1.
std::string NewSocketName() {
    static std::atomic<int> counter{0};
    return "lorry-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
}

std::vector<std::string> Arguments(const WestonOptions& options, const std::string& dir,
                                   const std::string& socket_name) {
    return {"/usr/bin/weston", "--backend=headless-backend.so", "--use-pixman", "--debug",
            "--socket=" + socket_name, "--width=640", "--height=480", "--idle-time=0",
            "--scale=" + std::to_string(options.scale), "--shell=" + options.shell,
            "--config=" + dir + "/weston.ini"};
}

// The named globals the compositor offers, seen by a client of its own.
bool OffersWindows(wl_display* display) {
    bool has_shell = false;
    bool has_output = false;
    static const wl_registry_listener listener = {
        .global = [](void* data, wl_registry*, std::uint32_t, const char* interface, std::uint32_t) {
            auto* found = static_cast<std::pair<bool*, bool*>*>(data);
            std::string_view name = interface;
            // Either shell counts, since options.shell may load the fullscreen shell, which would
            // otherwise never be seen as ready.
            if (name == "xdg_wm_base" || name == "zwp_fullscreen_shell_v1") *found->first = true;
            if (name == "wl_output") *found->second = true;
        },
        .global_remove = [](void*, wl_registry*, std::uint32_t) {},
    };
    // The listener captures nothing, so the flags travel through its data pointer. They are
    // locals: the registry must be destroyed before they go out of scope.
    std::pair<bool*, bool*> found{&has_shell, &has_output};
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &listener, &found);
    // Globals are announced as events, handled inside this call; before it returns both flags are
    // still false.
    bool answered = wl_display_roundtrip(display) >= 0;
    wl_registry_destroy(registry);
    return answered && has_shell && has_output;
}

}  // namespace

Weston::Weston(const WestonOptions& options)
    : socket_name_(options.socket_name.empty() ? NewSocketName() : options.socket_name), scale_(options.scale) {
    // The temporary stream closes at the end of this statement, so the config is complete on disk
    // before weston starts.
    std::ofstream(runtime_dir() + "/weston.ini") << kConfig;
    process_.Start(Arguments(options, runtime_dir(), socket_name_), "weston.log");
    if (!WaitUntilReady()) throw std::runtime_error("weston did not start");
}

// The socket appears before the shell is loaded, but a client is answered
// only once everything is up: a round trip then sees every global.
bool Weston::WaitUntilReady() {
    const std::string socket = runtime_dir() + "/" + socket_name_;
    const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    while (std::chrono::steady_clock::now() < deadline) {
        // A weston that has exited fails at once instead of using up the whole timeout.
        if (!process_.Running()) return false;
        if (wl_display* display = wl_display_connect(socket.c_str())) {
            bool ready = OffersWindows(display);
            wl_display_disconnect(display);
            if (ready) return true;
        }
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

EnvironmentChanges Weston::ClientEnvironment() const {
    return {{"XDG_RUNTIME_DIR", runtime_dir()}, {"WAYLAND_DISPLAY", socket_name_}};
}

// weston-screenshooter writes wayland-screenshot-TIME.png into its working
// directory: a fresh one for each shot.
Weston::Screenshot Weston::TakeScreenshot() const {
    Screenshot shot;
    char dir[] = "/tmp/lorry-shot-XXXXXX";
    if (!mkdtemp(dir)) return shot;
    EnvironmentChanges env = ClientEnvironment();
    // The exec replaces the shell, so the exit status and the time limit apply to the
    // screenshooter itself.
    ChildResult result = ChildProcess({"/bin/sh", "-c", std::string("cd ") + dir + " && exec weston-screenshooter"}, env)
                             .Wait(20s);
    for (const auto& entry : fs::directory_iterator(dir))
        if (result.exited && result.status == 0 && entry.path().extension() == ".png")
            shot = ReadPng(entry.path());
    // Reached after a failed run too, where shot is still empty with width and height 0.
    fs::remove_all(dir);
    return shot;
}

std::string Weston::SceneGraph() const {
    return ChildProcess({"/usr/bin/weston-debug", "scene-graph"}, ClientEnvironment()).Wait(20s).output;
}

}  // namespace test_support
