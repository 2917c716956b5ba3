// Drives bench/console: boots a virtual machine of the console tests' kind
// (tests/console) for each screen below, runs console_probe on tty1 as the
// user in group video (lorry and kms_floor, interleaved, each started with
// a key already typed), reads its lines back over the serial line and
// prints one table row for each measure: lorry's median and spread, the
// floor's median, their ratio.
//   console_bench RUNS            the guest's clock in real time
//   console_bench RUNS counted    the guest's clock counting its instructions
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "console_vm.h"

namespace {

using test_support::ConsoleVm;
using test_support::VmOptions;

struct Runs {
    std::vector<double> milliseconds, peak_kb;
    int failed = 0;
};

// The median, 25th and 75th percentile, as bench/run's stats gives them.
std::vector<double> Stats(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return {values[(n + 1) / 2 - 1], values[(n + 3) / 4 - 1], values[(3 * n + 3) / 4 - 1]};
}

void Row(const std::string& title, const char* unit, const std::vector<double>& lorry,
         const std::vector<double>& floor) {
    const std::vector<double> ours = Stats(lorry), theirs = Stats(floor);
    std::printf("| %-56s | %9.1f %-2s | %10.1f-%-10.1f | %9.1f %-2s | %5.2fx |\n", title.c_str(), ours[0], unit,
                ours[1], ours[2], theirs[0], unit, ours[0] / theirs[0]);
}

std::map<std::string, Runs> Measure(const VmOptions& options, int runs) {
    ConsoleVm vm(options);
    std::cerr << "booted " << options.device << " " << options.width << "x" << options.height << " in "
              << vm.boot_time().count() << " ms; " << runs << " runs each...\n";
    vm.Type("console_probe " + std::to_string(runs) + " /tmp/runs lorry=/bin/lorry floor=/bin/kms_floor\n");
    const test_support::Prompt done = vm.WaitForPrompt(1, std::chrono::minutes(30));
    if (done.status != 0) throw std::runtime_error("console_probe ended with status " + std::to_string(done.status));
    std::istringstream lines(vm.Run("cat /tmp/runs").output);
    std::map<std::string, Runs> measured;
    std::string name;
    double milliseconds, peak_kb;
    int status;
    while (lines >> name >> milliseconds >> peak_kb >> status) {
        Runs& program = measured[name];
        program.milliseconds.push_back(milliseconds);
        program.peak_kb.push_back(peak_kb);
        if (status != 0) ++program.failed;
    }
    return measured;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 21;
    const bool counted = argc > 2 && std::string(argv[2]) == "counted";
    const std::vector<VmOptions> screens = {
        {.device = "virtio-vga", .width = 1280, .height = 800, .counted_clock = counted},
        {.device = "bochs-display", .width = 1920, .height = 1080, .counted_clock = counted}};
    std::printf("floor: kms_floor (a key typed ahead); exec to exit, the picture shown before the key is read;"
                " the guest's clock %s\n",
                counted ? "counting its instructions (-icount shift=3,sleep=off)" : "in real time");
    std::printf("| %-56s | %-12s | %-21s | %-12s | %-6s |\n", "measure", "lorry", "lorry IQR", "floor", "ratio");
    std::printf("|----------------------------------------------------------|--------------|-----------------------|--------------|--------|\n");
    try {
        for (const VmOptions& screen : screens) {
            std::map<std::string, Runs> measured = Measure(screen, runs);
            const Runs &lorry = measured["lorry"], &floor = measured["floor"];
            if (lorry.milliseconds.empty() || floor.milliseconds.empty())
                throw std::runtime_error("console_probe wrote no runs");
            const std::string where = std::string(screen.device) + " " + std::to_string(screen.width) + "x" +
                                      std::to_string(screen.height);
            Row("start to exit, key typed ahead, " + where, "ms", lorry.milliseconds, floor.milliseconds);
            Row("peak RSS, " + where, "kB", lorry.peak_kb, floor.peak_kb);
            if (lorry.failed || floor.failed)
                std::printf("WARNING: %d lorry and %d floor runs did not exit with status 0\n", lorry.failed,
                            floor.failed);
        }
    } catch (const std::exception& error) {
        std::cerr << "console_bench: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
