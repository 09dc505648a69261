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
    // Plain instructions made loads and stores of RAM (whose absolute address the
    // pseudo-code column shows), beyond the usual mix; 0 draws nothing for it.
    uint32_t memoryOpPercent = 0;
    // A heavy tail of long routines, as engine-controller code has: this many of
    // the Sub routines, spread evenly over them, take a length in [longRoutineMin,
    // longRoutineMax] instead. At 0 nothing changes, not even a random number drawn.
    uint32_t longRoutineCount = 0;
    uint32_t longRoutineMin = 0;
    uint32_t longRoutineMax = 0;
    uint32_t longRoutineRefPercent = 0;  // code references placed in a long routine rather than in any Sub
    uint32_t repeatRefPercent = 0;       // chance, per reference, of one more to the same data (at most 3 more)

    // Definition and calibration data.
    uint32_t mapCount = 5;          // 2-D tables with two axes
    uint32_t curveCount = 3;        // 1-D tables with one axis
    uint32_t constantCount = 8;
    uint32_t functionCount = 3;
    uint32_t extraBlockCount = 8;   // data blocks the definition does not describe
    // The code reads an axis by its address with this chance, else by a bare
    // immediate with the next; other axes are found through their table.
    uint32_t axisBracketPercent = 55;
    uint32_t axisImmediatePercent = 10;
    uint32_t orphanTables = 1;      // definition tables beyond the end of the image (at most 8)
    uint32_t orphanConstants = 0;   // definition constants beyond the end of the image
    uint32_t codeConstants = 0;     // definition constants that are the immediate of an instruction
    // Runs of constants under one label that code reads through a base address or
    // an index, so that it names only some of them: the first always, each other
    // one with constantAreaRefPercent. The unreached areas are named by no code
    // at all and lie at the start of the data region, below every referenced item.
    uint32_t constantAreaCount = 0;
    uint32_t unreachedAreaCount = 0;
    uint32_t constantAreaMin = 8;   // constants per area
    uint32_t constantAreaMax = 40;
    uint32_t constantAreaRefPercent = 25;
    // The blocks of a map or curve (axes, then cells) lie under one label, the
    // first block's, as a disassembler labels one table and not each of its parts.
    bool oneLabelPerTable = false;
    // Definition items with the elements tuners' files carry and the port does not
    // read: axis labels, units, ranges, output types, descriptions.
    bool richDefinition = false;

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
// A pair shaped like the port of two real 256 KB images: about 28,000
// instruction lines and 670 Sub routines per listing, a few of them hundreds to
// over a thousand instructions long and holding many of the references; a
// definition of about 850 items, 1,070 addresses and 1.1 MB, many of them
// constants that code reaches only through a base address.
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
