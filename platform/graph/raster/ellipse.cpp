// Filled ellipses. One integer midpoint tracer walks the outline through
// the quadrant right of and above the centre and reports it row by row;
// each row becomes the rim runs and, between them, the interior run, on
// both sides of the centre and in the mirrored row below it. Rim and
// interior come from the same points, so they meet without a gap, and
// the picture is symmetric about the centre by construction.
#include <algorithm>
#include <cstdint>

#include "fill_patterns.h"
#include "raster.h"
#include "spans.h"

namespace graph {
namespace {

inline constexpr int kMaxRadius = 65535;

// Calls visit(dy, lo, hi) for dy = b down to 0, where lo..hi are the
// outline pixels of row dy of the quadrant (x right, y up, from the
// centre) of the ellipse with radii a and b.
//
// The textbook midpoint algorithm on F(x, y) = b²x² + a²y² - a²b²: while
// the outline is flatter than 45 degrees (b²x < a²y) x steps every time and
// the sign of F at the midpoint (x + 1, y - 1/2) says whether y steps too;
// past that y steps every time and F at (x + 1/2, y - 1) says whether x
// does. The decision values are kept times four, so they stay integers,
// and are only ever updated, never computed from a²b² (which overflows 64
// bits for radii near 65535).
template <typename Visit>
void TraceQuadrant(std::int64_t a, std::int64_t b, Visit visit) {
    if (b == 0) {
        visit(0, 0, a);
        return;
    }
    const std::int64_t a2 = a * a;
    const std::int64_t b2 = b * b;
    std::int64_t x = 0;
    std::int64_t y = b;
    std::int64_t row_start = 0;
    auto step = [&](std::int64_t next_x, std::int64_t next_y) {
        if (next_y != y) {
            visit(y, row_start, x);
            row_start = next_x;
        }
        x = next_x;
        y = next_y;
    };
    std::int64_t decision = 4 * b2 + a2 * (1 - 4 * b);  // 4 F(1, b - 1/2)
    while (b2 * x < a2 * y) {
        const bool outside = decision >= 0;
        decision += 4 * b2 * (2 * x + 3) - (outside ? 8 * a2 * (y - 1) : 0);
        step(x + 1, outside ? y - 1 : y);
    }
    decision -= b2 * (4 * x + 3) + a2 * (4 * y - 3);  // now 4 F(x + 1/2, y - 1)
    while (y > 0) {
        const bool inside = decision <= 0;
        decision += 4 * a2 * (3 - 2 * y) + (inside ? 8 * b2 * (x + 1) : 0);
        step(inside ? x + 1 : x, y - 1);
    }
    // A very flat ellipse can reach the centre row before x reaches a;
    // the ellipse still passes through (a, 0), so the row runs out to it.
    visit(0, row_start, std::max(x, a));
}

// One row of the ellipse, x_centre - hi .. x_centre + hi: rim runs at both
// ends, the interior between them.
void PaintEllipseRow(Surface& surface, const DrawState& state, long long y, long long x_centre,
                     long long lo, long long hi) {
    if (y < 0 || y >= surface.height()) return;
    const PaintRow rim = SolidRow(state.colour);
    PaintClippedSpan(surface, y, x_centre - lo + 1, x_centre + lo - 1, FillRow(state, static_cast<int>(y)));
    PaintClippedSpan(surface, y, x_centre - hi, x_centre - lo, rim);
    PaintClippedSpan(surface, y, x_centre + lo, x_centre + hi, rim);
}

}  // namespace

Rect FillEllipse(Surface& surface, const DrawState& state, int x, int y, int x_radius, int y_radius) {
    if (x_radius < 0 || y_radius < 0 || x_radius > kMaxRadius || y_radius > kMaxRadius) return {};
    const Rect box = ClipBox(surface, static_cast<long long>(x) - x_radius, static_cast<long long>(y) - y_radius,
                             static_cast<long long>(x) + x_radius, static_cast<long long>(y) + y_radius);
    if (box.empty()) return {};
    TraceQuadrant(x_radius, y_radius, [&](std::int64_t dy, std::int64_t lo, std::int64_t hi) {
        PaintEllipseRow(surface, state, static_cast<long long>(y) - dy, x, lo, hi);
        if (dy != 0) PaintEllipseRow(surface, state, static_cast<long long>(y) + dy, x, lo, hi);
    });
    return box;
}

}  // namespace graph
