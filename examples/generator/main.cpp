// Writes a generated port scenario into a folder: the committed sample by
// default, or a small test pair, the benchmark pair or the real-size pair.
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

#include "scenario.h"

namespace {

// Returns 1 so callers can return its value as the exit status.
int usage(const char* program) {
    std::cerr << "Usage: " << program << " [--sample | --small SEED | --bench | --real-size | --scale FACTOR] [--seed SEED] FOLDER\n"
              << "Writes src.xdf, src.bin, src.lst, dst.bin, dst.lst and truth.txt into FOLDER (which must exist).\n"
              << "--sample (the default) is the pair committed in examples/sample.\n"
              << "--real-size is a pair shaped like the port of two real 256 KB images (bench/README.md).\n"
              << "--scale FACTOR is the benchmark pair with its counts multiplied by FACTOR (0.01 to 16).\n";
    return 1;
}

// Digits only, so signs, blanks and hex are refused; a value too large for 64 bits saturates in
// strtoull.
bool readSeed(const std::string& text, uint64_t& seed) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
    seed = std::strtoull(text.c_str(), nullptr, 10);
    return true;
}

// Counts LF characters, so a final line without LF is not counted.
size_t lineCount(const std::string& text) {
    size_t count = 0;
    for (char c : text) count += c == '\n';
    return count;
}

} // namespace

// Later options replace earlier configs, but --seed is applied after all options are read, so it
// overrides the seed of whichever config wins, wherever it appears.
int main(int argc, char** argv) {
    scenario::ScenarioConfig config = scenario::sampleConfig();
    std::string folder;
    bool seedGiven = false;
    uint64_t seed = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--sample") {
            config = scenario::sampleConfig();
        } else if (arg == "--bench") {
            config = scenario::benchConfig();
        } else if (arg == "--real-size") {
            config = scenario::realSizeConfig();
        } else if (arg == "--scale" && i + 1 < argc) {
            char* end = nullptr;
            const double factor = std::strtod(argv[++i], &end);
            // The whole argument must parse as a number; the negated range test also refuses NaN.
            if (end == argv[i] || *end != '\0' || !(factor >= 0.01 && factor <= 16)) return usage(argv[0]);
            config = scenario::scaledBenchConfig(factor);
        } else if ((arg == "--small" || arg == "--seed") && i + 1 < argc) {
            if (!readSeed(argv[++i], seed)) return usage(argv[0]);
            if (arg == "--small") config = scenario::smallConfig(seed);
            else seedGiven = true;
        } else if (!arg.empty() && arg[0] != '-' && folder.empty()) {
            folder = arg;
        } else {
            return usage(argv[0]);
        }
    }
    if (folder.empty()) return usage(argv[0]);
    if (seedGiven) config.seed = seed;
    // Any failure while building or writing is reported and ends with status 2.
    try {
        const scenario::Scenario made = scenario::makeScenario(config);
        scenario::writeScenarioFiles(made, folder);
        size_t unambiguous = 0;
        // Each entry's unambiguous flag adds 1 when set.
        for (const scenario::TruthEntry& entry : made.truth) unambiguous += entry.unambiguous;
        std::cout << "Wrote scenario '" << config.name << "' (seed " << config.seed << ") to " << folder << "\n"
                  << "  source listing " << lineCount(made.srcListing) << " lines, destination listing "
                  << lineCount(made.dstListing) << " lines\n"
                  << "  images " << made.srcBin.size() << " and " << made.dstBin.size() << " bytes\n"
                  << "  " << made.truth.size() << " definition addresses, " << unambiguous
                  << " unambiguous by construction\n";
    } catch (const std::exception& failure) {
        std::cerr << "error: " << failure.what() << "\n";
        return 2;
    }
    return 0;
}
