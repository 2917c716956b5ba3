#include <gtest/gtest.h>

#include "case_names.h"

#include <cstdint>
#include <string>

#include "fill_patterns.h"
#include "picture.h"
#include "raster.h"

namespace graph {
namespace {

using testing::Picture;
using testing::ToPicture;

constexpr std::uint8_t kRim = 15;
constexpr std::uint8_t kFill = 4;

DrawState RimAndFill() {
    DrawState state;
    state.colour = kRim;
    state.fill_colour = kFill;
    return state;
}

TEST(FillEllipse, SmallCircleIsRoundAndFilled) {
    Surface surface(7, 7);
    FillEllipse(surface, RimAndFill(), 3, 3, 2, 2);
    EXPECT_EQ(ToPicture(surface), (Picture{
                                       "0000000",
                                       "00fff00",
                                       "0f444f0",
                                       "0f444f0",
                                       "0f444f0",
                                       "00fff00",
                                       "0000000",
                                   }));
}

struct DegenerateEllipse {
    const char* name;
    int x_radius, y_radius;
    Picture expected;
};

class FillEllipseZeroRadius : public ::testing::TestWithParam<DegenerateEllipse> {};

// A zero radius leaves only rim: one pixel, or a line along the other axis.
TEST_P(FillEllipseZeroRadius, IsRimOnly) {
    Surface surface(5, 5);
    const Rect changed = FillEllipse(surface, RimAndFill(), 2, 2, GetParam().x_radius, GetParam().y_radius);
    EXPECT_EQ(ToPicture(surface), GetParam().expected);
    EXPECT_EQ(changed.width(), 2 * GetParam().x_radius + 1);
    EXPECT_EQ(changed.height(), 2 * GetParam().y_radius + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Radii, FillEllipseZeroRadius,
    ::testing::Values(DegenerateEllipse{"point", 0, 0, {"00000", "00000", "00f00", "00000", "00000"}},
                      DegenerateEllipse{"horizontal", 2, 0, {"00000", "00000", "fffff", "00000", "00000"}},
                      DegenerateEllipse{"vertical", 0, 1, {"00000", "00f00", "00f00", "00f00", "00000"}}),
    graph::testing::CaseName());

// Draws the ellipse centred on a surface just big enough, to be checked
// pixel by pixel relative to the centre.
struct DrawnEllipse {
    int a, b;
    Surface surface;

    DrawnEllipse(int x_radius, int y_radius, const DrawState& state = RimAndFill())
        : a(x_radius), b(y_radius), surface(2 * x_radius + 3, 2 * y_radius + 3) {
        FillEllipse(surface, state, a + 1, b + 1, a, b);
    }
    // Colour at (dx, dy) from the centre.
    std::uint8_t at(int dx, int dy) const { return surface.pixel(a + 1 + dx, b + 1 + dy); }
};

void ExpectEightWaySymmetry(int r) {
    DrawnEllipse e(r, r);
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx) {
            const std::uint8_t colour = e.at(dx, dy);
            ASSERT_EQ(e.at(-dx, dy), colour) << "r=" << r << " dx=" << dx << " dy=" << dy;
            ASSERT_EQ(e.at(dx, -dy), colour) << "r=" << r << " dx=" << dx << " dy=" << dy;
            ASSERT_EQ(e.at(dy, dx), colour) << "r=" << r << " dx=" << dx << " dy=" << dy;
        }
}

TEST(FillEllipse, CircleIsSymmetricInEightWays) {
    for (int r = 0; r <= 120; ++r) ExpectEightWaySymmetry(r);
    ExpectEightWaySymmetry(555);
    ExpectEightWaySymmetry(1000);
}

// b²x² + a²y² - a²b², negative inside the ellipse.
long long Implicit(long long a, long long b, long long x, long long y) {
    return b * b * x * x + a * a * y * y - a * a * b * b;
}

constexpr int kRadii[] = {0, 1, 2, 3, 4, 7, 12, 30, 57, 100, 201};

// For every pair of radii: mirror symmetric; pixels a pixel inside the true
// ellipse painted and a pixel outside it not; the interior enclosed by the
// rim with no gap (no fill pixel next to an unpainted one).
TEST(FillEllipse, MatchesTheTrueEllipseWithAClosedRim) {
    for (int a : kRadii)
        for (int b : kRadii) {
            DrawnEllipse e(a, b);
            for (int dy = -b - 1; dy <= b + 1; ++dy)
                for (int dx = -a - 1; dx <= a + 1; ++dx) {
                    const std::uint8_t colour = e.at(dx, dy);
                    const long long x = std::abs(dx), y = std::abs(dy);
                    SCOPED_TRACE(::testing::Message() << "a=" << a << " b=" << b << " dx=" << dx << " dy=" << dy);
                    ASSERT_EQ(e.at(-dx, dy), colour);
                    ASSERT_EQ(e.at(dx, -dy), colour);
                    if (Implicit(a, b, x + 1, y + 1) < 0) {
                        ASSERT_NE(colour, 0);
                    }
                    if (Implicit(a, b, std::max(x - 1, 0LL), std::max(y - 1, 0LL)) > 0) {
                        ASSERT_EQ(colour, 0);
                    }
                    if (colour == kFill) {
                        ASSERT_NE(e.at(dx + 1, dy), 0);
                        ASSERT_NE(e.at(dx - 1, dy), 0);
                        ASSERT_NE(e.at(dx, dy + 1), 0);
                        ASSERT_NE(e.at(dx, dy - 1), 0);
                    }
                }
        }
}

// The outline is one pixel thick where it is steep: each row of a circle
// holds rim, fill, rim and nothing else in between.
TEST(FillEllipse, RowsAreRimFillRim) {
    DrawnEllipse e(40, 25);
    for (int dy = -24; dy <= 24; ++dy) {
        std::string row;
        for (int dx = -41; dx <= 41; ++dx) {
            const char kind = e.at(dx, dy) == 0 ? '.' : e.at(dx, dy) == kRim ? 'r' : 'f';
            if (row.empty() || row.back() != kind) row += kind;
        }
        EXPECT_EQ(row, ".rfr.") << "dy=" << dy;
    }
}

TEST(FillEllipse, InteriorTakesThePatternAndRimTheDrawingColour) {
    DrawState state = RimAndFill();
    state.fill_pattern = 9;  // interleaving lines
    state.background = 1;
    DrawnEllipse e(20, 20, state);
    EXPECT_EQ(e.at(-20, 0), kRim);
    EXPECT_EQ(e.at(20, 0), kRim);
    EXPECT_EQ(e.at(0, 20), kRim);
    for (int y = 8; y <= 34; ++y)
        for (int x = 8; x <= 34; ++x) {
            const bool set = (kFillPatterns[9][y % 8] >> (7 - x % 8)) & 1;
            ASSERT_EQ(e.surface.pixel(x, y), set ? kFill : 1) << x << "," << y;
        }
}

// A huge ellipse around a small surface fills every pixel, and is quick
// about it because only the rows on the surface are painted.
TEST(FillEllipse, HugeRadiiCoverTheSurface) {
    Surface surface(64, 48);
    const Rect changed = FillEllipse(surface, RimAndFill(), 30, 20, 65535, 65535);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) ASSERT_EQ(surface.pixel(x, y), kFill);
    EXPECT_EQ(changed.left, 0);
    EXPECT_EQ(changed.bottom, 47);
}

}  // namespace
}  // namespace graph
