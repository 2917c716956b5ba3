// The Windows console library's own tests (tests/win32/console_records_test)
// need a console: under Wine a terminal is one, so they run here on a
// pseudo-terminal that nobody types at, and pass when their run does.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "lorry_program.h"
#include "pty.h"
#include "wine_rig.h"

namespace {

using namespace std::chrono_literals;
using test_support::PtyProcess;

TEST(WineConsole, KeyPressedAgainstTheRecordsInTheConsoleBuffer) {
    ASSERT_TRUE(wine_test::WineStageReady());
    PtyProcess::Options options;
    options.argv = wine_test::UnderWine("tests/win32/console_records_test");
    options.extra_env = {"GTEST_COLOR=no", "GTEST_BRIEF=1"};
    std::unique_ptr<PtyProcess> started = wine_test::StartOnTerminal(options);
    PtyProcess& run = *started;

    // Read as it comes, so that the run never waits for room on the terminal.
    std::string output;
    bool summary = false;
    while (!summary) {
        std::optional<std::string> line = wine_test::ReadConsoleLine(run, 120s);
        if (!line) break;
        output += *line + "\n";
        summary = line->starts_with("[  PASSED  ]");
    }
    EXPECT_TRUE(summary) << "no summary came:\n" << output;
    EXPECT_TRUE(test_support::ExitedWith(run.WaitForExit(30s), 0)) << output;
}

}  // namespace
