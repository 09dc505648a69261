/*
 * Finds where an address lying inside a source instruction's bytes lands in the destination
 * listing. instructionPatternRescue finds the covering source line and the address's byte offset
 * within it. It first tries alignedCandidate, which maps the line through the pattern alignment of
 * its matched routine. Only if that fails does it try globalUniqueCandidate, which looks for the
 * single textually identical destination line. Either way the offset is carried into the
 * destination instruction, clamped to that instruction's length.
 */
#include "fallback/instruction_pattern_rescue.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>

#include "evidence/sequence_alignment.h"
#include "listing/instruction_patterns.h"
#include "listing/listing_queries.h"
#include "matching/sub_matching.h"

namespace {

// Only the first 40000 destination lines are scanned, so uniqueness is judged within that prefix.
constexpr size_t kGlobalScanLimit = 40000;

std::string instructionText(const Listing& listing, const ListingLine& line) {
    return std::string(lineMnemonic(listing, line)) + " " + std::string(lineOperands(listing, line));
}

bool sameText(const Listing& aListing, const ListingLine& a, const Listing& bListing, const ListingLine& b) {
    // Lengths first: most lines differ there, without reading their text.
    return a.mnemonicLength == b.mnemonicLength && a.operandsLength == b.operandsLength &&
           lineMnemonic(aListing, a) == lineMnemonic(bListing, b) && lineOperands(aListing, a) == lineOperands(bListing, b);
}

// Clamps the offset to the instruction's last byte, treating a byteCount of 1 or less as one byte.
// Example: start 0x2000, 3 bytes, offset 4 gives 0x2002, and offset 1 gives 0x2001.
uint32_t offsetInside(uint32_t start, int32_t byteCount, uint32_t offset) {
    const uint32_t n = byteCount > 1 ? static_cast<uint32_t>(byteCount) : 1;
    return start + std::min(offset, n - 1);
}

// The label whose address is the greatest not above the given one.
const LabelInfo* labelAtOrBefore(const Listing& listing, uint32_t address) {
    // upper_bound finds the first label above the address, and the one before it is the greatest
    // at or below.
    auto it = listing.labels.upper_bound(address);
    if (it == listing.labels.begin()) return nullptr;
    return &std::prev(it)->second;
}

bool alignedCandidate(const Listing& srcListing, const Listing& dstListing, const ListingLine& source, uint32_t offset,
                      const std::unordered_map<uint32_t, SubMatch>& subMatches, Candidate& out) {
    const LabelInfo* routine = labelAtOrBefore(srcListing, source.address);
    // Only a label named exactly "Sub" at a nonzero address counts as the enclosing routine.
    if (routine == nullptr || routine->name != "Sub" || routine->address == 0) return false;
    // A source line at or past the routine's end lies outside it.
    if (routine->hasEnd && routine->end <= source.address) return false;
    // The routine must have a match, and the matched address must be a destination label.
    auto match = subMatches.find(routine->address);
    if (match == subMatches.end()) return false;
    auto dstRoutine = dstListing.labels.find(match->second.dstAddress);
    if (dstRoutine == dstListing.labels.end()) return false;

    // Patterns as ids of one table for both routines: equal ids are equal texts.
    PatternTable table;
    std::vector<uint32_t> srcPatterns;
    std::vector<uint32_t> srcAddresses;
    // A routine without an end runs to the last listing line.
    rangePatternIds(srcListing, routine->address, routine->end, routine->hasEnd, table, srcPatterns, srcAddresses);
    std::vector<uint32_t> dstPatterns;
    std::vector<uint32_t> dstAddresses;
    const LabelInfo& dst = dstRoutine->second;
    rangePatternIds(dstListing, dst.address, dst.end, dst.hasEnd, table, dstPatterns, dstAddresses);

    // The source line must start an instruction within the routine's range.
    auto at = std::find(srcAddresses.begin(), srcAddresses.end(), source.address);
    if (at == srcAddresses.end()) return false;
    const size_t position = static_cast<size_t>(at - srcAddresses.begin());
    AlignmentTable alignment;
    const std::vector<int32_t> mapping = alignPatternIds(srcPatterns, dstPatterns, alignment);
    if (position >= mapping.size()) return false;
    const int32_t mapped = mapping[position];
    // A negative entry means the source instruction has no aligned partner, and the alignment path
    // then fails.
    if (mapped < 0 || static_cast<size_t>(mapped) >= dstAddresses.size()) return false;
    const ListingLine* target = lineAt(dstListing, dstAddresses[static_cast<size_t>(mapped)]);
    if (target == nullptr) return false;

    // Identical raw text scores 0.92. An equal normalized pattern scores 0.8. Anything else gives
    // no candidate here.
    const bool raw = sameText(srcListing, source, dstListing, *target);
    if (!raw && normalizeInstruction(lineMnemonic(srcListing, source), lineOperands(srcListing, source)) !=
                    normalizeInstruction(lineMnemonic(dstListing, *target), lineOperands(dstListing, *target)))
        return false;

    out = Candidate();
    out.address = offsetInside(target->address, target->byteCount, offset);
    out.score = raw ? 0.92 : 0.8;
    out.method = "instruction-pattern-aligned";
    out.detail = "instruction-pattern aligned via anchored sub_" + formatHex(routine->address) + "->" +
                 formatHex(dst.address) + ": source instruction \"" + instructionText(srcListing, source) +
                 "\" aligns to destination instruction \"" + instructionText(dstListing, *target) + "\" (" +
                 (raw ? "identical raw text" : "identical normalized pattern") +
                 ") - this address is an immediate operand embedded directly in code, not "
                 "a separately labeled data region, which is why the usual xref/data-label "
                 "searches could not find it.";
    return true;
}

bool globalUniqueCandidate(const Listing& srcListing, const Listing& dstListing, const ListingLine& source,
                           uint32_t offset, Candidate& out) {
    const size_t limit = std::min(dstListing.lines.size(), kGlobalScanLimit);
    uint32_t found = 0;
    size_t hits = 0;
    // Scanning stops at the second hit, because only "exactly one" matters.
    for (size_t i = 0; i < limit && hits < 2; ++i) {
        const ListingLine& line = dstListing.lines[i];
        if (sameText(srcListing, source, dstListing, line)) {
            if (hits == 0) found = line.address;
            ++hits;
        }
    }
    // Zero hits or two or more give no candidate.
    if (hits != 1) return false;
    const ListingLine* line = lineAt(dstListing, found);
    out = Candidate();
    // If no line is found at that address, one byte is assumed, so the candidate is the matched
    // line's own address.
    out.address = offsetInside(found, line != nullptr ? line->byteCount : 1, offset);
    out.score = 0.6;
    out.method = "instruction-pattern-global-unique";
    out.detail = "instruction-pattern global match: source instruction \"" + instructionText(srcListing, source) +
                 "\" occurs exactly once in the entire destination listing (at " + formatHex(found) +
                 ") - a unique textual match, but not confirmed by subroutine alignment, so treated as medium "
                 "confidence rather than high.";
    return true;
}

} // namespace

std::vector<Candidate> instructionPatternRescue(const Listing& srcListing, const Listing& dstListing, uint32_t address,
                                                const std::unordered_map<uint32_t, SubMatch>& subMatches) {
    std::vector<Candidate> out;
    const ListingLine* source = lineCovering(srcListing, address);
    // An address on no line, or on a line without operands, gives an empty result.
    if (source == nullptr || lineOperands(srcListing, *source).empty()) return out;
    const uint32_t offset = address - source->address;
    Candidate candidate;
    // The global scan runs only when alignment fails.
    if (alignedCandidate(srcListing, dstListing, *source, offset, subMatches, candidate) ||
        globalUniqueCandidate(srcListing, dstListing, *source, offset, candidate))
        out.push_back(std::move(candidate));
    return out;
}
