#pragma once
// Carries an address that is an immediate operand inside code over to the destination:
// through the matched routine's aligned instruction, or a textually unique instruction.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "listing/listing.h"
#include "model/records.h"

// At most one candidate: "instruction-pattern-aligned" (0.92 identical text, 0.8 same
// pattern) or "instruction-pattern-global-unique" (0.6).
std::vector<Candidate> instructionPatternRescue(const Listing& srcListing, const Listing& dstListing, uint32_t address,
                                                const std::unordered_map<uint32_t, SubMatch>& subMatches);
