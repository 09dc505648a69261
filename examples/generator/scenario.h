#pragma once
// Deterministic port scenarios: a source firmware image with its listing and
// definition, a destination made from it by the kinds of edits a new software
// release brings, and the true destination of every source address.
#include <cstdint>
#include <string>
#include <vector>

#include "model/records.h"

namespace scenario {

struct ScenarioConfig {
    uint64_t seed = 1;
    std::string name = "scenario";
    uint32_t imageSize = 0x10000;   // grown when the content does not fit
    uint32_t codeStart = 0x2000;

    // Source program.
    uint32_t routineCount = 40;     // Sub routines
    uint32_t minRoutineLength = 5;
    uint32_t maxRoutineLength = 60;
    uint32_t lookupRoutineCount = 4;  // near-identical lookup routines (at most 10)
    uint32_t twinRoutineCount = 2;    // Sub routines that are near copies of another one
    uint32_t innerReturnPercent = 8;  // routines with a return in the middle

    // Definition and calibration data.
    uint32_t mapCount = 5;          // 2-D tables with two axes
    uint32_t curveCount = 3;        // 1-D tables with one axis
    uint32_t constantCount = 8;
    uint32_t functionCount = 3;
    uint32_t extraBlockCount = 8;   // data blocks the definition does not describe
    uint32_t orphanTables = 1;      // definition tables beyond the end of the image

    // Destination edits.
    uint32_t editPercent = 35;      // routines whose instructions change
    uint32_t addedRoutines = 3;
    uint32_t removedRoutines = 1;
    uint32_t addedBlocks = 3;
    uint32_t movedBlocks = 3;
    uint32_t changedTables = 2;     // definition tables whose contents change
    uint32_t droppedItems = 1;      // definition items whose data is gone
};

struct TruthEntry {
    uint32_t source = 0;
    bool dropped = false;           // the data no longer exists in the destination
    uint32_t destination = 0;       // 0 when dropped
    // Referenced by a bracketed address only from routines copied unchanged,
    // at the start of a block whose contents did not change, with a plausible
    // label kind and size: a port must find it at high confidence.
    bool unambiguous = false;
    std::string what;               // the data block it lies in, for people reading the file
};

struct Scenario {
    ScenarioConfig config;
    std::vector<uint8_t> srcBin;
    std::vector<uint8_t> dstBin;
    std::string srcListing;
    std::string dstListing;
    std::string srcXdf;
    std::vector<TruthEntry> truth;  // ascending source address, one per unique definition address
};

// The committed sample of examples/sample.
ScenarioConfig sampleConfig();
// A small pair for tests.
ScenarioConfig smallConfig(uint64_t seed);
// The large pair of the benchmark: about 200,000 listing lines and 3,000
// routines per listing, 512 KB images, 3,000 definition addresses.
ScenarioConfig benchConfig();
// A pair the size of a real 256 KB image: about 28,000 instructions and 700
// routines per listing.
ScenarioConfig realSizeConfig();
// The benchmark pair with its counts and image size multiplied by factor
// (0.25 to 4 in the benchmark); a factor of 1 is benchConfig() itself.
ScenarioConfig scaledBenchConfig(double factor);

Scenario makeScenario(const ScenarioConfig& config);

std::string formatTruth(const std::vector<TruthEntry>& truth);
// False on a line that is not a comment, not blank and not a truth line.
bool parseTruth(const std::string& text, std::vector<TruthEntry>& truth);

// The file names inside a scenario folder.
struct ScenarioFiles {
    std::string srcXdf;
    std::string srcBin;
    std::string srcLst;
    std::string dstBin;
    std::string dstLst;
    std::string truth;
};
ScenarioFiles scenarioFiles(const std::string& folder);
// The port of a scenario folder's five input files.
PortInputs portInputs(const ScenarioFiles& files, uint32_t threads);

// Writes the six files into an existing folder; throws std::runtime_error
// ("cannot write " + path) when a file cannot be written.
void writeScenarioFiles(const Scenario& scenario, const std::string& folder);

} // namespace scenario
