// The real lorry program against stub_compositor, for what weston 10 cannot
// be made to do: offer xdg-decoration, ask the window to close, end the
// connection with a protocol error, change the output's scale while the
// window shows. The stub also reports any protocol rule the window breaks.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "compositor_process.h"
#include "lorry_rig.h"
#include "pty.h"

namespace {

using namespace std::chrono_literals;
using test_support::PtyProcess;

struct StubCase {
    const char* name;
    const char* action;        // what the stub does once the first frame is in
    const char* then_expect;   // the line that shows the window dealt with it
};

void PrintTo(const StubCase& c, std::ostream* out) { *out << c.name; }

class StubCompositorTest : public ::testing::TestWithParam<StubCase> {
protected:
    StubCompositorTest() : compositor_(STUB_COMPOSITOR, GetParam().action) {}

    std::unique_ptr<PtyProcess> Start() {
        PtyProcess::Options options;
        options.argv = {LORRY_PATH};
        options.extra_env = compositor_.ClientEnvironment();
        options.settings = settings_;
        return std::make_unique<PtyProcess>(options);
    }

public:
    bool TerminalAsFound(const PtyProcess& program) const {
        return test_support::SameSettings(program.Settings(), settings_);
    }

protected:
    test_support::StubCompositor compositor_;
    termios settings_ = test_support::DistinctSettings();
};

TEST_P(StubCompositorTest, TheWindowFollowsTheCompositorAndTheProgramWaitsForItsKey) {
    const StubCase& c = GetParam();
    auto program = Start();
    ASSERT_TRUE(compositor_.WaitForLine("frame 640x480 scale 1 damage 0,0,2147483647,2147483647"));
    // Everything the toplevel is set up with comes before its first commit.
    for (const char* line : {"title Graph window application", "app_id lorry", "min_size 640 480",
                             "max_size 640 480", "input_region empty", "decoration_mode 2"})
        EXPECT_TRUE(compositor_.HasLine(line)) << line;
    EXPECT_TRUE(compositor_.WaitForLine(c.then_expect)) << c.then_expect;
    EXPECT_TRUE(program->RunningAfter(300ms)) << "the program ended";
    test_support::ExpectAKeyEndsIt(*this, *program);
    EXPECT_FALSE(program->ReadUntil("\n", 200ms)) << "something was written to the terminal";
    EXPECT_EQ(compositor_.Violations(), "");
}

// decoration_mode 2 is server_side. At scale 2 the whole buffer is new.
constexpr StubCase kCases[] = {
    {"CloseDestroysTheWindow", "close", "surface_destroyed"},
    {"AProtocolErrorEndsTheWindowQuietly", "error", "client_gone"},
    {"AScaleChangeRepaintsAtTheNewScale", "scale2", "frame 1280x960 scale 2 damage 0,0,2147483647,2147483647"},
};

INSTANTIATE_TEST_SUITE_P(Compositor, StubCompositorTest, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
