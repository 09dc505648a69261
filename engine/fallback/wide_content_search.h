#pragma once
// Last-resort search without positional anchors: source bytes and listing shape against
// the lowest destination data labels.
#include <cstdint>
#include <string>
#include <vector>

#include "listing/listing.h"
#include "listing/listing_queries.h"
#include "model/records.h"

// Up to topCount "content-search-wide" candidates, best first, each weighing at most 0.35.
// labelLines, when given, holds the shape lines (count 8) of every data label, in order.
std::vector<Candidate> wideContentSearch(const Listing& srcListing, const Listing& dstListing, uint32_t address,
                                         int32_t expectedSize, const std::vector<uint32_t>& dataLabels,
                                         const std::vector<uint8_t>& srcBin, const std::vector<uint8_t>& dstBin,
                                         const std::string& kind, int32_t topCount,
                                         const std::vector<ShapeLines>* labelLines = nullptr);
