// Encoding the 640x480 surface for a terminal, as sixel and as kitty
// graphics: the lorry, and the worst case for both, where every pixel
// differs in colour from each of its neighbours. The counter "bytes" is
// the size of what goes to the terminal.
#include <benchmark/benchmark.h>

#include "lorry_surface.h"
#include "picture_encoding.h"

namespace {

graph::Surface WorstCase() {
    graph::Surface surface(640, 480);
    for (int y = 0; y < surface.height(); ++y)
        for (int x = 0; x < surface.width(); ++x)
            surface.set_pixel(x, y, static_cast<std::uint8_t>((x + 7 * y) % graph::kPaletteSize));
    return surface;
}

template <typename Encode>
void Encoding(benchmark::State& state, const graph::Surface& surface, Encode encode) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string encoded = encode(surface);
        bytes = encoded.size();
        benchmark::DoNotOptimize(encoded.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

std::string Sixel(const graph::Surface& surface) {
    return graph::EncodeSixel(graph::DrawnRows(surface, surface.bounds()), graph::kDefaultPalette);
}
std::string Kitty(const graph::Surface& surface) {
    return graph::EncodeKitty(graph::DrawnRows(surface, surface.bounds()), graph::kDefaultPalette, 1);
}

const graph::Surface kLorry = test_support::LorrySurface();
const graph::Surface kWorst = WorstCase();

BENCHMARK_CAPTURE(Encoding, sixel_lorry, kLorry, Sixel)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Encoding, kitty_lorry, kLorry, Kitty)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Encoding, sixel_worst, kWorst, Sixel)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Encoding, kitty_worst, kWorst, Kitty)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
