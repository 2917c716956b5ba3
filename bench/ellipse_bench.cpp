// FillEllipse, reported per pixel painted (items_per_second): a wheel-sized
// ellipse, and a huge one of which the surface shows only a part.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "raster.h"

namespace {

struct EllipseCase {
    int width, height;
    int x, y, radius;
};

// Pixels the ellipse paints, counted on a black surface.
long long PaintedPixels(const EllipseCase& c) {
    graph::Surface surface(c.width, c.height);
    graph::DrawState state;
    graph::FillEllipse(surface, state, c.x, c.y, c.radius, c.radius);
    long long count = 0;
    for (int y = 0; y < c.height; ++y) count += std::count_if(surface.row(y), surface.row(y) + c.width, [](auto p) { return p != 0; });
    return count;
}

void FillEllipse(benchmark::State& state, EllipseCase c) {
    graph::Surface surface(c.width, c.height);
    graph::DrawState draw;
    draw.fill_colour = 4;
    for (auto _ : state) {
        graph::FillEllipse(surface, draw, c.x, c.y, c.radius, c.radius);
        benchmark::DoNotOptimize(surface.row(c.height / 2));
    }
    state.SetItemsProcessed(state.iterations() * PaintedPixels(c));
}

BENCHMARK_CAPTURE(FillEllipse, radius30, EllipseCase{640, 480, 200, 400, 30})->Unit(benchmark::kMicrosecond);
// Centred off the top right, so both the surface's edges cut it.
BENCHMARK_CAPTURE(FillEllipse, radius2000_clipped, EllipseCase{4096, 4096, 3000, 1000, 2000})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
