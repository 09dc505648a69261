#pragma once
// Neighbour-based placement: a median-slope estimate from resolved addresses around a
// source address, and the carrying of one resolved address of an item to its siblings.
#include <cstdint>
#include <map>

#include "listing/listing.h"
#include "model/records.h"

// Outcome of interpolateMedian; estimate is 0 when found is false.
struct MedianEstimate {
    bool found = false;
    uint32_t estimate = 0;
};

// Source address -> destination address, ascending by source.
using AnchorMap = std::map<uint32_t, uint32_t>;

// Predicts the destination of a source address from up to perSide anchors on each side
// in the same bank of the listing (every anchor when the address lies in no bank).
// An anchor at the address itself is never used.
MedianEstimate interpolateMedian(const Listing& listing, uint32_t address, const AnchorMap& anchors,
                                 int32_t perSide);

// For every item with a high entry, rewrites each of its entries that is not high as a
// sibling of the first high one, keeping the source distance. Returns how many records
// it rewrote.
int32_t propagateSiblingAxes(PortResult& result);
