/*
 * Walks a parsed Listing and a reference PlainListing in a fixed order: labels, instruction lines,
 * banks, raw lines and joined text, then the two address indexes, then the three reference maps.
 * Each stage returns at its first mismatch with a short description, so a caller gets only the
 * earliest difference. The indexes are checked by lookup at probe addresses rather than by their
 * stored form, and each reference map goes through refMapDifference. A result is empty only when
 * every stage agrees.
 */
#pragma once
// Compares every field of a parsed listing with the plain record of the same
// file, through the functions that read the fields which changed form.
#include <algorithm>
#include <cstdint>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "listing/listing.h"
#include "plain_listing.h"

namespace listingtest {

// Lowercase hex digits with no prefix, used only in the mismatch texts; for example 0x1A2 gives
// "1a2".
inline std::string hex(uint32_t value) {
    std::ostringstream out;
    out << std::hex << value;
    return out.str();
}

// Empty when the lean map answers every lookup the way the plain map does; otherwise the map's
// name and what differs first. The lean map is checked through refsTo and its three vectors, not
// by its layout alone.
inline std::string refMapDifference(const char* name, const XRefMap& lean, const reference::PlainRefMap& plain) {
    std::vector<uint32_t> targets;
    for (const auto& entry : plain) targets.push_back(entry.first);
    // Sorting the keys means the comparison does not depend on the order in which the plain map
    // iterates.
    std::sort(targets.begin(), targets.end());
    if (lean.targets != targets) return std::string(name) + ": targets differ";
    // An empty map needs an empty firsts; otherwise firsts has one entry more than targets, so
    // three targets need four.
    if (lean.firsts.size() != (targets.empty() ? 0 : targets.size() + 1)) return std::string(name) + ": firsts size";
    std::size_t total = 0;
    for (uint32_t target : targets) {
        const std::vector<XRef>& want = plain.at(target);
        const XRefSpan got = refsTo(lean, target);
        if (got.size() != want.size()) return std::string(name) + ": count at " + hex(target);
        // The order of references under a target counts: entry i must match entry i of the plain
        // list.
        for (std::size_t i = 0; i < want.size(); ++i)
            if (got.begin()[i].instruction != want[i].instruction || got.begin()[i].routine != want[i].routine)
                return std::string(name) + ": reference " + std::to_string(i) + " at " + hex(target);
        // The running sum lets the final check catch lean references that no target reaches.
        total += want.size();
        // The neighbours of a target are no targets unless the plain map has them.
        for (uint32_t probe : {target - 1, target + 1})
            if (plain.count(probe) == 0 && !refsTo(lean, probe).empty())
                return std::string(name) + ": references at " + hex(probe);
    }
    // With two targets holding 3 and 1 references, refs must hold exactly 4 entries.
    if (lean.refs.size() != total) return std::string(name) + ": reference count";
    return std::string();
}

// Empty when the two hold the same values; otherwise what differs first.
inline std::string firstDifference(const Listing& lean, const reference::PlainListing& plain) {
    // Sizes are compared first so that the parallel walk below never runs b past its end.
    if (lean.labels.size() != plain.labels.size()) return "labels count";
    for (auto a = lean.labels.begin(), b = plain.labels.begin(); a != lean.labels.end(); ++a, ++b)
        if (a->first != b->first || a->second.address != b->second.address || a->second.name != b->second.name ||
            a->second.end != b->second.end || a->second.hasEnd != b->second.hasEnd)
            return "label at " + hex(b->first);
    if (lean.labelsByName != plain.labelsByName) return "labelsByName";

    if (lean.lines.size() != plain.lines.size()) return "lines count";
    for (std::size_t i = 0; i < plain.lines.size(); ++i) {
        const ListingLine& a = lean.lines[i];
        const reference::PlainListingLine& b = plain.lines[i];
        // Mnemonic and operands are read through the accessor functions, so the test holds for any
        // storage that gives the same text.
        if (a.address != b.address || lineMnemonic(lean, a) != b.mnemonic || lineOperands(lean, a) != b.operands ||
            a.bytesColumn != b.bytesColumn || a.bytesWidth != b.bytesWidth || a.byteCount != b.byteCount)
            return "line " + std::to_string(i);
        // Its raw line: an instruction line of the same address, after the previous line's.
        if (a.rawLine >= plain.rawLines.size() || plain.rawLines[a.rawLine].address != a.address ||
            plain.rawLines[a.rawLine].isLabel || (i > 0 && a.rawLine <= lean.lines[i - 1].rawLine))
            return "raw line of line " + std::to_string(i);
    }
    if (lean.lineAddresses != plain.lineAddresses) return "lineAddresses";
    if (lean.banks != plain.banks) return "banks";
    if (lean.banksInferred != plain.banksInferred) return "banksInferred";

    if (lean.rawLines.size() != plain.rawLines.size()) return "rawLines count";
    for (std::size_t i = 0; i < plain.rawLines.size(); ++i)
        if (lean.rawLines[i].address != plain.rawLines[i].address ||
            lean.rawLines[i].isLabel != plain.rawLines[i].isLabel || rawLineText(lean, i) != plain.rawLines[i].text)
            return "raw line " + std::to_string(i);
    if (lean.text != plain.text) return "text";
    if (lean.lineStarts != plain.lineStarts) return "lineStarts";

    // The two indexes, at every address they hold and at addresses around them.
    if (plain.lineIndex.size() != plain.rawIndex.size()) return "plain indexes differ";
    // The set removes duplicate probes, and the fixed values cover both ends of the 32-bit range.
    std::set<uint32_t> probes = {0u, 1u, 0xFFFFFFFEu, 0xFFFFFFFFu};
    // Unsigned arithmetic wraps, so address 0 also probes 0xFFFFFFFF and the top addresses probe
    // the low end.
    for (uint32_t a : plain.lineAddresses) probes.insert({a - 1, a, a + 1, a + 2, a + 16});
    for (const auto& label : plain.labels) probes.insert({label.first - 1, label.first, label.first + 1});
    for (uint32_t a : probes) {
        auto line = plain.lineIndex.find(a);
        // An address the plain index lacks must give kNoLine from the lean lookup.
        if (lineIndexAt(lean, a) != (line == plain.lineIndex.end() ? kNoLine : line->second))
            return "lineIndex at " + hex(a);
        auto raw = plain.rawIndex.find(a);
        if (rawIndexAt(lean, a) != (raw == plain.rawIndex.end() ? kNoLine : raw->second))
            return "rawIndex at " + hex(a);
    }
    // Compares addresses of objects, so lineAtPosition must return the very line that the index
    // picks for that position's address. With a repeated address, both positions give the same
    // line.
    for (std::size_t p = 0; p < plain.lineAddresses.size(); ++p)
        if (&lineAtPosition(lean, p) != &lean.lines[plain.lineIndex.at(plain.lineAddresses[p])])
            return "line of position " + std::to_string(p);

    // All three differences are computed before the loop runs, and the first non-empty one in this
    // order is returned.
    for (const std::string& difference : {refMapDifference("symbolRefs", lean.symbolRefs, plain.symbolRefs),
                                          refMapDifference("bracketRefs", lean.bracketRefs, plain.bracketRefs),
                                          refMapDifference("immediateRefs", lean.immediateRefs, plain.immediateRefs)})
        if (!difference.empty()) return difference;
    // Every stage agreed.
    return std::string();
}

} // namespace listingtest
