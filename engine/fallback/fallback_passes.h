#pragma once
// The passes after the decisive-evidence promotion: fallback searches for what the code
// cross-references left open, the code-context rescue, the closing pick of the first
// candidate and the in-sequence flags.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "evidence/interpolation_candidates.h"
#include "listing/listing_queries.h"
#include "model/records.h"

// Counters of the fallback summary line.
struct FallbackCounts {
    int32_t siblingPropagated = 0;
    int32_t snapped = 0;
    int32_t interpolated = 0;
    int32_t viaWideSearch = 0;
    int32_t rescued = 0;
    int32_t enriched = 0;
    int32_t unresolved = 0;
};

// What the fallback reads from the earlier stages.
struct FallbackInputs {
    const std::vector<uint32_t>& dstDataLabels;
    const std::unordered_map<uint32_t, int32_t>& expectedSize;
    const std::unordered_map<uint32_t, std::string>& tagOf;
    // Shape lines of every entry of dstDataLabels, in order; read again when absent.
    const std::vector<ShapeLines>* dataLabelLines = nullptr;
};

// (source, destination) of every high record, ascending by source.
AnchorList highConfidenceAnchors(const PortResult& result);

// Codes 8, 3 and 5: searches for unresolved records, extra alternates for the others.
void runFallbackPass(PortResult& result, const FallbackInputs& inputs, FallbackCounts& counts);

// Codes 8, 3, 5 and 6 with candidates; returns how many records the rescue resolved.
int32_t runCodeContextPass(PortResult& result);
std::string codeContextLine(int32_t resolved);
std::string secondSiblingLine(int32_t resolved);

// Every record but a user-verified one takes its first candidate's address.
void takeFirstCandidates(PortResult& result);

// Two calibrations cannot share one address: when high records other than user-verified
// ones name the same destination, every one of them is set to review with a note naming
// the others. Destinations, candidates and flags stay.
void demoteSharedHighDestinations(PortResult& result);

std::string fallbackSummaryLine(const FallbackCounts& counts, double seconds);

// Sets inSequence of every record whose destination lies within 1024 bytes of the
// estimate from the other resolved addresses.
void markInSequence(PortResult& result);
