#pragma once
// Second opinion on a destination address from the listing lines around it, and the
// sanity checks that say whether an address can hold a data item at all.
#include <cstdint>
#include <string>
#include <vector>

#include "listing/listing.h"
#include "listing/listing_queries.h"
#include "model/records.h"

// Shape score in [0, 1] of two runs of context lines: mnemonics and small values.
double contextSimilarity(const std::vector<ContextLine>& a, const std::vector<ContextLine>& b);
// Compares up to count lines from each address on and, where both sides have lines
// before the address, up to min(count, 4) of those.
double codeShapeSimilarity(const Listing& srcListing, uint32_t srcAddress, const Listing& dstListing,
                           uint32_t dstAddress, int32_t count);
// The context lines that codeShapeSimilarity compares, read once for many comparisons.
ShapeLines shapeLines(const Listing& listing, uint32_t address, int32_t count);
// codeShapeSimilarity of the two addresses whose lines these are.
double shapeSimilarity(const ShapeLines& src, const ShapeLines& dst);
// The lines of every destination data label (count 8), in the order of the list.
std::vector<ShapeLines> dataLabelShapeLines(const Listing& dstListing, const std::vector<uint32_t>& dstDataLabels);

// Warning texts; empty means plausible.
std::string checkNotInCode(const Listing& dstListing, uint32_t address);
std::string checkKindMismatch(const Listing& dstListing, uint32_t address, const std::string& tag);
std::string checkSizeMismatch(const Listing& dstListing, uint32_t address, int32_t expectedSize);

// A shape score s settles a pick when it leads the other score o clearly
// (o below 0 counts as 0).
bool isDecisiveShape(double score, double other);

// The strongest shape among the data labels within 8192 bytes of base, starting from
// (address, score); base and the addresses in skip are passed over. Only a strictly
// greater shape replaces the start.
struct ShapeContender {
    bool found = false;
    uint32_t address = 0;
    double score = -1.0;
};
ShapeContender bestLabelContender(const Listing& srcListing, uint32_t srcAddress, const Listing& dstListing,
                                  uint32_t base, const std::vector<uint32_t>& dstDataLabels,
                                  const std::vector<uint32_t>& skip, ShapeContender start);
// The same from the source's lines (count 8) and, when given, the lines of every
// data label as dataLabelShapeLines reads them.
ShapeContender bestLabelContender(const ShapeLines& source, const Listing& dstListing, uint32_t base,
                                  const std::vector<uint32_t>& dstDataLabels, const std::vector<ShapeLines>* labelLines,
                                  const std::vector<uint32_t>& skip, ShapeContender start);

// Runs on a freshly graded result with a destination and code 0, 1, 2, 3, 4 or 9:
// may reorder its candidates, move dstAddress, set code 3 or 9 and add notes.
// labelLines, when given, holds dataLabelShapeLines of dstDataLabels.
void runDataPatternCheck(AddrResult& result, const Listing& srcListing, const Listing& dstListing,
                         uint32_t srcAddress, const std::vector<uint32_t>& dstDataLabels,
                         const std::vector<ShapeLines>* labelLines = nullptr);
// Settles a REVIEW result whose winning reference read two ways, when those two
// readings dominate every other candidate.
void runConflictPairTieBreak(AddrResult& result, const Listing& srcListing, const Listing& dstListing,
                             uint32_t srcAddress);
