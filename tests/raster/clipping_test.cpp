// Wild arguments, as the 16-bit API can pass them, against a small surface:
// nothing is written off the surface (the sanitizer build checks the
// memory), every changed pixel lies in the returned rectangle, and the
// rectangle lies on the surface.
#include <gtest/gtest.h>

#include "case_names.h"

#include <functional>
#include <string>

#include "raster.h"

namespace graph {
namespace {

// Differs from both colours the test sets, 1 and 2, so a pixel still holding it counts as
// unchanged.
constexpr std::uint8_t kUntouched = 9;

// One raster call with its arguments bound in, so that calls of different signatures share a
// single test body.
struct WildCall {
    const char* name;
    std::function<Rect(Surface&, const DrawState&)> draw;
    // Whether at least one pixel must change; without it, a call that wrongly clipped everything
    // away would pass.
    bool changes_something;
};

class Clipping : public ::testing::TestWithParam<WildCall> {};

TEST_P(Clipping, StaysOnTheSurface) {
    Surface surface(16, 12);
    surface.clear(kUntouched);
    DrawState state;
    state.colour = 1;
    state.fill_colour = 2;
    const Rect changed = GetParam().draw(surface, state);
    // Clipping to the bounds keeps the size only if no edge sticks out: columns 0 to 16 would
    // shrink from 17 wide to 16.
    EXPECT_EQ(Intersection(changed, surface.bounds()).width(), changed.width());
    EXPECT_EQ(Intersection(changed, surface.bounds()).height(), changed.height());
    bool any = false;
    for (int y = 0; y < surface.height(); ++y)
        for (int x = 0; x < surface.width(); ++x) {
            if (surface.pixel(x, y) == kUntouched) continue;
            any = true;
            // Edges are inclusive. The check runs one way only: the rectangle may also hold pixels
            // that did not change.
            EXPECT_TRUE(x >= changed.left && x <= changed.right && y >= changed.top && y <= changed.bottom)
                << "pixel " << x << "," << y << " changed outside the returned rectangle";
        }
    EXPECT_EQ(any, GetParam().changes_something);
}

constexpr int kMin = -32768;
constexpr int kMax = 32767;
// Radii go up to the unsigned 16-bit maximum, so centre plus radius can leave the 16-bit range:
// 32767 + 65535 = 102302.
constexpr int kRadiusMax = 65535;

// The expected flag follows from the geometry. A rectangle is only an outline, so one around
// everything changes nothing, while the one from kMax to 15 has its near side on the last column.
// From the corner at -32768, radii of 65535 put the surface about half a radius away on each axis,
// and 0.25 + 0.25 < 1 is inside; with a vertical radius of 10 the ellipse ends at row -32758. The
// fills use border colour 0, which the cleared surface lacks, so only the seed's position decides.
INSTANTIATE_TEST_SUITE_P(
    WildArguments, Clipping,
    ::testing::Values(
        WildCall{"rectangle_around_everything",
                 [](Surface& s, const DrawState& d) { return DrawRectangle(s, d, kMin, kMin, kMax, kMax); }, false},
        WildCall{"rectangle_through_corner",
                 [](Surface& s, const DrawState& d) { return DrawRectangle(s, d, -5, -7, 5, 3); }, true},
        WildCall{"rectangle_far_right",
                 [](Surface& s, const DrawState& d) { return DrawRectangle(s, d, kMax, 0, 15, 11); }, true},
        WildCall{"rectangle_beyond",
                 [](Surface& s, const DrawState& d) { return DrawRectangle(s, d, 16, 12, kMax, kMax); }, false},
        WildCall{"ellipse_huge_centred",
                 [](Surface& s, const DrawState& d) { return FillEllipse(s, d, 8, 6, kRadiusMax, kRadiusMax); },
                 true},
        WildCall{"ellipse_huge_from_corner",
                 [](Surface& s, const DrawState& d) { return FillEllipse(s, d, kMin, kMin, kRadiusMax, kRadiusMax); },
                 true},
        WildCall{"ellipse_huge_far_away",
                 [](Surface& s, const DrawState& d) { return FillEllipse(s, d, kMax, kMin, kRadiusMax, 10); },
                 false},
        WildCall{"ellipse_flat_across",
                 [](Surface& s, const DrawState& d) { return FillEllipse(s, d, 8, 6, kRadiusMax, 0); }, true},
        WildCall{"ellipse_tall_across",
                 [](Surface& s, const DrawState& d) { return FillEllipse(s, d, -1, 6, 1, kRadiusMax); }, true},
        WildCall{"ellipse_point_off_surface",
                 [](Surface& s, const DrawState& d) { return FillEllipse(s, d, 16, 12, 0, 0); }, false},
        WildCall{"ellipse_negative_radius",
                 [](Surface& s, const DrawState& d) { return FillEllipse(s, d, 8, 6, -1, 4); }, false},
        WildCall{"flood_fill_open",
                 [](Surface& s, const DrawState& d) { return FloodFill(s, d, 15, 11, 0); }, true},
        WildCall{"flood_fill_left_of_surface",
                 [](Surface& s, const DrawState& d) { return FloodFill(s, d, -1, 5, 0); }, false},
        WildCall{"flood_fill_far_away",
                 [](Surface& s, const DrawState& d) { return FloodFill(s, d, kMin, kMax, 0); }, false}),
    graph::testing::CaseName());

}  // namespace
}  // namespace graph
