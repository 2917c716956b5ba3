// A hang guard for test programs that start servers and child processes:
// a test still running after a time limit (kTestLimit, or as many seconds
// as LORRY_TEST_TIME_LIMIT says) ends its process with a line that names
// the test and the step it was in, before ctest's own timeout would
// end it without a word. test_main.cpp installs it.
#pragma once

#include <chrono>
#include <string>

namespace test_support {

inline constexpr std::chrono::seconds kTestLimit{580};  // scripts/test's ctest ends a test at 600 s

// Names what the test is doing now ("waiting for Xvfb :3 (pid 120) to
// end"), for the hang guard's line; the step before it comes back at the
// end of the scope.
class Step {
public:
    explicit Step(const std::string& what);
    ~Step();
    Step(const Step&) = delete;
    Step& operator=(const Step&) = delete;

private:
    std::string previous_;
};

// The step the test is in ("waiting for ..."), or "in the test's own code"
// when it named none.
std::string CurrentStep();

// Arms the guard around every test of the program.
void InstallHangGuard();

}  // namespace test_support
