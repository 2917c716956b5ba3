/*
 * Boots a guest under QEMU and drives it over three Unix sockets: a root shell's serial line, a
 * line on which login shells report their prompts, and QMP for keys and screendumps. The
 * constructor connects them in that order, negotiates QMP and waits for the first prompt, so a
 * constructed machine is ready for use. Incoming text gathers in one buffer per socket; ReadUntil
 * cuts it at a marker and leaves the rest for the next call. A timeout or a closed line surfaces
 * there as std::runtime_error.
 */
#include "console_vm.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "hang_guard.h"

namespace test_support {
namespace {

using Clock = std::chrono::steady_clock;

std::string VmFile(std::string_view name) { return ConsoleVmFolder() + "/" + std::string(name); }

std::string Hex(int value) {
    std::ostringstream text;
    text << std::hex << value;
    return text.str();
}

std::vector<std::string> QemuCommand(const VmOptions& options, const TemporaryFolder& folder) {
    // The last console named is /dev/console, init's: the serial line.
    std::string append = std::string(options.kernel_messages_on_tty1 ? "console=tty1 " : "") +
                         "console=ttyS2 quiet lorry.user=" + options.user;
    std::string kernel = VmFile("vmlinux");
    // The vga= mode is set by the kernel's real-mode setup code, which booting vmlinux skips, so
    // this case takes vmlinuz. Mode 0x344 goes in as vga=0x344; Hex adds no prefix itself.
    if (options.vesa_mode) {
        append += " lorry.modules=none vga=0x" + Hex(options.vesa_mode);
        kernel = VmFile("vmlinuz");
    }
    // The order of the -serial options numbers the guest's ports: shell is ttyS0, reports ttyS1
    // and the log ttyS2, which console=ttyS2 above relies on. With wait=on QEMU holds at a socket
    // until someone connects, so no early output is lost.
    std::vector<std::string> command = {
        "/usr/bin/qemu-system-x86_64", "-accel", "tcg", "-m", "256", "-nodefaults", "-no-user-config",
        "-display", "none", "-kernel", kernel, "-initrd", VmFile("initramfs.cpio"), "-append", append,
        "-device", options.device + ",xres=" + std::to_string(options.width) + ",yres=" + std::to_string(options.height),
        "-chardev", "socket,id=shell,path=" + folder / "shell" + ",server=on,wait=on", "-serial", "chardev:shell",
        "-chardev", "socket,id=reports,path=" + folder / "reports" + ",server=on,wait=on", "-serial", "chardev:reports",
        "-serial", "file:" + folder / "kernel.log", "-qmp", "unix:" + folder / "qmp" + ",server=on,wait=off"};
    if (options.counted_clock) command.insert(command.end(), {"-icount", "shift=3,sleep=off"});
    return command;
}

// Connects to QEMU's socket once it listens there.
int ConnectTo(const std::string& path, ChildProcess& qemu, std::chrono::milliseconds timeout) {
    Step step("waiting for QEMU (pid " + std::to_string(qemu.pid()) + ") to listen on " + path);
    const auto deadline = Clock::now() + timeout;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    while (Clock::now() < deadline && qemu.Running()) {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
        close(fd);
        std::this_thread::sleep_for(20ms);
    }
    const ChildResult result = qemu.Wait(1s);
    throw std::runtime_error("QEMU did not listen on " + path + ": " + result.error_output);
}

void WriteAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = write(fd, text.data(), text.size());
        if (written <= 0) throw std::runtime_error("cannot write to the virtual machine");
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

// QEMU's key names for the characters Type knows, with shift where it takes one.
std::vector<std::string> KeysFor(char c) {
    // The shifted signs assume a US keyboard layout in the guest: '?' is shift with slash, '&'
    // shift with 7.
    static const std::map<char, std::vector<std::string>> signs = {
        {' ', {"spc"}},   {'\n', {"ret"}},     {'-', {"minus"}},         {'.', {"dot"}},
        {'/', {"slash"}}, {';', {"semicolon"}}, {'=', {"equal"}},        {'$', {"shift", "4"}},
        {'?', {"shift", "slash"}}, {'_', {"shift", "minus"}}, {'>', {"shift", "dot"}}, {'&', {"shift", "7"}}};
    if (std::islower(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c)))
        return {std::string(1, c)};
    if (std::isupper(static_cast<unsigned char>(c)))
        return {"shift", std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(c))))};
    if (auto sign = signs.find(c); sign != signs.end()) return sign->second;
    throw std::invalid_argument(std::string("no key for '") + c + "'");
}

Screen ReadPpm(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::string magic;
    int maximum = 0;
    Screen screen;
    file >> magic >> screen.width >> screen.height >> maximum;
    // Exactly one whitespace byte separates the header from the pixels. Skipping more would eat
    // pixel bytes whose value happens to be that of a blank or newline.
    file.get();
    if (magic != "P6" || maximum != 255 || screen.width <= 0 || screen.height <= 0)
        throw std::runtime_error("screendump " + path + " is no 8-bit PPM");
    screen.rgb.resize(static_cast<std::size_t>(screen.width) * static_cast<std::size_t>(screen.height) * 3);
    file.read(reinterpret_cast<char*>(screen.rgb.data()), static_cast<std::streamsize>(screen.rgb.size()));
    if (!file) throw std::runtime_error("screendump " + path + " is cut short");
    return screen;
}

}  // namespace

std::string ConsoleVmFolder() { return CONSOLE_VM_FOLDER; }

std::string ConsoleText::Row(int y) const {
    if (y < 0 || y >= rows) return {};
    std::string row;
    for (int x = 0; x < columns; ++x) row += character(x, y);
    // In a blank row find_last_not_of returns npos, and npos + 1 wraps to 0, which gives an empty
    // string.
    return row.substr(0, row.find_last_not_of(' ') + 1);
}

std::string ConsoleText::Text() const {
    std::string text;
    for (int y = 0; y < rows; ++y) text += Row(y) + "\n";
    return text;
}

ConsoleVm::ConsoleVm(const VmOptions& options) {
    const auto start = Clock::now();
    qemu_ = std::make_unique<ChildProcess>(QemuCommand(options, folder_), EnvironmentChanges{});
    // The order matters: QEMU creates the sockets in the order of its options and stops at shell
    // until this connects, so reports appears only afterwards.
    shell_fd_ = ConnectTo(folder_ / "shell", *qemu_, 60s);
    reports_fd_ = ConnectTo(folder_ / "reports", *qemu_, 60s);
    qmp_fd_ = ConnectTo(folder_ / "qmp", *qemu_, 60s);
    // QMP sends a greeting first and refuses other commands until qmp_capabilities has been run.
    ReadUntil(qmp_fd_, qmp_buffer_, "\n", 30s, "QMP's greeting");
    qmp_buffer_.clear();
    Qmp(R"({"execute":"qmp_capabilities"})");
    try {
        WaitForPrompt(1, 180s);
        // What the root shell printed when it started (its banner) is no
        // command's output.
        Run(":");
    } catch (const std::runtime_error& error) {
        throw std::runtime_error(std::string(error.what()) + "\nthe kernel's messages:\n" + KernelLog());
    }
    boot_time_ = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

ConsoleVm::~ConsoleVm() {
    // folder_ is declared before qemu_ and so destroyed after it: QEMU's handle goes before the
    // folder that holds its sockets and log.
    for (int fd : {shell_fd_, reports_fd_, qmp_fd_})
        if (fd >= 0) close(fd);
    // qemu_'s end kills the machine by its process id.
}

std::string ConsoleVm::ReadUntil(int fd, std::string& buffer, std::string_view marker,
                                 std::chrono::milliseconds timeout, const std::string& what) {
    Step step("waiting for " + what);
    const auto deadline = Clock::now() + timeout;
    std::size_t found;
    // The buffer is searched before the clock is looked at, so text already received is returned
    // even with a timeout of 0. The time left is worked out anew each round, which keeps a slow
    // trickle from stretching the deadline.
    while ((found = buffer.find(marker)) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd ready{fd, POLLIN, 0};
        if (left <= 0ms || poll(&ready, 1, static_cast<int>(left.count())) <= 0)
            throw std::runtime_error("waited " + std::to_string(timeout.count()) + " ms for " + what +
                                     " in vain; received: " + buffer.substr(0, 2000));
        char chunk[65536];
        const ssize_t count = read(fd, chunk, sizeof chunk);
        if (count <= 0) throw std::runtime_error("the virtual machine closed its line while waiting for " + what);
        buffer.append(chunk, static_cast<std::size_t>(count));
    }
    std::string before = buffer.substr(0, found);
    // One read may bring more than the marker: with "a\nb" and the marker "\n" the call returns a
    // and keeps b for the next one. On a timeout nothing is removed.
    buffer.erase(0, found + marker.size());
    return before;
}

std::string ConsoleVm::Qmp(const std::string& command) {
    WriteAll(qmp_fd_, command + "\n");
    for (;;) {
        std::string line = ReadUntil(qmp_fd_, qmp_buffer_, "\n", 60s, "QMP's answer to " + command);
        // Events can arrive between answers and are dropped. As a call waits for its answer before
        // returning, the next answer belongs to this command.
        if (line.find("\"event\"") != std::string::npos) continue;
        if (line.find("\"return\"") == std::string::npos)
            throw std::runtime_error("QMP refused " + command + ": " + line);
        return line;
    }
}

CommandResult ConsoleVm::Run(const std::string& command, std::chrono::milliseconds timeout) {
    // The marker as echo prints it, and not as the line is echoed back if
    // the terminal echoes (before the shell turned that off). One line: a
    // command that reads the terminal finds nothing after it.
    const std::string name = "@@end-" + std::to_string(++commands_);
    // For command 3, echo prints `@@end-3 0`, while the typed line has a quote right after the 3,
    // so the marker with its blank matches the printed one alone. The running number keeps the
    // late marker of a timed-out command from ending the next one.
    const std::string marker = name + " ";
    WriteAll(shell_fd_, command + "; echo \"" + name + "\" $?\n");
    CommandResult result;
    result.output = ReadUntil(shell_fd_, shell_buffer_, marker, timeout, "the end of `" + command + "` on the serial line");
    result.status = std::stoi(ReadUntil(shell_fd_, shell_buffer_, "\n", 10s, "the status of `" + command + "`"));
    return result;
}

void ConsoleVm::Press(const std::vector<std::string>& keys) {
    std::string list;
    // One send-key holds its keys down together, as a chord needs. The names go into the JSON
    // unescaped and must be plain key names.
    for (const std::string& key : keys)
        list += std::string(list.empty() ? "" : ",") + R"({"type":"qcode","data":")" + key + "\"}";
    Qmp(R"({"execute":"send-key","arguments":{"keys":[)" + list + "]}}");
}

void ConsoleVm::Type(std::string_view text) {
    for (char c : text) Press(KeysFor(c));
}

std::optional<Prompt> ConsoleVm::PromptWithin(std::chrono::milliseconds timeout, int terminal) {
    try {
        return WaitForPrompt(terminal, timeout);
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
}

Prompt ConsoleVm::WaitForPrompt(int terminal, std::chrono::milliseconds timeout) {
    const std::string tty = "/dev/tty" + std::to_string(terminal);
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // Lines for other terminals are consumed and lost: after waiting for tty1, a tty2 prompt
        // that came earlier cannot be waited for again. Past the deadline the timeout is 0, so
        // reports already buffered are still looked through before ReadUntil throws.
        std::istringstream line(ReadUntil(reports_fd_, reports_buffer_, "\n", std::max(left, 0ms),
                                          "the prompt of the login shell on " + tty));
        Prompt prompt;
        std::string word;
        line >> word >> prompt.tty >> prompt.status >> prompt.settings;
        if (word == "prompt" && prompt.tty == tty) return prompt;
    }
}

Screen ConsoleVm::TakeScreenshot() {
    const std::string path = folder_ / "screen.ppm";
    Qmp(R"({"execute":"screendump","arguments":{"filename":")" + path + "\"}}");
    return ReadPpm(path);
}

ConsoleText ConsoleVm::ReadConsole(int terminal) {
    // Without -v od replaces repeated lines by an asterisk, which would stop the number loop on a
    // mostly blank screen. -An leaves out the offsets, which would be read as bytes.
    const CommandResult dump = Run("od -An -v -tu1 /dev/vcsa" + std::to_string(terminal));
    std::istringstream numbers(dump.output);
    std::vector<int> bytes;
    for (int value; numbers >> value;) bytes.push_back(value);
    if (dump.status != 0 || bytes.size() < 4) throw std::runtime_error("cannot read /dev/vcsa: " + dump.output);
    ConsoleText text;
    text.rows = bytes[0];
    text.columns = bytes[1];
    text.cursor_x = bytes[2];
    text.cursor_y = bytes[3];
    if (bytes.size() < 4 + 2 * static_cast<std::size_t>(text.rows * text.columns))
        throw std::runtime_error("/dev/vcsa is cut short");
    // Character first, then attribute: 65 and 7 become 0x4107, the layout that character() and
    // ScreenShowsText shift apart.
    for (std::size_t i = 4; i + 1 < bytes.size(); i += 2)
        text.cells.push_back(static_cast<std::uint16_t>(bytes[i] << 8 | bytes[i + 1]));
    return text;
}

int ConsoleVm::ProcessId(std::string_view name) {
    // The lowest id: ids are not reused in a machine's short life.
    const CommandResult found = Run("pidof " + std::string(name));
    std::istringstream ids(found.output);
    int lowest = -1;
    for (int id; ids >> id;)
        if (lowest == -1 || id < lowest) lowest = id;
    return found.status == 0 ? lowest : -1;
}

std::string ConsoleVm::KernelLog() const {
    // A log that cannot be opened gives an empty string rather than an exception, so the
    // constructor's error message still gets out.
    std::ifstream log(folder_ / "kernel.log");
    std::stringstream text;
    text << log.rdbuf();
    return text.str();
}

}  // namespace test_support
