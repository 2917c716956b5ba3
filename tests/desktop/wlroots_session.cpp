#include "wlroots_session.h"

#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "child_stop.h"
#include "hang_guard.h"
#include "output_picture.h"
#include "x11_probe.h"

namespace wlroots {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSetpriv = "/usr/bin/setpriv";
constexpr const char* kUnprivilegedUser = "nobody";

// The user the compositor runs as: "nobody" for root, else whoever runs
// the test. Nullopt for root on a system without "nobody".
std::optional<std::pair<uid_t, gid_t>> CompositorUser() {
    if (geteuid() != 0) return std::make_pair(geteuid(), getegid());
    const passwd* user = getpwnam(kUnprivilegedUser);
    if (!user) return std::nullopt;
    return std::make_pair(user->pw_uid, user->pw_gid);
}

std::string MakeRuntimeDirectory() {
    char path[] = "/tmp/lorry-wlroots-XXXXXX";  // mode 0700, as XDG_RUNTIME_DIR must be
    if (!mkdtemp(path)) throw std::runtime_error("mkdtemp failed");
    return path;
}

// The foot terminals that the compositor runs as its own children (cage
// does; sway's exec leaves them to us).
std::vector<pid_t> OwnTerminals(pid_t compositor) {
    std::vector<pid_t> terminals;
    for (pid_t child : test_support::ChildrenOf(compositor)) {
        std::string name;
        std::ifstream("/proc/" + std::to_string(child) + "/comm") >> name;
        if (name == "foot") terminals.push_back(child);
    }
    return terminals;
}

// The last lines of a program's error output, for a skip message.
std::string Tail(const std::string& text, std::size_t length = 600) {
    return text.size() <= length ? text : "..." + text.substr(text.size() - length);
}

}  // namespace

std::optional<std::string> WlrootsSession::Unavailable(const std::vector<std::string>& programs) {
    for (const std::string& program : programs)
        if (access(program.c_str(), X_OK) != 0) return program + " is not installed here (scripts/deps test installs it)";
    if (geteuid() == 0 && access(kSetpriv, X_OK) != 0) return std::string(kSetpriv) + " is not installed here";
    if (!CompositorUser()) return std::string("there is no user \"") + kUnprivilegedUser + "\" to run the compositor as";
    return std::nullopt;
}

// A subreaper (PR_SET_CHILD_SUBREAPER): Xwayland, foot and the program
// outlive the compositor for a moment, and are ours to stop, not init's.
WlrootsSession::WlrootsSession(const std::string& program, const std::string& script_body)
    : directory_(MakeRuntimeDirectory()) {
    const auto user = CompositorUser();
    if (!user) throw std::runtime_error("no user to run the compositor as");
    user_ = user->first;
    group_ = user->second;
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    fs::copy_file(program, *this / "lorry");
    std::ofstream(*this / "start") << "#!/bin/sh\n"
                                   << "dir=" << directory_ << "\n"
                                   << "lorry=$dir/lorry\n"
                                   << "status=$dir/status\n"
                                   << script_body << "\n";
    fs::permissions(*this / "start", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                         fs::perms::others_read | fs::perms::others_exec);
    if (chown(directory_.c_str(), user_, group_) != 0) throw std::runtime_error("cannot hand over " + directory_);
}

// The compositor first: Xwayland ends with it, foot loses its display and
// the program its terminal. cage ends by itself when the terminal it runs
// does: ended by a signal, cage 0.1.4 aborts on an assertion instead and
// leaves Xwayland's lock file and socket behind.
WlrootsSession::~WlrootsSession() {
    if (compositor_) {
        std::vector<pid_t> terminals = OwnTerminals(compositor_->pid());
        for (pid_t terminal : terminals) kill(terminal, SIGTERM);
        if (terminals.empty() || !test_support::WaitUntil([&] { return !compositor_->Running(); }, 10s))
            kill(compositor_->pid(), SIGTERM);
        compositor_->Wait(10s);
        compositor_.reset();
    }
    test_support::StopAdoptedChildren(0, "a program of the wlroots session");
    std::error_code ignored;
    fs::remove_all(directory_, ignored);
}

// Everything in the runtime directory; no display, bus or IPC socket of
// the session the tests run in.
test_support::EnvironmentChanges WlrootsSession::Environment() const {
    return {{"XDG_RUNTIME_DIR", directory_},
            {"HOME", directory_},
            {"XDG_CONFIG_HOME", directory_ + "/config"},
            {"XDG_CACHE_HOME", directory_ + "/cache"},
            {"XDG_DATA_HOME", directory_ + "/data"},
            {"WLR_BACKENDS", "headless"},
            {"WLR_RENDERER", "pixman"},
            {"WLR_LIBINPUT_NO_DEVICES", "1"},
            {"WAYLAND_DISPLAY", std::nullopt},
            {"DISPLAY", std::nullopt},
            {"SWAYSOCK", std::nullopt},
            {"I3SOCK", std::nullopt},
            {"DBUS_SESSION_BUS_ADDRESS", std::nullopt},
            {"SESSION_MANAGER", std::nullopt}};
}

// setpriv ends the program with SIGTERM should the test die (a parent
// death signal does not survive the change of user otherwise). The program
// runs in the session's directory: the test's own may be closed to that
// user (a checkout in a folder of mode 0700), and foot and grim, started
// there, would fail.
std::vector<std::string> WlrootsSession::AsUser(const std::vector<std::string>& argv) const {
    if (geteuid() != 0) return argv;
    std::vector<std::string> command = {kSetpriv,
                                        "--reuid=" + std::to_string(user_),
                                        "--regid=" + std::to_string(group_),
                                        "--clear-groups",
                                        "--pdeathsig=TERM",
                                        "--",
                                        "/usr/bin/env",
                                        "--chdir=" + directory_};
    command.insert(command.end(), argv.begin(), argv.end());
    return command;
}

// The name the compositor gave its socket ("wayland-0" in a directory of
// its own); empty while it has none.
std::string WlrootsSession::WaylandSocket() const {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(directory_, error)) {
        const std::string name = entry.path().filename();
        if (name.starts_with("wayland-") && entry.is_socket()) return name;
    }
    return {};
}

std::optional<std::string> WlrootsSession::Start(const std::vector<std::string>& argv) {
    const std::string name = fs::path(argv.at(0)).filename();
    compositor_ = std::make_unique<test_support::ChildProcess>(AsUser(argv), Environment());
    test_support::Step step("waiting for " + name + " to listen on its Wayland socket");
    bool ended = false;
    const bool listening = test_support::WaitUntil([&] {
        ended = !compositor_->Running();
        return ended || !WaylandSocket().empty();
    });
    if (ended) {
        test_support::ChildResult result = compositor_->Wait();
        return name + " cannot start here: it ended (status " + std::to_string(result.status) +
               ") saying: " + Tail(result.error_output);
    }
    if (!listening) return name + " cannot start here: it made no Wayland socket within 30 s";
    return std::nullopt;
}

// sway names its IPC socket after its user and process.
test_support::ChildResult WlrootsSession::RunClient(const std::vector<std::string>& argv) {
    test_support::EnvironmentChanges environment = Environment();
    environment.emplace_back("WAYLAND_DISPLAY", WaylandSocket());
    environment.emplace_back("SWAYSOCK", *this / ("sway-ipc." + std::to_string(user_) + "." +
                                                  std::to_string(compositor_->pid()) + ".sock"));
    return test_support::ChildProcess(AsUser(argv), environment).Wait(20s);
}

test_support::Weston::Screenshot WlrootsSession::TakeScreenshot() {
    const std::string file = *this / "screenshot.png";
    test_support::ChildResult result = RunClient({"/usr/bin/grim", file});
    test_support::Weston::Screenshot shot;
    if (result.exited && result.status == 0) shot = test_support::ReadPng(file);
    std::error_code ignored;
    fs::remove(file, ignored);
    return shot;
}

std::optional<int> WlrootsSession::ExitStatus(std::chrono::milliseconds timeout) {
    test_support::Step step("waiting for the script in foot to write the program's exit status");
    std::optional<int> status;
    test_support::WaitUntil([&] {
        std::ifstream file(*this / "status");
        int value = 0;
        if (file >> value) status = value;
        return status.has_value();
    }, timeout);
    return status;
}

}  // namespace wlroots
