// Times one port of a large generated pair: the five step times of runPort,
// the whole call, and the peak resident memory of the port.
//
//   port_bench [--threads N] [--keep DIR]
//
// --keep writes the generated pair into DIR (which must exist) and leaves it there.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "port.h"
#include "scenario.h"

namespace {

size_t lineCount(const std::string& text) {
    size_t count = 0;
    for (char c : text) count += c == '\n';
    return count;
}

// Peak resident set in KB since the last reset, from /proc; -1 where there is none.
long peakResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

// Lets the peak count from here on, so that the generator's memory is left out.
bool resetPeakResident() {
    std::ofstream clear("/proc/self/clear_refs");
    if (!clear) return false;
    clear << "5";
    clear.close();
    return static_cast<bool>(clear);
}

std::filesystem::path freshFolder() {
    const auto base = std::filesystem::temp_directory_path();
    const auto tick = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
    for (unsigned attempt = 0;; ++attempt) {
        const auto path = base / ("orvelle-bench-" + std::to_string(tick % 1000000007ull) + "-" + std::to_string(attempt));
        if (std::filesystem::create_directory(path)) return path;
    }
}

} // namespace

int main(int argc, char** argv) {
    uint32_t threads = 0;
    std::string kept;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--threads" && i + 1 < argc) {
            threads = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        } else if (arg == "--keep" && i + 1 < argc) {
            kept = argv[++i];
        } else {
            std::cerr << "Usage: " << argv[0] << " [--threads N] [--keep DIR]\n";
            return 1;
        }
    }
    try {
        const std::filesystem::path folder = kept.empty() ? freshFolder() : std::filesystem::path(kept);
        {
            const auto start = std::chrono::steady_clock::now();
            const scenario::Scenario made = scenario::makeScenario(scenario::benchConfig());
            scenario::writeScenarioFiles(made, folder.string());
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            std::printf("Generated pair: listings of %zu and %zu lines, images of %zu and %zu bytes, %zu definition "
                        "addresses (%.2fs)\n",
                        lineCount(made.srcListing), lineCount(made.dstListing), made.srcBin.size(), made.dstBin.size(),
                        made.truth.size(), seconds);
        }
        const bool peakReset = resetPeakResident();

        const scenario::ScenarioFiles files = scenario::scenarioFiles(folder.string());
        const PortInputs inputs = scenario::portInputs(files, threads);
        const auto start = std::chrono::steady_clock::now();
        const PortResult result = runPort(inputs, [](const std::string& line) { std::printf("  %s\n", line.c_str()); });
        const double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const long peak = peakResidentKb();

        std::printf("\nlistings  src %zu instruction lines, %zu labels; dst %zu instruction lines, %zu labels\n",
                    result.srcListing.lines.size(), result.srcListing.labels.size(), result.dstListing.lines.size(),
                    result.dstListing.labels.size());
        std::printf("threads   %u (0 = automatic)\n", threads);
        std::printf("step 1  parse listings and images   %9.3f s\n", result.parseSeconds);
        std::printf("step 2  match subroutines           %9.3f s\n", result.matchSeconds);
        std::printf("step 3  read the XDF                %9.3f s\n", result.xdfSeconds);
        std::printf("step 4  code cross-references       %9.3f s\n", result.xrefSeconds);
        std::printf("step 5  tie-breaks and fallbacks    %9.3f s\n", result.fallbackSeconds);
        std::printf("total   runPort                     %9.3f s\n", total);
        if (peak >= 0)
            std::printf("peak resident memory                %9.1f MB%s\n", static_cast<double>(peak) / 1024.0,
                        peakReset ? "" : " (includes the generator)");
        else
            std::printf("peak resident memory                not available on this platform\n");
        if (kept.empty()) std::filesystem::remove_all(folder);
    } catch (const std::exception& failure) {
        std::cerr << "error: " << failure.what() << "\n";
        return 2;
    }
    return 0;
}
