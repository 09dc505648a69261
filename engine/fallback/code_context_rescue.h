#pragma once
// Rescue of an address referenced from a source routine that matching never anchored:
// that routine's code is compared with each destination routine that references one of
// the address's candidates, as a whole and at the referencing instruction.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "listing/listing.h"
#include "model/records.h"

struct CodeContextResult {
    bool found = false;
    uint32_t index = 0;  // position of the rescued candidate after the update
    double best = 0.0;   // the winner's combined similarity
};

// Re-weights, re-labels and re-sorts candidates when one candidate wins clearly.
CodeContextResult codeContextRescue(const Listing& srcListing, const Listing& dstListing, uint32_t address,
                                    const std::unordered_map<uint32_t, SubMatch>& subMatches,
                                    std::vector<Candidate>& candidates);
