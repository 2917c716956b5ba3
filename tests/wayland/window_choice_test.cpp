// Which window system the program's window goes to, from its environment:
// X11 whenever an X server answers at DISPLAY, Wayland when none does and
// WAYLAND_DISPLAY names a compositor, the one GRAPH_WINDOW_SYSTEM names
// alone when it names one, and the failure report when none can show it.
// A window system whose client library is missing (hidden by a bind mount
// in a mount namespace of the program's own) cannot be reached.
// The compositor listens at "wayland-0" of the runtime directory given to
// the program, where libwayland looks when told no name: it must be used
// only when WAYLAND_DISPLAY names it.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <wayland-client-core.h>
#include <xcb/xcb.h>

#include <memory>
#include <optional>
#include <string>

#include "child_process.h"
#include "lorry_program.h"
#include "lorry_rig.h"
#include "weston.h"
#include "x11_probe.h"
#include "xvfb.h"

namespace {

using namespace std::chrono_literals;
using test_support::ChildProcess;
using test_support::ChildResult;
using test_support::EnvironmentChanges;
using test_support::Weston;

enum class WaylandDisplay {
    unset,
    empty,
    nowhere,                  // names no compositor
    nowhere_no_runtime_dir,   // and XDG_RUNTIME_DIR unset, which libwayland complains of
    compositor,               // names the desktop-shell weston
    compositor_without_xdg_shell,  // a weston with its fullscreen shell only
};

enum class Outcome { x11_window, wayland_window, registration_failed, creation_failed };

enum class Hidden { none, wayland_library, xcb_library, both };

struct ChoiceCase {
    const char* name;
    WaylandDisplay wayland;
    bool x_server;
    const char* window_system;  // GRAPH_WINDOW_SYSTEM, nullptr for unset
    Outcome outcome;
    const char* warning = "";  // the line on standard error before any failure report
    Hidden hidden = Hidden::none;
};

// The file this process loaded the function from: the library the
// program would load too.
std::string LibraryOf(void* function) {
    Dl_info info{};
    if (dladdr(function, &info) == 0 || !info.dli_fname) return "";
    return info.dli_fname;
}

std::vector<std::string> HiddenLibraries(Hidden hidden) {
    const std::string wayland = LibraryOf(reinterpret_cast<void*>(&wl_display_connect));
    const std::string xcb = LibraryOf(reinterpret_cast<void*>(&xcb_connect));
    switch (hidden) {
        case Hidden::none: return {};
        case Hidden::wayland_library: return {wayland};
        case Hidden::xcb_library: return {xcb};
        case Hidden::both: return {wayland, xcb};
    }
    return {};
}

// The program started in a mount namespace of its own where /dev/null is
// bound over each hidden library, so that loading it fails as on a
// machine without it. Exit status 125 when the mounts fail.
std::vector<std::string> Command(const std::string& program, Hidden hidden) {
    if (hidden == Hidden::none) return {program};
    std::vector<std::string> command = {
        "/usr/bin/unshare", "--mount", "/bin/sh", "-c",
        "for library; do mount --bind /dev/null \"$library\" || exit 125; done; exec \"$0\"", program};
    for (std::string& library : HiddenLibraries(hidden)) command.push_back(std::move(library));
    return command;
}

// Mount namespaces need root (CI) or a kernel that lets users have them.
bool CanHideLibraries() {
    static const bool can = [] {
        test_support::ChildResult result =
            ChildProcess(Command("/bin/true", Hidden::both), {}).Wait();
        return result.exited && result.status == 0;
    }();
    return can;
}

void PrintTo(const ChoiceCase& c, std::ostream* out) { *out << c.name; }

const std::string kNotInGraphics =
    "Error: Not in graphics mode (use InitGraph and test GraphResult afterwards)\n";

class WindowChoice : public ::testing::TestWithParam<ChoiceCase> {
protected:
    static void SetUpTestSuite() {
        x_server_ = new test_support::Xvfb();
        test_support::WestonOptions desktop;
        desktop.socket_name = "wayland-0";
        desktop_ = new Weston(desktop);
        test_support::WestonOptions fullscreen_only;
        fullscreen_only.shell = "fullscreen-shell.so";
        no_xdg_shell_ = new Weston(fullscreen_only);
    }
    static void TearDownTestSuite() {
        delete no_xdg_shell_;
        delete desktop_;
        delete x_server_;
    }

    static EnvironmentChanges Environment(const ChoiceCase& c) {
        EnvironmentChanges env = {{"XDG_RUNTIME_DIR", desktop_->runtime_dir()}};
        switch (c.wayland) {
            case WaylandDisplay::unset: env.emplace_back("WAYLAND_DISPLAY", std::nullopt); break;
            case WaylandDisplay::empty: env.emplace_back("WAYLAND_DISPLAY", ""); break;
            case WaylandDisplay::nowhere: env.emplace_back("WAYLAND_DISPLAY", "nowhere"); break;
            case WaylandDisplay::nowhere_no_runtime_dir:
                env = {{"XDG_RUNTIME_DIR", std::nullopt}, {"WAYLAND_DISPLAY", "nowhere"}};
                break;
            case WaylandDisplay::compositor: env.emplace_back("WAYLAND_DISPLAY", "wayland-0"); break;
            case WaylandDisplay::compositor_without_xdg_shell: env = no_xdg_shell_->ClientEnvironment(); break;
        }
        env.emplace_back("DISPLAY", c.x_server ? std::optional(x_server_->display()) : std::nullopt);
        env.emplace_back("GRAPH_WINDOW_SYSTEM",
                         c.window_system ? std::optional<std::string>(c.window_system) : std::nullopt);
        return env;
    }

    static std::vector<std::string> Assignments(const EnvironmentChanges& env) {
        std::vector<std::string> assignments;
        for (const auto& [name, value] : env) assignments.push_back(value ? name + "=" + *value : name);
        return assignments;
    }

    static bool OnWayland() {
        return desktop_->SceneGraph().find("'Graph window application'") != std::string::npos;
    }

    // Starts the program, waits for its window on the window system the
    // case names, checks it is not on the other, and ends it with a key.
    void ExpectWindow(const ChoiceCase& c) {
        test_support::X11Probe probe(x_server_->display());
        PtyProcess::Options options;
        options.argv = Command(LORRY_PATH, c.hidden);
        options.extra_env = Assignments(Environment(c));
        options.settings = test_support::DistinctSettings();
        PtyProcess program(options);
        if (c.outcome == Outcome::x11_window) {
            EXPECT_NE(test_support::WaitForLorryDrawn(probe), 0u) << "no picture on the X server";
            EXPECT_FALSE(OnWayland()) << "a window on the compositor too";
        } else {
            EXPECT_TRUE(test_support::WaitUntil(OnWayland)) << "no window on the compositor";
            EXPECT_EQ(probe.FindWindow(test_support::kLorryTitle), 0u) << "a window on the X server too";
        }
        program.Write("q");
        EXPECT_TRUE(test_support::ExitedWith(program.WaitForExit(10s), 0));
    }

    static test_support::Xvfb* x_server_;
    static Weston* desktop_;
    static Weston* no_xdg_shell_;

    using PtyProcess = test_support::PtyProcess;
};

test_support::Xvfb* WindowChoice::x_server_ = nullptr;
Weston* WindowChoice::desktop_ = nullptr;
Weston* WindowChoice::no_xdg_shell_ = nullptr;

TEST_P(WindowChoice, TheWindowGoesWhereTheEnvironmentSays) {
    const ChoiceCase& c = GetParam();
    if (c.hidden != Hidden::none && !CanHideLibraries())
        GTEST_SKIP() << "cannot hide a library here: unshare --mount with mount --bind needs root";
    if (c.outcome == Outcome::x11_window || c.outcome == Outcome::wayland_window) return ExpectWindow(c);
    ChildResult result = ChildProcess(Command(LORRY_PATH, c.hidden), Environment(c)).Wait();
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 1);
    const std::string report = c.outcome == Outcome::creation_failed ? "Window creation failed\n"
                                                                      : "Window registration failed\n";
    EXPECT_EQ(result.error_output, c.warning + report + kNotInGraphics);
    EXPECT_EQ(result.output, "");
}

constexpr const char* kUnknownChoice =
    "GRAPH_WINDOW_SYSTEM=gtk: not x11, wayland, console or terminal; choosing automatically\n";

constexpr ChoiceCase kChoices[] = {
    {"UnsetWithX", WaylandDisplay::unset, true, nullptr, Outcome::x11_window},
    {"UnsetWithoutX", WaylandDisplay::unset, false, nullptr, Outcome::registration_failed},
    {"EmptyWithX", WaylandDisplay::empty, true, nullptr, Outcome::x11_window},
    {"EmptyWithoutX", WaylandDisplay::empty, false, nullptr, Outcome::registration_failed},
    {"NoCompositorWithX", WaylandDisplay::nowhere, true, nullptr, Outcome::x11_window},
    {"NoCompositorWithoutX", WaylandDisplay::nowhere, false, nullptr, Outcome::registration_failed},
    {"NoCompositorNoRuntimeDirWithoutX", WaylandDisplay::nowhere_no_runtime_dir, false, nullptr,
     Outcome::registration_failed},
    // X11 first wherever an X server answers.
    {"CompositorWithX", WaylandDisplay::compositor, true, nullptr, Outcome::x11_window},
    {"CompositorWithoutX", WaylandDisplay::compositor, false, nullptr, Outcome::wayland_window},
    {"CompositorWithoutXdgShellWithX", WaylandDisplay::compositor_without_xdg_shell, true, nullptr,
     Outcome::x11_window},
    {"CompositorWithoutXdgShellWithoutX", WaylandDisplay::compositor_without_xdg_shell, false, nullptr,
     Outcome::creation_failed},
    // The user's choice, alone: its failure is the failure.
    {"ChosenWaylandWithX", WaylandDisplay::compositor, true, "wayland", Outcome::wayland_window},
    {"ChosenWaylandWithoutCompositor", WaylandDisplay::unset, true, "wayland", Outcome::registration_failed},
    {"ChosenWaylandWithoutXdgShellWithX", WaylandDisplay::compositor_without_xdg_shell, true, "wayland",
     Outcome::creation_failed},
    {"ChosenX11WithCompositor", WaylandDisplay::compositor, true, "x11", Outcome::x11_window},
    {"ChosenX11WithoutX", WaylandDisplay::compositor, false, "x11", Outcome::registration_failed},
    // Standard input is no virtual terminal here: the console does not answer.
    {"ChosenConsoleWithBoth", WaylandDisplay::compositor, true, "console", Outcome::registration_failed},
    {"ChosenEmptyWithoutX", WaylandDisplay::compositor, false, "", Outcome::wayland_window},
    // Anything else is reported and the automatic order used.
    {"ChosenUnknownWithBoth", WaylandDisplay::compositor, true, "gtk", Outcome::x11_window},
    {"ChosenUnknownWithCompositor", WaylandDisplay::compositor, false, "gtk", Outcome::wayland_window},
    {"ChosenUnknownWithNeither", WaylandDisplay::unset, false, "gtk", Outcome::registration_failed,
     kUnknownChoice},
    // Without its client library a window system is not there.
    {"WithoutWaylandLibrary", WaylandDisplay::compositor, true, nullptr, Outcome::x11_window, "",
     Hidden::wayland_library},
    {"ChosenWaylandWithoutWaylandLibrary", WaylandDisplay::compositor, true, "wayland",
     Outcome::registration_failed, "", Hidden::wayland_library},
    {"WithoutXcbLibrary", WaylandDisplay::compositor, true, nullptr, Outcome::wayland_window, "",
     Hidden::xcb_library},
    {"WithoutEitherLibrary", WaylandDisplay::compositor, true, nullptr, Outcome::registration_failed, "",
     Hidden::both},
};

INSTANTIATE_TEST_SUITE_P(Environments, WindowChoice, ::testing::ValuesIn(kChoices),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
