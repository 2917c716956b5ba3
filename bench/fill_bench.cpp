// Flood fill against two baselines on the same pixels: memset of the same
// bytes (the floor: every pixel written once) and OpenCV's cv::floodFill
// (4-connected, zero tolerance, on an equivalent 8-bit image).
//
// Google Benchmark reports each call on its own. The comparison lines at
// the end come from runs interleaved as fill, memset, OpenCV, fill, ... so
// that all three see the same machine state; each ratio is the median of
// the per-round ratios, printed with its 25th and 75th percentile.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <opencv2/imgproc.hpp>
#include <vector>

#include <unistd.h>

#include "raster.h"

namespace {

constexpr std::uint8_t kBorder = 4;
constexpr std::uint8_t kOpenCvBorder = 255;
constexpr int kCombPitch = 8;  // a border line every 8th column

struct FillCase {
    const char* name;
    int width;
    int height;
    bool comb;  // vertical border lines down from the top, joined by the bottom row
};

constexpr FillCase kCases[] = {
    {"open640x480", 640, 480, false},
    {"open4096", 4096, 4096, false},
    {"comb4096", 4096, 4096, true},
};

bool IsBorder(const FillCase& c, int x, int y) { return c.comb && x % kCombPitch == kCombPitch - 1 && y < c.height - 1; }

// The same picture three ways, and one call of each contender. Every call
// refills the same area (with alternating colours), so calls can repeat
// without resetting the pixels.
class FillBench {
public:
    explicit FillBench(const FillCase& c)
        : case_(c), surface_(c.width, c.height), image_(c.height, c.width, CV_8UC1, cv::Scalar(0)),
          bytes_(static_cast<std::size_t>(c.width) * static_cast<std::size_t>(c.height)) {
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                if (IsBorder(c, x, y)) {
                    surface_.set_pixel(x, y, kBorder);
                    image_.at<std::uint8_t>(y, x) = kOpenCvBorder;
                }
    }

    void Fill() {
        state_.fill_colour = Next();
        graph::FloodFill(surface_, state_, case_.width / 2, case_.height / 2, kBorder);
    }
    void Memset() {
        std::memset(bytes_.data(), Next(), bytes_.size());
        benchmark::ClobberMemory();
    }
    void OpenCv() {
        cv::floodFill(image_, cv::Point(case_.width / 2, case_.height / 2), cv::Scalar(Next()), nullptr,
                      cv::Scalar(0), cv::Scalar(0), 4);
    }
    long long Pixels() const { return static_cast<long long>(bytes_.size()); }

private:
    std::uint8_t Next() { return colour_ = colour_ == 1 ? 2 : 1; }

    FillCase case_;
    graph::Surface surface_;
    graph::DrawState state_;
    cv::Mat image_;
    std::vector<std::uint8_t> bytes_;
    std::uint8_t colour_ = 1;
};

void Register(const FillCase& c, const char* contender, void (FillBench::*call)()) {
    benchmark::RegisterBenchmark((std::string(contender) + "/" + c.name).c_str(), [c, call](benchmark::State& state) {
        FillBench bench(c);
        for (auto _ : state) (bench.*call)();
        state.SetItemsProcessed(state.iterations() * bench.Pixels());
        state.SetBytesProcessed(state.iterations() * bench.Pixels());
    })->Unit(benchmark::kMicrosecond);
}

double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// CPU seconds per call of this thread, over enough calls to last a few
// milliseconds. CPU time rather than wall time: on a shared machine the
// thread is descheduled now and then, and wall time would count the wait
// against whichever contender happened to be running. All three contenders
// run on this one thread.
double SecondsPerCall(FillBench& bench, void (FillBench::*call)(), int calls) {
    const double start = ThreadSeconds();
    for (int i = 0; i < calls; ++i) (bench.*call)();
    return (ThreadSeconds() - start) / calls;
}

// The median and the 25th and 75th percentile (nearest rank) of a sample.
struct Spread {
    double low, median, high;
};

Spread Quartiles(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const auto at = [&](double fraction) {
        return values[static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5)];
    };
    return {at(0.25), at(0.5), at(0.75)};
}

void PrintRatio(const char* name, const FillCase& c, const std::vector<double>& ratios) {
    const Spread spread = Quartiles(ratios);
    std::printf("%-12s %-12s %6.3g  %.3g-%.3g\n", name, c.name, spread.median, spread.low, spread.high);
}

// Each ratio from a round of fill, memset and OpenCV one after the other,
// so that a burst of load from elsewhere falls on one round and moves its
// ratio, not the median; the quartiles show how much the load moved.
void PrintRatios(const FillCase& c) {
    constexpr int kRounds = 31;
    FillBench bench(c);
    const int calls = std::max(1, static_cast<int>(4'000'000 / bench.Pixels()));
    std::vector<double> fills, memsets, opencvs, to_memset, to_opencv;
    for (int round = 0; round < kRounds; ++round) {
        fills.push_back(SecondsPerCall(bench, &FillBench::Fill, calls));
        memsets.push_back(SecondsPerCall(bench, &FillBench::Memset, calls));
        opencvs.push_back(SecondsPerCall(bench, &FillBench::OpenCv, calls));
        to_memset.push_back(fills.back() / memsets.back());
        to_opencv.push_back(fills.back() / opencvs.back());
    }
    PrintRatio("fill/memset", c, to_memset);
    PrintRatio("fill/opencv", c, to_opencv);
    std::printf("# %s median per call: fill %.3g ms, memset %.3g ms, OpenCV %.3g ms\n", c.name,
                Quartiles(fills).median * 1e3, Quartiles(memsets).median * 1e3, Quartiles(opencvs).median * 1e3);
}

// The machine's load while measuring: ratios taken on a busy machine are
// noisier, and the spread alone does not say why.
void PrintLoad(const char* when) {
    double load[3];
    if (getloadavg(load, 3) == 3)
        std::printf("# load average %s: %.2f %.2f %.2f on %ld cores\n", when, load[0], load[1], load[2],
                    sysconf(_SC_NPROCESSORS_ONLN));
}

}  // namespace

int main(int argc, char** argv) {
    for (const FillCase& c : kCases) {
        Register(c, "FloodFill", &FillBench::Fill);
        Register(c, "memset", &FillBench::Memset);
        Register(c, "cv::floodFill", &FillBench::OpenCv);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintLoad("before");
    std::printf("# ratio        case         median  25th-75th percentile, over interleaved rounds\n");
    for (const FillCase& c : kCases) PrintRatios(c);
    PrintLoad("after");
    std::fflush(stdout);
    return 0;
}
