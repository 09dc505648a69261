#pragma once
// Straight-line placement of an address between its resolved neighbours, snapped to
// nearby destination data labels.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "listing/listing.h"
#include "model/records.h"

// (source address, destination address) pairs, ascending by source.
using AnchorList = std::vector<std::pair<uint32_t, uint32_t>>;

// Up to maxSnapped "interpolated-snap" candidates, best first, then at most one
// "interpolated-raw" candidate; empty when the address has no neighbour on one side.
std::vector<Candidate> interpolationCandidates(const Listing& srcListing, const Listing& dstListing, uint32_t address,
                                               int32_t expectedSize, const AnchorList& anchors,
                                               const std::vector<uint32_t>& dataLabels,
                                               const std::vector<uint8_t>& srcBin, const std::vector<uint8_t>& dstBin,
                                               const std::string& kind, int32_t maxSnapped);
