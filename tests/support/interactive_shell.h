// An interactive job-control shell on a pseudo-terminal, driven the way a
// user types at it: command lines in, their output and the prompt back.
#pragma once

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "pty.h"

namespace test_support {

// A shell to test under, with the command line that makes it interactive.
// dash leaves the terminal as a job leaves it, so it shows what a program
// itself restores; bash resets the terminal after a stopped job and runs
// readline at the prompt, as users have it.
struct ShellCommand {
    const char* name;
    std::vector<std::string> argv;
};
inline void PrintTo(const ShellCommand& shell, std::ostream* out) { *out << shell.name; }
std::vector<ShellCommand> JobControlShells();

class InteractiveShell {
public:
    static constexpr std::chrono::milliseconds kLimit{10000};  // guards against hangs only

    // Starts the shell (argv[0] looked up in PATH) with a known prompt and
    // the extra "NAME=value" variables; waits for the first prompt, throwing
    // std::runtime_error when none comes.
    InteractiveShell(const std::vector<std::string>& argv,
                     const std::vector<std::string>& extra_env = {});

    PtyProcess& terminal() { return terminal_; }

    // Runs a command line and returns its output, up to the next prompt.
    std::string Run(const std::string& command);
    // The settings as the shell leaves them to a command (stty -g).
    std::string Settings();
    // Types the bytes until the prompt comes back: a job has stopped or
    // ended. Typed again (up to five times) when it does not. False if the
    // prompt never comes.
    bool TypeUntilPrompt(const std::string& bytes);
    // Waits for the next prompt.
    bool AwaitPrompt(std::chrono::milliseconds limit = kLimit);

private:
    PtyProcess terminal_;
    int commands_ = 0;
};

}  // namespace test_support
