#pragma once
// The stages of runPort and the local data they hand to one another.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "listing/listing_queries.h"
#include "model/records.h"

// Pattern ids of one listing's profiled "Sub" routines, one id per instruction, all in
// one block.
struct RoutinePatternIds {
    std::vector<uint32_t> starts;   // ascending routine starts
    std::vector<uint32_t> offsets;  // starts[k] has ids[offsets[k]] up to ids[offsets[k + 1]]
    std::vector<uint32_t> ids;
};

struct PortStageData {
    uint32_t threads = 0;                 // worker count for parallelFor, 0 = automatic
    int64_t lastTick = 0;                 // step clock reading that ended the previous timed step
    std::vector<uint32_t> dstDataLabels;  // ascending destination data-label addresses (step 2)
    // The shape lines of every destination data label (count 8), in the order of
    // dstDataLabels; read once in step 4 for the data-pattern check and the wide search.
    std::vector<ShapeLines> dstDataLabelLines;
    // The profiles' ids, from the one table of both listings (step 2); step 4 aligns
    // routines by them and then drops them.
    RoutinePatternIds srcRoutineIds;
    RoutinePatternIds dstRoutineIds;
    std::unordered_map<uint32_t, int32_t> expectedSize;  // step 4
    std::unordered_map<uint32_t, std::string> tagOf;     // step 4
};

// Monotonic step clock, nanoseconds.
int64_t stepClockNow();
// Reads the clock, returns seconds since data.lastTick and moves lastTick to now.
double takeStepSeconds(PortStageData& data);
// A step time as the log lines print it: "[" + default general format + "s]".
std::string formatStepSeconds(double seconds);

// Step 1: both listings on two threads, then both images.
void runListingStage(PortResult& result, const PortInputs& inputs, PortStageData& data, const LogCallback& log);
// Step 2: profiles, subroutine matching, destination data-label list.
void runMatchingStage(PortResult& result, PortStageData& data, const LogCallback& log);
// Step 3: XDF document, root, items, unique addresses.
void runXdfStage(PortResult& result, const PortInputs& inputs, PortStageData& data, const LogCallback& log);
// Step 4: default records, size and tag maps, code cross-reference resolution.
void runXrefStage(PortResult& result, PortStageData& data, const LogCallback& log);
// Steps 4.5 and 4.6: sequence-consistency tie-break, decisive-evidence promotion.
void runTieBreakStages(PortResult& result, PortStageData& data, const LogCallback& log);
// Sibling pass 1, fallback 5, rescue 5.5, sibling pass 5.6, summary, step 6.
void runFallbackStages(PortResult& result, PortStageData& data, const LogCallback& log);
