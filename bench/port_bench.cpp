// Times ports of generated pairs: the five step times of runPort, the whole call
// and the peak resident memory of the port; the listing stage against the floor
// of reading both listings and cutting them into lines; subroutine matching
// against the plain matching of the tests, on the same profiles; a pair the size
// of a real 256 KB image on one worker; and, with --scaling, pairs of 1/4 to 4
// times the benchmark size.
//
//   port_bench [--threads N] [--no-reference] [--scaling] [--scale F] [--keep DIR]
//   port_bench --floor LISTING LISTING
//   port_bench --scaling-row F --threads N
//
// --scale F ports the pair of F times the benchmark size instead of the pair itself.
// --keep writes the generated pair into DIR (which must exist) and leaves it there.
// --floor prints the seconds that reading both files and cutting them into lines
// takes in a process of its own, as a port's own first read does; --scaling-row
// prints the scaling row of one pair (--scaling runs one such process per pair).
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "listing/listing.h"
#include "matching/sub_matching.h"
#include "plain_sub_matching.h"
#include "port/port.h"
#include "scenario.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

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

// Lets the peak count from here on, so that memory of earlier work is left out.
// With trim, freed memory goes back to the system first, or it would count as
// resident, and the port finds none of it already mapped.
bool resetPeakResident(bool trim = true) {
    if (trim) malloc_trim(0);
    std::ofstream clear("/proc/self/clear_refs");
    if (!clear) return false;
    clear << "5";
    clear.close();
    return static_cast<bool>(clear);
}

std::filesystem::path freshFolder() {
    const auto base = std::filesystem::temp_directory_path();
    const auto tick = static_cast<unsigned long long>(Clock::now().time_since_epoch().count());
    for (unsigned attempt = 0;; ++attempt) {
        const auto path = base / ("orvelle-bench-" + std::to_string(tick % 1000000007ull) + "-" + std::to_string(attempt));
        if (std::filesystem::create_directory(path)) return path;
    }
}

std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    in.seekg(0, std::ios::end);
    std::string content(static_cast<size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(&content[0], static_cast<std::streamsize>(content.size()));
    return content;
}

// The floor of the listing stage: both files read whole and cut into lines.
double listingFloorSeconds(const std::string& srcLst, const std::string& dstLst, size_t& lines) {
    const auto start = Clock::now();
    lines = 0;
    for (const std::string* path : {&srcLst, &dstLst}) {
        const std::string content = readWhole(*path);
        std::vector<std::string_view> cut;
        const char* data = content.data();
        size_t pos = 0;
        while (pos < content.size()) {
            const void* lf = std::memchr(data + pos, '\n', content.size() - pos);
            const size_t end = lf ? static_cast<size_t>(static_cast<const char*>(lf) - data) : content.size();
            cut.emplace_back(data + pos, end - pos);
            pos = end + 1;
        }
        lines += cut.size();
    }
    return secondsSince(start);
}

// The floor measured in a fresh process of this program, whose memory is as new
// as a port's; -1 when it cannot be run.
double freshProcessFloorSeconds(const char* self, const scenario::ScenarioFiles& files) {
    const std::string command = std::string("'") + self + "' --floor '" + files.srcLst + "' '" + files.dstLst + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return -1;
    double seconds = -1;
    if (std::fscanf(pipe, "%lf", &seconds) != 1) seconds = -1;
    pclose(pipe);
    return seconds;
}

struct PairFolder {
    std::filesystem::path folder;
    bool keep = false;
    ~PairFolder() {
        if (!keep && !folder.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
    }
};

void generate(const scenario::ScenarioConfig& config, PairFolder& pair) {
    const auto start = Clock::now();
    const scenario::Scenario made = scenario::makeScenario(config);
    scenario::writeScenarioFiles(made, pair.folder.string());
    std::printf("Generated pair %s: listings of %zu and %zu lines, images of %zu and %zu bytes, %zu definition "
                "addresses (%.2fs)\n",
                config.name.c_str(), lineCount(made.srcListing), lineCount(made.dstListing), made.srcBin.size(),
                made.dstBin.size(), made.truth.size(), secondsSince(start));
}

struct PortFigures {
    double seconds = 0;
    long peakKb = -1;
};

PortFigures timePort(const PortInputs& inputs, bool printLog, PortResult* kept, bool fresh = true) {
    const bool reset = resetPeakResident(fresh);
    const auto start = Clock::now();
    PortResult result = runPort(inputs, [printLog](const std::string& line) {
        if (printLog) std::printf("  %s\n", line.c_str());
    });
    PortFigures figures;
    figures.seconds = secondsSince(start);
    figures.peakKb = reset ? peakResidentKb() : -1;
    if (kept != nullptr) *kept = std::move(result);
    return figures;
}

struct MatchingFigures {
    double seconds = 0;         // profiles and matching
    double profileSeconds = 0;  // the profiles alone
    SubMatchingCounts counts;
    std::unordered_map<uint32_t, SubMatch> matches;
};

MatchingFigures timeMatching(const PortResult& result, uint32_t threads) {
    MatchingFigures figures;
    const auto start = Clock::now();
    PatternTable table;
    const std::vector<SubProfile> src = buildSubProfiles(result.srcListing, "Sub", table);
    const std::vector<SubProfile> dst = buildSubProfiles(result.dstListing, "Sub", table);
    figures.profileSeconds = secondsSince(start);
    figures.matches = matchSubroutines(src, dst, result.srcBin, result.dstBin, threads, &figures.counts);
    figures.seconds = secondsSince(start);
    return figures;
}

void printStepTimes(const PortResult& result, const PortFigures& port, uint32_t threads) {
    std::printf("\nlistings  src %zu instruction lines, %zu labels; dst %zu instruction lines, %zu labels\n",
                result.srcListing.lines.size(), result.srcListing.labels.size(), result.dstListing.lines.size(),
                result.dstListing.labels.size());
    std::printf("threads   %u (0 = automatic)\n", threads);
    std::printf("step 1  parse listings and images   %9.3f s\n", result.parseSeconds);
    std::printf("step 2  match subroutines           %9.3f s\n", result.matchSeconds);
    std::printf("step 3  read the XDF                %9.3f s\n", result.xdfSeconds);
    std::printf("step 4  code cross-references       %9.3f s\n", result.xrefSeconds);
    std::printf("step 5  tie-breaks and fallbacks    %9.3f s\n", result.fallbackSeconds);
    std::printf("total   runPort                     %9.3f s\n", port.seconds);
    if (port.peakKb >= 0)
        std::printf("peak resident memory                %9.1f MB\n", static_cast<double>(port.peakKb) / 1024.0);
    else
        std::printf("peak resident memory                not available on this platform\n");
}

bool sameMatches(const std::unordered_map<uint32_t, SubMatch>& a, const std::unordered_map<uint32_t, SubMatch>& b) {
    if (a.size() != b.size()) return false;
    for (const auto& entry : a) {
        auto other = b.find(entry.first);
        if (other == b.end()) return false;
        const SubMatch& x = entry.second;
        const SubMatch& y = other->second;
        if (x.dstAddress != y.dstAddress || x.score != y.score || x.pass != y.pass || x.margin != y.margin ||
            x.length != y.length || x.mutualBest != y.mutualBest || x.trusted != y.trusted)
            return false;
    }
    return true;
}

void compareWithReference(const PortResult& result, uint32_t threads) {
    const MatchingFigures fast = timeMatching(result, threads);
    const auto start = Clock::now();
    const auto src = reference::plainSubProfiles(result.srcListing, "Sub");
    const auto dst = reference::plainSubProfiles(result.dstListing, "Sub");
    const auto plain = reference::plainMatchSubroutines(src, dst, result.srcBin, result.dstBin, threads);
    const double plainSeconds = secondsSince(start);
    std::printf("\nsubroutine matching, profiles included: %.3f s; the plain matching of the tests: %.3f s; "
                "%.0f times faster; same matches: %s\n",
                fast.seconds, plainSeconds, plainSeconds / fast.seconds, sameMatches(fast.matches, plain) ? "yes" : "NO");
}

void printScalingRow(double factor, const PortResult& result, const PortFigures& port, const MatchingFigures& m) {
    const uint64_t examined = m.counts.strict.examined + m.counts.relaxed.examined;
    const double scoring = m.seconds - m.profileSeconds;
    std::printf("x%-5g %8zu %8zu %9.3f %9.1f %10llu %10llu %9llu %9llu %9.3f %9.3f %8.1f\n", factor,
                result.srcListing.lines.size(), result.srcListing.labelsByName.count("Sub")
                                                     ? result.srcListing.labelsByName.at("Sub").size()
                                                     : size_t{0},
                port.seconds, port.peakKb >= 0 ? static_cast<double>(port.peakKb) / 1024.0 : -1.0,
                static_cast<unsigned long long>(m.counts.strict.examined),
                static_cast<unsigned long long>(m.counts.strict.compared),
                static_cast<unsigned long long>(m.counts.relaxed.examined),
                static_cast<unsigned long long>(m.counts.relaxed.compared), m.profileSeconds, scoring,
                examined ? scoring * 1e9 / static_cast<double>(examined) : 0.0);
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--floor") {
        size_t lines = 0;
        std::printf("%.6f\n", listingFloorSeconds(argv[2], argv[3], lines));
        return 0;
    }
    if (argc == 5 && std::string(argv[1]) == "--scaling-row" && std::string(argv[3]) == "--threads") {
        const double f = std::strtod(argv[2], nullptr);
        const uint32_t rowThreads = static_cast<uint32_t>(std::strtoul(argv[4], nullptr, 10));
        PairFolder pair;
        pair.folder = freshFolder();
        {
            const scenario::Scenario made = scenario::makeScenario(scenario::scaledBenchConfig(f));
            scenario::writeScenarioFiles(made, pair.folder.string());
        }
        const PortInputs inputs = scenario::portInputs(scenario::scenarioFiles(pair.folder.string()), rowThreads);
        PortResult result;
        const PortFigures port = timePort(inputs, false, &result);
        const MatchingFigures matching = timeMatching(result, rowThreads);
        printScalingRow(f, result, port, matching);
        return 0;
    }
    uint32_t threads = 0;
    bool withReference = true;
    bool scaling = false;
    double factor = 1.0;
    std::string kept;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--threads" && i + 1 < argc) {
            threads = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        } else if (arg == "--keep" && i + 1 < argc) {
            kept = argv[++i];
        } else if (arg == "--scale" && i + 1 < argc) {
            factor = std::strtod(argv[++i], nullptr);
        } else if (arg == "--no-reference") {
            withReference = false;
        } else if (arg == "--scaling") {
            scaling = true;
        } else {
            std::cerr << "Usage: " << argv[0]
                      << " [--threads N] [--no-reference] [--scaling] [--scale F] [--keep DIR]\n";
            return 1;
        }
    }
    try {
        {
            PairFolder pair;
            pair.folder = kept.empty() ? freshFolder() : std::filesystem::path(kept);
            pair.keep = !kept.empty();
            generate(scenario::scaledBenchConfig(factor), pair);
            const scenario::ScenarioFiles files = scenario::scenarioFiles(pair.folder.string());
            const PortInputs inputs = scenario::portInputs(files, threads);

            size_t lines = 0;
            listingFloorSeconds(files.srcLst, files.dstLst, lines);  // warms the file cache
            const double warmFloor = listingFloorSeconds(files.srcLst, files.dstLst, lines);
            const double freshFloor = freshProcessFloorSeconds(argv[0], files);
            PortResult result;
            const PortFigures port = timePort(inputs, true, &result);
            printStepTimes(result, port, threads);
            std::printf("\nlisting stage %.3f s; reading both listings and cutting them into %zu lines: %.4f s in "
                        "this process (ratio %.1f), %.4f s in a fresh one (ratio %.1f)\n",
                        result.parseSeconds, lines, warmFloor, result.parseSeconds / warmFloor, freshFloor,
                        freshFloor > 0 ? result.parseSeconds / freshFloor : 0.0);
            if (withReference) compareWithReference(result, threads);
            // The same port again: its memory is now the process's own, as for a second
            // port in the review window.
            result = PortResult();
            PortResult again;
            const PortFigures second = timePort(inputs, false, &again, false);
            std::printf("the same port again in this process: %.3f s, listing stage %.3f s (ratio %.1f)\n",
                        second.seconds, again.parseSeconds, again.parseSeconds / warmFloor);
        }
        {
            PairFolder pair;
            pair.folder = freshFolder();
            std::printf("\n");
            generate(scenario::realSizeConfig(), pair);
            const PortInputs inputs = scenario::portInputs(scenario::scenarioFiles(pair.folder.string()), 1);
            PortResult result;
            const PortFigures port = timePort(inputs, false, &result);
            std::printf("real-size pair (%zu and %zu instruction lines), one worker: runPort %.3f s, peak %.1f MB\n",
                        result.srcListing.lines.size(), result.dstListing.lines.size(), port.seconds,
                        static_cast<double>(port.peakKb) / 1024.0);
        }
        if (scaling) {
            std::printf("\nscaling (threads %u; pass 1 also yields the reverse pass; a pair is examined when it "
                        "passes the shared-pattern and length filters, compared when its LCS is computed)\n",
                        threads);
            std::printf("%-6s %8s %8s %9s %9s %10s %10s %9s %9s %9s %9s %8s\n", "pair", "src ins", "src Sub",
                        "port s", "peak MB", "p1 exam", "p1 comp", "p2 exam", "p2 comp", "profile s", "score s",
                        "ns/pair");
            // Each pair in a process of its own, so that its peak is its own.
            std::fflush(stdout);
            for (const char* f : {"0.25", "0.5", "1", "2", "4"}) {
                const std::string command = std::string("'") + argv[0] + "' --scaling-row " + f + " --threads " +
                                            std::to_string(threads);
                if (std::system(command.c_str()) != 0) throw std::runtime_error("scaling row x" + std::string(f) + " failed");
            }
        }
    } catch (const std::exception& failure) {
        std::cerr << "error: " << failure.what() << "\n";
        return 2;
    }
    return 0;
}
