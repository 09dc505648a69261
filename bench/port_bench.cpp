// Times ports of generated pairs: the five step times of runPort, the whole call
// and the peak resident memory of the port; the listing stage against the floor
// of reading both listings and cutting them into lines; subroutine matching
// against the plain matching of the tests, on the same profiles; the pair shaped
// like a real port of two 256 KB images on one worker, in this process and as
// the console program in fresh processes; and, with --scaling, pairs of 1/4 to
// 4 times the benchmark size.
//
//   port_bench [--threads N] [--no-reference] [--scaling] [--scale F] [--keep DIR]
//   port_bench --real-size [--runs N]
//   port_bench --floor LISTING LISTING
//   port_bench --scaling-row F --threads N
//
// --scale F ports the pair of F times the benchmark size instead of the pair itself.
// --keep writes the generated pair into DIR (which must exist) and leaves it there.
// --real-size runs the real-size pair alone; --runs sets how many console-program
// processes it times (5).
// --floor prints the seconds that reading both files and cutting them into lines
// takes in a process of its own, as a port's own first read does; --scaling-row
// prints the scaling row of one pair (--scaling runs one such process per pair).
// The console program is the orvelle_cli next to this program.
#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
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

extern char** environ;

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

// The five step times and the whole runPort.
void printStepLines(const PortResult& result, const PortFigures& port) {
    std::printf("step 1  parse listings and images   %9.3f s\n", result.parseSeconds);
    std::printf("step 2  match subroutines           %9.3f s\n", result.matchSeconds);
    std::printf("step 3  read the XDF                %9.3f s\n", result.xdfSeconds);
    std::printf("step 4  code cross-references       %9.3f s\n", result.xrefSeconds);
    std::printf("step 5  tie-breaks and fallbacks    %9.3f s\n", result.fallbackSeconds);
    std::printf("total   runPort                     %9.3f s\n", port.seconds);
}

void printStepTimes(const PortResult& result, const PortFigures& port, uint32_t threads) {
    std::printf("\nlistings  src %zu instruction lines, %zu labels; dst %zu instruction lines, %zu labels\n",
                result.srcListing.lines.size(), result.srcListing.labels.size(), result.dstListing.lines.size(),
                result.dstListing.labels.size());
    std::printf("threads   %u (0 = automatic)\n", threads);
    printStepLines(result, port);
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

struct ProcessFigures {
    double seconds = -1;  // wall time from start to exit
    long peakKb = -1;     // the process's peak resident set
    long floorKb = -1;    // this process's own resident set when it started the child
};

// Runs a program with its output discarded; seconds stay -1 when it cannot be
// started or fails.
ProcessFigures timeProcess(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    ProcessFigures figures;
    // A spawned child shares this process's memory until it runs the program, and
    // the kernel counts that memory into the child's peak: so this peak is reset
    // first, and what is left of it is a floor under the child's figure.
    resetPeakResident();
    figures.floorKb = peakResidentKb();
    pid_t pid = 0;
    const auto start = Clock::now();
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return figures;
    int status = 0;
    struct rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid) return figures;
    const double seconds = secondsSince(start);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return figures;
    figures.seconds = seconds;
    figures.peakKb = usage.ru_maxrss;
    return figures;
}

std::filesystem::path consoleProgram() {
    std::error_code ignored;
    return std::filesystem::read_symlink("/proc/self/exe", ignored).parent_path() / "orvelle_cli";
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The real-size pair on one worker: runPort in this process, then the whole
// console program, which also writes both outputs, in fresh processes.
void benchRealSizePair(const char* self, uint32_t processRuns) {
    PairFolder pair;
    pair.folder = freshFolder();
    generate(scenario::realSizeConfig(), pair);
    const scenario::ScenarioFiles files = scenario::scenarioFiles(pair.folder.string());
    size_t lines = 0;
    listingFloorSeconds(files.srcLst, files.dstLst, lines);  // warms the file cache
    const double freshFloor = freshProcessFloorSeconds(self, files);
    PortResult result;
    const PortFigures port = timePort(scenario::portInputs(files, 1), false, &result);
    std::printf("real-size pair, one worker (%zu and %zu instruction lines, %zu items, %zu unique addresses)\n",
                result.srcListing.lines.size(), result.dstListing.lines.size(), result.items.size(),
                result.uniqueAddresses.size());
    printStepLines(result, port);
    std::printf("peak resident memory of the port    %9.1f MB\n", static_cast<double>(port.peakKb) / 1024.0);
    std::printf("listing stage %.3f s; reading both listings and cutting them into %zu lines in a fresh process: "
                "%.4f s (ratio %.1f)\n",
                result.parseSeconds, lines, freshFloor, freshFloor > 0 ? result.parseSeconds / freshFloor : 0.0);
    result = PortResult();

    const std::filesystem::path cli = consoleProgram();
    const std::string out = (pair.folder / "ported").string();
    const std::vector<std::string> args = {cli.string(), "--xdf", files.srcXdf, "--src-bin", files.srcBin,
                                           "--src-lst", files.srcLst, "--dst-bin", files.dstBin,
                                           "--dst-lst", files.dstLst, "--out-xdf", out + ".xdf",
                                           "--out-report", out + ".csv", "--threads", "1"};
    std::vector<double> seconds;
    long peakKb = -1;
    long floorKb = -1;
    for (uint32_t run = 0; run < processRuns; ++run) {
        const ProcessFigures figures = timeProcess(args);
        if (figures.seconds < 0) {
            std::printf("console program (%s): could not be run\n", cli.string().c_str());
            return;
        }
        seconds.push_back(figures.seconds);
        peakKb = std::max(peakKb, figures.peakKb);
        floorKb = std::max(floorKb, figures.floorKb);
    }
    std::printf("console program, one worker, %u fresh processes: median %.3f s (%.3f to %.3f), peak %.1f MB\n",
                processRuns, median(seconds), *std::min_element(seconds.begin(), seconds.end()),
                *std::max_element(seconds.begin(), seconds.end()), static_cast<double>(peakKb) / 1024.0);
    if (peakKb <= floorKb)
        std::printf("  (that peak is this benchmark's own %.1f MB: run --real-size alone for the program's)\n",
                    static_cast<double>(floorKb) / 1024.0);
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
    bool realSizeOnly = false;
    uint32_t processRuns = 5;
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
        } else if (arg == "--real-size") {
            realSizeOnly = true;
        } else if (arg == "--runs" && i + 1 < argc) {
            processRuns = std::max<uint32_t>(1, static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10)));
        } else {
            std::cerr << "Usage: " << argv[0]
                      << " [--threads N] [--no-reference] [--scaling] [--scale F] [--keep DIR]\n"
                      << "       " << argv[0] << " --real-size [--runs N]\n";
            return 1;
        }
    }
    try {
        if (realSizeOnly) {
            benchRealSizePair(argv[0], processRuns);
            return 0;
        }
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
        std::printf("\n");
        benchRealSizePair(argv[0], processRuns);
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
