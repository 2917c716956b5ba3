// The window's scale from the resource database's Xft.dpi; no display is
// needed to check the reading and the rounding.
#include <gtest/gtest.h>

#include "x11_scale.h"

namespace {

// One resource text with what both functions must give for it. A dpi of 0 stands for no usable
// Xft.dpi entry and goes with scale 1.
struct DpiCase {
    const char* name;
    const char* resources;
    double dpi;
    // The dpi over 96, rounded to nearest with halves going up: 239 / 96 is about 2.49 and gives
    // 2, 240 / 96 is 2.5 and gives 3. It stays within 1 and kMaxScale.
    int scale;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of DpiCase.
void PrintTo(const DpiCase& c, std::ostream* out) { *out << c.name; }

class XftDpiTest : public ::testing::TestWithParam<DpiCase> {};

TEST_P(XftDpiTest, ReadsTheDpiAndRoundsTheScale) {
    const DpiCase& c = GetParam();
    EXPECT_DOUBLE_EQ(graph::XftDpi(c.resources), c.dpi);
    // Takes the dpi as read, not c.dpi, so the whole path from text to scale is checked.
    EXPECT_EQ(graph::ScaleForDpi(graph::XftDpi(c.resources)), c.scale);
}

// Case names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Resources, XftDpiTest,
    ::testing::Values(
        DpiCase{"none", "", 0, 1},
        DpiCase{"standard", "Xft.dpi:\t96\n", 96, 1},
        DpiCase{"double", "Xft.dpi:\t192\n", 192, 2},
        DpiCase{"just_below_high", "Xft.dpi: 143.9\n", 143.9, 1},
        // From 144 on: 1.5 rounds to 2.
        DpiCase{"high_threshold", "Xft.dpi: 144\n", 144, 2},
        DpiCase{"rounds_down", "Xft.dpi: 239\n", 239, 2},
        DpiCase{"rounds_up", "Xft.dpi: 240\n", 240, 3},
        DpiCase{"quadruple", "Xft.dpi: 384", 384, 4},
        DpiCase{"capped", "Xft.dpi: 100000", 100000, graph::kMaxScale},
        DpiCase{"among_others",
                "Xcursor.size:\t48\nXft.antialias:\t1\nXft.dpi:\t192\nXft.hinting:\t1\n", 192, 2},
        DpiCase{"spaces_around", "  Xft.dpi  :   288  \n", 288, 3},
        DpiCase{"last_wins", "Xft.dpi: 192\nXft.dpi: 96\n", 96, 1},
        DpiCase{"other_name", "Xft.dpix: 192\nXTerm*Xft.dpi: 192\n", 0, 1},
        DpiCase{"not_a_number", "Xft.dpi: high\n", 0, 1},
        DpiCase{"negative", "Xft.dpi: -192\n", 0, 1},
        DpiCase{"not_finite", "Xft.dpi: inf\n", 0, 1},
        DpiCase{"trailing_junk", "Xft.dpi: 192dpi\n", 0, 1},
        DpiCase{"carriage_return", "Xft.dpi: 192\r\n", 192, 2}),
    [](const ::testing::TestParamInfo<DpiCase>& param_info) { return std::string(param_info.param.name); });

}  // namespace
