#pragma once
// Reference transfer in its plain form: both routines' patterns as strings for every
// reference, the whole (n + 1) x (m + 1) table of counters of the longest common
// subsequence with its backtrack, and both routines classified again for every
// reference. The engine's alignment and its readings prepared once per routine pair
// must give exactly the same.
#include <cstdint>
#include <string>
#include <vector>

#include "evidence/xref_transfer.h"
#include "listing/listing.h"

namespace reference {

// Destination index of every source index: the table, the backtrack (pair on equal
// elements; else left only when T[i-1][j] < T[i][j-1], otherwise up), then the fill.
std::vector<int32_t> plainAlignSequences(const std::vector<std::string>& a, const std::vector<std::string>& b);

XrefReading plainTransferXref(const Listing& srcListing, const Listing& dstListing, uint32_t srcRoutine,
                              uint32_t dstRoutine, uint32_t srcInstruction, bool tryNeighbours);

} // namespace reference
