// StartOnTerminal against a stand-in for wine that plays Wine's hiccup: on
// its first starts it stays silent, with a process of its own beside it
// that outlives the terminal's hang-up, as a Wine that started nothing;
// after that it writes as a started program.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "pty.h"
#include "temporary_folder.h"
#include "wine_rig.h"
#include "x11_probe.h"

namespace {

using namespace std::chrono_literals;
using test_support::PtyProcess;

constexpr auto kFirstWait = 10s;

constexpr char kStandIn[] = R"script(#!/usr/bin/env bash
echo "$$" >>"$STARTS"
if [ "$(wc -l <"$STARTS")" -le "$SILENT_STARTS" ]; then
  (trap '' HUP; exec sleep 600) &
  echo "$!" >>"$STARTS.beside"
  wait
fi
echo "started $1"
exec sleep 600
)script";

std::vector<pid_t> PidsIn(const std::filesystem::path& file) {
    std::ifstream lines(file);
    std::vector<pid_t> pids;
    for (pid_t pid = 0; lines >> pid;) pids.push_back(pid);
    return pids;
}

// Ended: no such process, or a zombie waiting for whoever reaps it.
bool Ended(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    std::size_t state = line.rfind(')');
    return state == std::string::npos || line.substr(state + 2, 1) == "Z";
}

struct StartCase {
    const char* name;
    int silent_starts;
    std::size_t wanted_starts;
    bool fails;
};

void PrintTo(const StartCase& c, std::ostream* out) { *out << c.name; }

class StartOnTerminalTest : public ::testing::TestWithParam<StartCase> {};

TEST_P(StartOnTerminalTest, RetriesASilentStartOnce) {
    const StartCase& c = GetParam();
    test_support::TemporaryFolder folder("start-on-terminal");
    const std::filesystem::path wine = folder / "wine", starts = folder / "starts";
    std::ofstream(wine) << kStandIn;
    std::filesystem::permissions(wine, std::filesystem::perms::owner_all);

    PtyProcess::Options options;
    options.argv = {wine.string(), "program.exe"};
    options.extra_env = {"STARTS=" + starts.string(), "SILENT_STARTS=" + std::to_string(c.silent_starts)};
    std::unique_ptr<PtyProcess> program;
    if (c.fails)
        EXPECT_NONFATAL_FAILURE(program = wine_test::StartOnTerminal(options, wine_test::WroteToTerminal, kFirstWait),
                                "Wine did not start program.exe twice");
    else
        program = wine_test::StartOnTerminal(options, wine_test::WroteToTerminal, kFirstWait);

    const std::vector<pid_t> started = PidsIn(starts);
    ASSERT_EQ(started.size(), c.wanted_starts);
    EXPECT_EQ(program->pid(), started.back()) << "not the last start";
    EXPECT_EQ(program->ReadUntil("started program.exe", 0ms).has_value(), !c.fails);
    // What the silent start left running ended with it; the last runs on.
    std::vector<pid_t> ended = PidsIn(starts.string() + ".beside");
    if (!ended.empty() && c.fails) ended.pop_back();
    if (started.size() > 1) ended.push_back(started.front());
    for (pid_t pid : ended)
        EXPECT_TRUE(test_support::WaitUntil([pid] { return Ended(pid); }, 10s)) << "pid " << pid << " still runs";
    EXPECT_TRUE(program->RunningAfter(0ms));
    kill(-program->pid(), SIGKILL);  // and what it started beside it
}

INSTANTIATE_TEST_SUITE_P(Wine, StartOnTerminalTest,
                         ::testing::Values(StartCase{"writes_at_once", 0, 1, false},
                                           StartCase{"silent_once", 1, 2, false},
                                           StartCase{"silent_twice", 2, 2, true}),
                         [](const ::testing::TestParamInfo<StartCase>& param_info) { return std::string(param_info.param.name); });

}  // namespace
