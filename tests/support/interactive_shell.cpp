#include "interactive_shell.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <stdexcept>

namespace test_support {
namespace {

constexpr const char* kPrompt = "@prompt@ ";

PtyProcess::Options ShellOptions(const std::vector<std::string>& argv,
                                 const std::vector<std::string>& extra_env) {
    PtyProcess::Options options;
    options.argv = argv;
    options.extra_env = {std::string("PS1=") + kPrompt, "TERM=dumb", "HISTFILE=", "INPUTRC=/dev/null"};
    options.extra_env.insert(options.extra_env.end(), extra_env.begin(), extra_env.end());
    return options;
}

}  // namespace

std::vector<ShellCommand> JobControlShells() {
    return {{"dash", {"dash", "-i"}}, {"bash", {"bash", "--norc", "--noprofile", "-i"}}};
}

InteractiveShell::InteractiveShell(const std::vector<std::string>& argv,
                                   const std::vector<std::string>& extra_env)
    : terminal_(ShellOptions(argv, extra_env)) {
    if (!AwaitPrompt()) throw std::runtime_error("no prompt from " + argv.at(0));
}

bool InteractiveShell::AwaitPrompt(std::chrono::milliseconds limit) {
    return terminal_.ReadUntil(kPrompt, limit).has_value();
}

// A marker command typed after the command line shows where its output
// ends: the marker's output, unlike its echo, holds the sum.
std::string InteractiveShell::Run(const std::string& command) {
    ++commands_;
    std::string marker = "@" + std::to_string(commands_ * 2) + "@";
    terminal_.Write(command + "\necho @$((" + std::to_string(commands_) + "*2))@\n");
    std::optional<std::string> output = terminal_.ReadUntil(marker, kLimit);
    EXPECT_TRUE(output) << "no end of output of " << command;
    EXPECT_TRUE(AwaitPrompt());
    return output.value_or("");
}

std::string InteractiveShell::Settings() {
    std::string output = Run("stty -g");
    std::istringstream words(output);
    std::string word;
    // The one word of many colon-separated hexadecimal fields.
    while (words >> word)
        if (std::count(word.begin(), word.end(), ':') > 20) return word;
    ADD_FAILURE() << "no settings in: " << output;
    return "";
}

// NOTE: typed again because ThreadSanitizer's runtime now and then loses an
// asynchronous signal (see SignalUntilGone in tests/crt/terminal_test.cpp);
// at the prompt the shell ignores the repeat.
bool InteractiveShell::TypeUntilPrompt(const std::string& bytes) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        terminal_.Write(bytes);
        if (AwaitPrompt(std::chrono::milliseconds(2000))) return true;
    }
    return false;
}

}  // namespace test_support
