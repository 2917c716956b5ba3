// A virtual machine of the test's own under QEMU with software emulation:
// Debian's kernel, the initramfs tests/console/vm/prepare made (the
// programs under test in /bin, a user logged in on tty1 and tty2, a root
// shell on the first serial line), one graphics device at one resolution.
// Its sockets (QMP, the serial lines) lie in a private folder, so that
// machines side by side never meet; it is ended by its process id.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "child_process.h"
#include "temporary_folder.h"

namespace test_support {

using namespace std::chrono_literals;

struct VmOptions {
    // QEMU's name for the graphics device: virtio-vga, virtio-gpu-pci,
    // bochs-display or VGA.
    std::string device = "virtio-vga";
    int width = 1280;
    int height = 800;
    // The user logged in on tty1: "lorry" (in group video) or "stranger".
    std::string user = "lorry";
    // The kernel's real-mode start with this VESA mode (vga=), no DRM
    // module loaded: the console on the firmware's framebuffer, /dev/fb0.
    // 0: the DRM drivers, booted through the PVH entry.
    int vesa_mode = 0;
    // The guest's clock driven by the instructions it runs (QEMU's
    // -icount shift=3,sleep=off) rather than by the host's: times measured
    // inside are the same whatever else the host is doing, and count what
    // the guest executes, not what emulating it costs.
    bool counted_clock = false;
    // The kernel's messages printed on tty1 as well as on the serial line
    // (those of level 3 and more urgent, as the command line says quiet).
    bool kernel_messages_on_tty1 = false;
};

// The screen as QMP's screendump gives it: 8-bit RGB, row after row.
struct Screen {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
    const std::uint8_t* at(int x, int y) const {
        return &rgb[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3];
    }
};

// A virtual terminal's text and attributes as /dev/vcsaN holds them.
struct ConsoleText {
    int rows = 0;
    int columns = 0;
    int cursor_x = 0;
    int cursor_y = 0;
    std::vector<std::uint16_t> cells;  // character << 8 | attribute
    char character(int x, int y) const { return static_cast<char>(cells[static_cast<std::size_t>(y * columns + x)] >> 8); }
    std::string Row(int y) const;  // empty outside the screen
    std::string Text() const;  // the rows, trailing blanks cut, one per line
};

// What a login shell's prompt reported: its terminal, the status of the
// last command and the terminal's settings as `stty -g` prints them.
struct Prompt {
    std::string tty;
    int status = -1;
    std::string settings;
};

struct CommandResult {
    std::string output;
    int status = -1;
};

class ConsoleVm {
public:
    // Boots the machine and waits for tty1's first prompt; throws
    // std::runtime_error when it does not come, with what was waited for
    // and the kernel's messages.
    explicit ConsoleVm(const VmOptions& options = {});
    ~ConsoleVm();
    ConsoleVm(const ConsoleVm&) = delete;
    ConsoleVm& operator=(const ConsoleVm&) = delete;

    // Runs a command in the root shell on the serial line: its output
    // (standard output and error) and its status. The command is one line
    // that `; more` may follow (not ending in `&`).
    CommandResult Run(const std::string& command, std::chrono::milliseconds timeout = 60s);

    // Types the text on the keyboard of the machine (letters, digits, space,
    // newline and a few signs).
    void Type(std::string_view text);
    // Presses the keys together and lets them go, by QEMU's key names:
    // {"alt", "f2"}, {"ctrl", "c"}.
    void Press(const std::vector<std::string>& keys);

    // The next prompt of the login shell on ttyN, after those already
    // taken (prompts of other terminals are passed over).
    Prompt WaitForPrompt(int terminal = 1, std::chrono::milliseconds timeout = 120s);
    // The same, or nothing when none came in that time.
    std::optional<Prompt> PromptWithin(std::chrono::milliseconds timeout, int terminal = 1);

    Screen TakeScreenshot();
    ConsoleText ReadConsole(int terminal = 1);

    // The id of the oldest process named `name` in the machine (a program
    // rather than a process it forked), or -1.
    int ProcessId(std::string_view name);

    // The kernel's and init's messages so far.
    std::string KernelLog() const;
    // How long the boot took, from QEMU's start to tty1's first prompt.
    std::chrono::milliseconds boot_time() const { return boot_time_; }

private:
    std::string Qmp(const std::string& command);
    std::string ReadUntil(int fd, std::string& buffer, std::string_view marker, std::chrono::milliseconds timeout,
                          const std::string& what);

    TemporaryFolder folder_{"console-vm"};
    std::unique_ptr<ChildProcess> qemu_;
    int shell_fd_ = -1;    // the root shell on ttyS0
    int reports_fd_ = -1;  // the prompts' reports on ttyS1
    int qmp_fd_ = -1;
    std::string shell_buffer_, reports_buffer_, qmp_buffer_;
    int commands_ = 0;
    std::chrono::milliseconds boot_time_{};
};

// The folder where tests/console/vm/prepare put the kernel and initramfs.
std::string ConsoleVmFolder();

}  // namespace test_support
