// Runs a port on a generated scenario and prints, per confidence code, how many
// addresses got it and how many of those are at their true destination.
//
//   accuracy                  the committed sample's scenario
//   accuracy --small SEED     a small generated pair
//   accuracy --bench          the benchmark pair
//   accuracy --folder DIR     a scenario folder written by orvelle_make_sample
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "port/port.h"
#include "scenario.h"

namespace {

// Per-group counters. count is the number of truth entries in the group. atTruth counts those
// judged right; for the dropped group that means left at code 8, and for the unambiguous group it
// means right at a high-confidence code.
struct Tally {
    size_t count = 0;
    size_t atTruth = 0;
};

// Reads in binary mode so bytes reach parseTruth unchanged. It throws when the file cannot be
// opened, which main reports and turns into exit code 2.
std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Tries names built from the stem, a reduced clock tick and an attempt counter until
// create_directory reports a newly made directory. An existing name only bumps the attempt. Other
// filesystem errors throw out of the loop.
std::filesystem::path freshFolder(const std::string& stem) {
    const auto base = std::filesystem::temp_directory_path();
    const auto tick = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
    for (unsigned attempt = 0;; ++attempt) {
        const auto path = base / (stem + "-" + std::to_string(tick % 1000000007ull) + "-" + std::to_string(attempt));
        if (std::filesystem::create_directory(path)) return path;
    }
}

// Returns 1 so a bad command line exits differently from a runtime error, which exits with 2.
int usage(const char* program) {
    std::cerr << "Usage: " << program << " [--small SEED | --bench | --folder DIR] [--threads N]\n";
    return 1;
}

} // namespace

// Later options override earlier ones, so "--small 3 --bench" ports the benchmark pair. An option
// that needs a value but comes last falls to usage. A non-numeric seed or thread count reads as 0.
int main(int argc, char** argv) {
    scenario::ScenarioConfig config = scenario::sampleConfig();
    std::string folder;
    uint32_t threads = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--bench") config = scenario::benchConfig();
        else if (arg == "--small" && i + 1 < argc) config = scenario::smallConfig(std::strtoull(argv[++i], nullptr, 10));
        else if (arg == "--folder" && i + 1 < argc) folder = argv[++i];
        else if (arg == "--threads" && i + 1 < argc) threads = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        else return usage(argv[0]);
    }
    try {
        std::filesystem::path temporary;
        std::string title;
        // With no --folder, a scenario is generated from config into a new temporary folder. With
        // --folder, the files there are used as they are, and the title is just the path.
        if (folder.empty()) {
            temporary = freshFolder("orvelle-accuracy");
            folder = temporary.string();
            scenario::writeScenarioFiles(scenario::makeScenario(config), folder);
            title = "scenario '" + config.name + "' (seed " + std::to_string(config.seed) + ")";
        } else {
            title = folder;
        }
        const scenario::ScenarioFiles files = scenario::scenarioFiles(folder);
        std::vector<scenario::TruthEntry> truth;
        // A truth file that parses badly throws, so no table is printed.
        if (!scenario::parseTruth(readWhole(files.truth), truth)) throw std::runtime_error("unreadable " + files.truth);

        const PortInputs inputs = scenario::portInputs(files, threads);
        const PortResult result = runPort(inputs, LogCallback());
        // Only a generated folder is removed, and only after the port has read its files; a
        // --folder directory is never deleted.
        if (!temporary.empty()) std::filesystem::remove_all(temporary);

        // A std::map keyed by code makes the printed rows come out in ascending code order.
        std::map<ConfidenceCode, Tally> tallies;
        Tally dropped, unambiguous;
        size_t missing = 0;
        // Each truth entry is tallied once, under the code the port gave its source address.
        // Entries with no port result are counted as missing and join no tally.
        for (const scenario::TruthEntry& entry : truth) {
            const auto found = result.results.find(entry.source);
            if (found == result.results.end()) {
                ++missing;
                continue;
            }
            const AddrResult& record = found->second;
            // Dropped data has no destination: leaving it unresolved is the right answer.
            const bool right = entry.dropped ? record.confidence == 8
                                             : record.confidence != 8 && record.dstAddress == entry.destination;
            // The tally is chosen by the record's code whatever the outcome. A non-dropped entry
            // left at code 8 therefore adds to code 8's count but not to its atTruth.
            Tally& tally = tallies[record.confidence];
            ++tally.count;
            tally.atTruth += right;
            // For dropped entries atTruth is the same test as right, kept apart so dropped data
            // gets its own line.
            if (entry.dropped) {
                ++dropped.count;
                dropped.atTruth += record.confidence == 8;
            }
            // A right answer at a code that isHighConfidence rejects adds to count but not to
            // atTruth.
            if (entry.unambiguous) {
                ++unambiguous.count;
                unambiguous.atTruth += right && isHighConfidence(record.confidence);
            }
        }

        // The header counts every truth entry, including those missing from the port.
        std::printf("Port accuracy on %s: %zu addresses\n\n", title.c_str(), truth.size());
        std::printf("code  %-45s %7s %9s\n", "label", "count", "at truth");
        size_t total = 0, right = 0;
        // total ends as truth.size() minus missing. For example, 100 truth entries with 3 missing
        // give an "all" count of 97.
        for (const auto& pair : tallies) {
            std::printf("%4u  %-45s %7zu %9zu\n", static_cast<unsigned>(pair.first), confidenceLabel(pair.first),
                        pair.second.count, pair.second.atTruth);
            total += pair.second.count;
            right += pair.second.atTruth;
        }
        std::printf("      %-45s %7zu %9zu\n\n", "all", total, right);
        std::printf("dropped data (right answer: unresolved): %zu, left unresolved: %zu\n", dropped.count,
                    dropped.atTruth);
        std::printf("unambiguous by construction: %zu, high and at truth: %zu\n", unambiguous.count, unambiguous.atTruth);
        // The missing line is printed only when some truth address got no result.
        if (missing) std::printf("truth addresses missing from the port: %zu\n", missing);
    } catch (const std::exception& failure) {
        // Any failure in generating, reading, parsing or porting ends here with exit code 2.
        std::cerr << "error: " << failure.what() << "\n";
        return 2;
    }
    return 0;
}
