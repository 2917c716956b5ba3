// Flood fill against two baselines on the same pixels: memset of the same
// bytes (the floor: every pixel written once) and OpenCV's cv::floodFill
// (4-connected, zero tolerance, on an equivalent 8-bit image).
//
// Google Benchmark reports each call on its own. The comparison lines at
// the end come from runs interleaved as fill, memset, OpenCV, fill, ... so
// that all three see the same machine state; each ratio is the median of
// the per-round ratios.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <opencv2/imgproc.hpp>
#include <vector>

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

// Seconds per call, over enough calls to last a few milliseconds.
double SecondsPerCall(FillBench& bench, void (FillBench::*call)(), int calls) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i) (bench.*call)();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / calls;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void PrintRatios(const FillCase& c) {
    constexpr int kRounds = 15;
    FillBench bench(c);
    const int calls = std::max(1, static_cast<int>(4'000'000 / bench.Pixels()));
    std::vector<double> to_memset, to_opencv;
    for (int round = 0; round < kRounds; ++round) {
        const double fill = SecondsPerCall(bench, &FillBench::Fill, calls);
        const double memset = SecondsPerCall(bench, &FillBench::Memset, calls);
        const double opencv = SecondsPerCall(bench, &FillBench::OpenCv, calls);
        to_memset.push_back(fill / memset);
        to_opencv.push_back(fill / opencv);
    }
    std::printf("fill/memset %s %.2f\n", c.name, Median(to_memset));
    std::printf("fill/opencv %s %.2f\n", c.name, Median(to_opencv));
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
    for (const FillCase& c : kCases) PrintRatios(c);
    std::fflush(stdout);
    return 0;
}
