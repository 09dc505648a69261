/*
 * Precomputes the carried-over reading of each reference that address resolution needs, so the
 * per-address pass can look readings up instead of transferring them again. carriedReferences
 * selects the references of one address. preparePortReadings gathers their (routine, instruction,
 * weak) keys over all unique addresses and removes duplicates. It then fills each routine's run on
 * one worker, using one routine pair prepared for that run. findPortReading binary-searches the
 * result, which stays sorted because filling rewrites only the value fields.
 */
#include "evidence/xref_readings.h"

#include <algorithm>
#include <tuple>

#include "listing/listing_queries.h"
#include "support/parallel_for.h"

namespace {

// Orders by routine, then instruction, then weak. Sorting, deduplication and lookup all rely on
// this one order.
bool keyBefore(const PortReading& a, const PortReading& b) {
    return std::tie(a.routine, a.instruction, a.weak) < std::tie(b.routine, b.instruction, b.weak);
}

bool sameKey(const PortReading& a, const PortReading& b) {
    return a.routine == b.routine && a.instruction == b.instruction && a.weak == b.weak;
}

// The routine's ids copied out of the block; false without them.
bool idsOf(const RoutinePatternIds* ids, uint32_t routine, std::vector<uint32_t>& out) {
    if (ids == nullptr) return false;
    // starts must be ascending, and offsets has one more entry than starts. Routine k's ids are
    // the slice from offsets[k] to offsets[k+1].
    auto it = std::lower_bound(ids->starts.begin(), ids->starts.end(), routine);
    if (it == ids->starts.end() || *it != routine) return false;
    const size_t k = static_cast<size_t>(it - ids->starts.begin());
    out.assign(ids->ids.begin() + ids->offsets[k], ids->ids.begin() + ids->offsets[k + 1]);
    return true;
}

} // namespace

std::vector<CarriedRef> carriedReferences(const PortResult& port, uint32_t address) {
    const Listing& src = port.srcListing;
    std::vector<CarriedRef> out;
    // The routine is not compared: an instruction that refers to the address
    // symbolically or bracketed anywhere makes every reference of it hard.
    const std::vector<XRef> hardRefs = linesReferencing(src, address, 2);
    // Only routines labelled Sub that have an entry in subMatches are kept. This guarantees that
    // the subMatches.at lookup in preparePortReadings finds its entry.
    for (const XRef& ref : linesReferencing(src, address, 3)) {
        auto label = src.labels.find(ref.routine);
        if (label == src.labels.end() || label->second.name != "Sub") continue;
        auto match = port.subMatches.find(ref.routine);
        if (match == port.subMatches.end()) continue;
        CarriedRef carried;
        carried.ref = ref;
        carried.match = &match->second;
        carried.hard = std::any_of(hardRefs.begin(), hardRefs.end(),
                                   [&ref](const XRef& h) { return h.instruction == ref.instruction; });
        out.push_back(carried);
    }
    return out;
}

PortReading portReadingOf(uint32_t routine, uint32_t instruction, bool weak, const XrefReading& reading) {
    PortReading out;
    out.routine = routine;
    out.instruction = instruction;
    out.weak = weak;
    out.found = reading.found;
    out.conflict = reading.conflict;
    out.target = reading.ref.target;
    out.dstInstruction = reading.dstInstruction;
    out.altTarget = reading.altTarget;
    out.altInstruction = reading.altInstruction;
    return out;
}

std::vector<PortReading> preparePortReadings(const PortResult& port, uint32_t threads,
                                             const RoutinePatternIds* srcIds, const RoutinePatternIds* dstIds) {
    std::vector<PortReading> readings;
    for (uint32_t address : port.uniqueAddresses)
        for (const CarriedRef& carried : carriedReferences(port, address)) {
            PortReading key;
            key.routine = carried.ref.routine;
            key.instruction = carried.ref.instruction;
            key.weak = !carried.hard;
            readings.push_back(key);
        }
    std::sort(readings.begin(), readings.end(), keyBefore);
    // A reference reached from several addresses yields one key, so each reading is transferred
    // only once.
    readings.erase(std::unique(readings.begin(), readings.end(), sameKey), readings.end());
    readings.shrink_to_fit();

    // Each source routine's run of readings.
    std::vector<size_t> runStarts;
    // Readings are sorted by routine first, so each routine's keys form one contiguous run.
    // runStarts ends with a sentinel equal to readings.size(); with no readings there are zero
    // runs.
    for (size_t k = 0; k < readings.size(); ++k)
        if (k == 0 || readings[k].routine != readings[k - 1].routine) runStarts.push_back(k);
    runStarts.push_back(readings.size());

    const uint32_t runs = static_cast<uint32_t>(runStarts.size() - 1);
    std::vector<TransferScratch> scratch(parallelWorkerCount(runs, threads));  // one per worker
    parallelForWorkers(
        runs,
        [&](uint32_t worker, uint32_t run) {
            const uint32_t routine = readings[runStarts[run]].routine;
            const uint32_t dstRoutine = port.subMatches.at(routine).dstAddress;
            std::vector<uint32_t> srcPatterns;
            std::vector<uint32_t> dstPatterns;
            // The id lists are passed only when both routines have them; otherwise both are null.
            const bool known = idsOf(srcIds, routine, srcPatterns) && idsOf(dstIds, dstRoutine, dstPatterns);
            const TransferPair pair =
                prepareTransferPair(port.srcListing, port.dstListing, routine, dstRoutine, scratch[worker],
                                    known ? &srcPatterns : nullptr, known ? &dstPatterns : nullptr);
            for (size_t k = runStarts[run]; k < runStarts[run + 1]; ++k) {
                PortReading& r = readings[k];
                // Reassigning with the same routine, instruction and weak keeps the vector's sort
                // order intact for findPortReading.
                r = portReadingOf(routine, r.instruction, r.weak,
                                  transferThroughPair(port.srcListing, port.dstListing, pair, r.instruction, r.weak));
            }
        },
        threads);
    return readings;
}

const PortReading* findPortReading(const std::vector<PortReading>& readings, uint32_t routine, uint32_t instruction,
                                   bool weak) {
    PortReading key;
    key.routine = routine;
    key.instruction = instruction;
    key.weak = weak;
    // Valid only on a vector sorted by keyBefore, such as the one preparePortReadings returns.
    auto it = std::lower_bound(readings.begin(), readings.end(), key, keyBefore);
    return it != readings.end() && sameKey(*it, key) ? &*it : nullptr;
}
