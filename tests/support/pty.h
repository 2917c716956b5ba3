// A child process on a pseudo-terminal of its own, for tests that drive a
// program through its terminal the way a user would.
#pragma once

#include <sys/ioctl.h>
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

class PtyProcess {
public:
    // Standard input of the child: the terminal, a descriptor of the
    // caller's (dup'ed onto 0), or none at all.
    enum class Stdin { terminal, descriptor, closed };

    struct Options {
        std::vector<std::string> argv;  // argv[0] is looked up in PATH
        std::vector<std::string> extra_env;  // "NAME=value" on top of ours; "NAME" removes it
        std::optional<termios> settings;  // the terminal's initial settings
        std::optional<winsize> size;       // its initial size (the kernel's 0x0 otherwise)
        Stdin stdin_kind = Stdin::terminal;
        int stdin_fd = -1;  // with Stdin::descriptor
        std::vector<int> ignored_signals;  // ignored in the child, as nohup does
    };

    // Forks and execs; the child is a session leader with the terminal as
    // its controlling terminal. Throws std::system_error on failure.
    explicit PtyProcess(const Options& options);
    // Hangs the terminal up, then kills and reaps the child if it still
    // runs. When the test has failed, first says on standard error how the
    // child ended and what its terminal showed.
    ~PtyProcess();
    PtyProcess(const PtyProcess&) = delete;
    PtyProcess& operator=(const PtyProcess&) = delete;

    pid_t pid() const { return pid_; }

    // Changes the terminal's size, as a terminal emulator does when its
    // window is resized: the kernel sends SIGWINCH to the foreground.
    void Resize(const winsize& size);
    // Types the bytes at the terminal. This and Signal first take the
    // program out of the idle scheduling class, if a test put it there.
    void Write(std::string_view bytes);
    // Reads the terminal's output until `needle` appears; returns everything
    // up to and including it, and keeps the rest for the next call. Empty
    // optional on timeout (the output read so far stays buffered).
    std::optional<std::string> ReadUntil(std::string_view needle, std::chrono::milliseconds limit);
    // Waits until the program has written anything to its terminal; false
    // when it is still silent after `limit`.
    bool AwaitOutput(std::chrono::milliseconds limit);
    // Everything its terminal has shown so far, read or not.
    const std::string& Transcript() const { return transcript_; }

    // The terminal's current settings, read on the child's side.
    termios Settings() const;
    // Bytes typed at the terminal that nobody has read. Switches canonical
    // mode off to count partial lines too, so check the settings first.
    std::size_t UnreadInput() const;
    // Waits until the terminal, in non-canonical mode, holds `count` unread
    // bytes: typed bytes reach it asynchronously. False on timeout.
    bool AwaitUnreadInput(std::size_t count, std::chrono::milliseconds limit) const;
    // Closes our side: the terminal hangs up.
    void HangUp();

    void Signal(int signal_number) const;
    // The raw wait status, or an empty optional when the child did not end
    // in time; it is killed then, and standard error says so.
    std::optional<int> WaitForExit(std::chrono::milliseconds limit);
    // True when the child is still running after waiting `limit` for it.
    bool RunningAfter(std::chrono::milliseconds limit);

private:
    void EndIdling() const;
    void DescribeTerminal() const;
    bool WaitReady(int fd, std::chrono::milliseconds limit) const;
    // Reads what the terminal has for us into output_; false at its end.
    bool ReadSome();
    void ReportAfterFailure();

    std::string program_;
    pid_t pid_ = -1;
    int master_ = -1;
    int slave_ = -1;  // kept open so the terminal outlives the child
    int pid_fd_ = -1;
    std::optional<int> status_;
    std::string output_;      // read, not yet returned by ReadUntil
    std::string transcript_;  // everything read, for a failed test's report
};

// Settings of a fresh terminal with a few values changed from the kernel's
// defaults, so that a "restore" to defaults is told apart from a real one.
termios DistinctSettings();

// True when every field of the two settings is the same.
bool SameSettings(const termios& a, const termios& b);

}  // namespace test_support
