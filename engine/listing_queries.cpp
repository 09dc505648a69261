/*
 * Each query returns a fixed empty answer whatever listing and address it is given: a null line
 * pointer, a default LabelHit, the pair {0, 0}, false for both name tests, or an empty vector, and
 * appendUniqueRefs and collectSubRefs leave their output vectors as they were.
 */
#include "listing_queries.h"

// Skeleton; the queries follow.
const ListingLine* lineAt(const Listing&, uint32_t) { return nullptr; }
const ListingLine* lineCovering(const Listing&, uint32_t) { return nullptr; }
LabelHit labelAt(const Listing&, uint32_t) { return {}; }
std::pair<uint32_t, uint32_t> bankRangeContaining(const Listing&, uint32_t) { return {0, 0}; }
bool isCodeLabel(const std::string&) { return false; }
bool isDataDirective(const std::string&) { return false; }
std::vector<XRef> linesReferencing(const Listing&, uint32_t, int32_t) { return {}; }
void appendUniqueRefs(std::vector<XRef>&, const std::vector<XRef>&) {}
std::vector<CodeRef> findCodeRefs(const Listing&, uint32_t) { return {}; }
void collectSubRefs(uint32_t, const Listing&, const std::unordered_map<uint32_t, std::vector<XRef>>&, bool,
                    std::vector<CodeRef>&) {}
std::vector<ContextLine> contextLinesBefore(const Listing&, uint32_t, int32_t) { return {}; }
std::vector<ContextLine> contextLinesAfter(const Listing&, uint32_t, int32_t) { return {}; }
// Only the mnemonic is copied from the line; every other field of the result keeps its default
// value.
ContextLine makeContextLine(const Listing&, uint32_t, const ListingLine& line) {
    ContextLine out;
    out.mnemonic = line.mnemonic;
    return out;
}
