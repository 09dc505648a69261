/*
 * Carries the data reference made by one source instruction over to the destination routine
 * matched with that instruction's routine. prepareTransferPair works once per routine pair: it
 * extracts both routines' instruction addresses, aligns their pattern ids into a position mapping,
 * and classifies each instruction's reference. transferThroughPair then reads one source
 * instruction through that pair. It picks a destination reference of the same kind, either the one
 * with the same rank among that kind or the one nearest the mapped position, and flags when the
 * two disagree. transferXref does both steps for a single reference.
 */
#include "evidence/xref_transfer.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "listing/instruction_patterns.h"
#include "listing/listing_queries.h"
#include "model/records.h"

namespace {

// The first symbolic reference, trailing part first.
bool symbolRefOf(std::string_view head, std::string_view tail, std::string& name, uint32_t& address) {
    return findSymbolRef(tail, name, address) || findSymbolRef(head, name, address);
}

// Same order as symbolRefOf: the trailing operand part is searched before the leading one.
bool bracketRefOf(std::string_view head, std::string_view tail, uint32_t& address) {
    return findBracketRef(tail, address) || findBracketRef(head, address);
}

// The kind and target classifyRefs gives one line; false when it gives nothing.
bool classifyLine(const Listing& listing, const ListingLine& line, std::string& kind, uint32_t& target) {
    // The kind is the symbol name itself for a non-code symbol, or "Data" for a bracketed address.
    // A symbol that is a code label falls through to the bracket search rather than ending the
    // line.
    const std::string_view operands = lineOperands(listing, line);
    // A symbolic reference has an underscore and a bracketed one a '[': most lines have neither.
    if (operands.find('_') == std::string_view::npos && operands.find('[') == std::string_view::npos) return false;
    std::string_view head;
    std::string_view tail;
    // The operand text splits at its first double space, and both searches look at the tail before
    // the head.
    splitViewAtDoubleSpace(operands, head, tail);
    std::string name;
    uint32_t address = 0;
    if (symbolRefOf(head, tail, name, address) && !isCodeLabel(name)) {
        kind = name;
        target = address;
        return true;
    }
    if (bracketRefOf(head, tail, address)) {
        kind = "Data";
        target = address;
        return true;
    }
    return false;
}

// Throws instead of returning an empty label, so a routine address that is not a label start stops
// the whole transfer.
const LabelInfo& routineLabel(const Listing& listing, uint32_t routine) {
    auto it = listing.labels.find(routine);
    if (it == listing.labels.end())
        throw std::logic_error("no label at routine start " + formatHex(routine));
    return it->second;
}

} // namespace

// Each ref's index is the instruction's position in the given list, counting lines that lineAt
// skips or that carry no reference. This keeps it comparable with positions in srcAddresses and
// with the alignment mapping.
std::vector<DataRef> classifyRefs(const Listing& listing, const std::vector<uint32_t>& instructions) {
    std::vector<DataRef> refs;
    for (size_t k = 0; k < instructions.size(); ++k) {
        const ListingLine* line = lineAt(listing, instructions[k]);
        if (line == nullptr) continue;
        DataRef ref;
        if (!classifyLine(listing, *line, ref.kind, ref.target)) continue;
        ref.index = static_cast<uint32_t>(k);
        ref.instruction = line->address;
        refs.push_back(ref);
    }
    return refs;
}

// Unlike classifyLine, a symbol that is a code label ends the search with false, so its bracket is
// never tried. With allowRaw, a line with neither kind of reference falls back to its first
// immediate value, tail before head, marked raw.
bool refOfInstruction(const Listing& listing, uint32_t instruction, bool allowRaw, RefTarget& ref) {
    const ListingLine* line = lineAt(listing, instruction);
    if (line == nullptr) return false;
    std::string_view head;
    std::string_view tail;
    splitViewAtDoubleSpace(lineOperands(listing, *line), head, tail);
    std::string name;
    uint32_t address = 0;
    if (symbolRefOf(head, tail, name, address)) {
        if (isCodeLabel(name)) return false;
        ref = RefTarget{name, address, false};
        return true;
    }
    if (bracketRefOf(head, tail, address)) {
        ref = RefTarget{"Data", address, false};
        return true;
    }
    if (!allowRaw) return false;
    std::vector<uint32_t> values;
    findImmediateRefs(tail, values);
    if (values.empty()) findImmediateRefs(head, values);
    if (values.empty()) return false;
    ref = RefTarget{"Raw", values.front(), true};
    return true;
}

TransferPair prepareTransferPair(const Listing& srcListing, const Listing& dstListing, uint32_t srcRoutine,
                                 uint32_t dstRoutine, TransferScratch& scratch, const std::vector<uint32_t>* srcIds,
                                 const std::vector<uint32_t>* dstIds) {
    const LabelInfo& srcLabel = routineLabel(srcListing, srcRoutine);
    const LabelInfo& dstLabel = routineLabel(dstListing, dstRoutine);
    TransferPair pair;
    const auto srcSpan = rangeLineSpan(srcListing, srcLabel.address, srcLabel.end, srcLabel.hasEnd);
    const auto dstSpan = rangeLineSpan(dstListing, dstLabel.address, dstLabel.end, dstLabel.hasEnd);
    // Caller ids are used only when each list has exactly one id per line of its routine's span.
    // Then the span's line addresses pair index for index with those ids; otherwise both routines
    // get fresh ids from the shared scratch table.
    if (srcIds != nullptr && dstIds != nullptr && srcIds->size() == srcSpan.second - srcSpan.first &&
        dstIds->size() == dstSpan.second - dstSpan.first) {
        const auto lines = [](const Listing& listing, std::pair<size_t, size_t> span) {
            return std::vector<uint32_t>(listing.lineAddresses.begin() + static_cast<std::ptrdiff_t>(span.first),
                                         listing.lineAddresses.begin() + static_cast<std::ptrdiff_t>(span.second));
        };
        pair.srcAddresses = lines(srcListing, srcSpan);
        pair.dstAddresses = lines(dstListing, dstSpan);
        pair.mapping = alignPatternIds(*srcIds, *dstIds, scratch.alignment);
    } else {
        std::vector<uint32_t> ownSrcIds;
        std::vector<uint32_t> ownDstIds;
        rangePatternIds(srcListing, srcLabel.address, srcLabel.end, srcLabel.hasEnd, scratch.patterns, ownSrcIds,
                        pair.srcAddresses);
        rangePatternIds(dstListing, dstLabel.address, dstLabel.end, dstLabel.hasEnd, scratch.patterns, ownDstIds,
                        pair.dstAddresses);
        pair.mapping = alignPatternIds(ownSrcIds, ownDstIds, scratch.alignment);
    }
    // References are classified over the same address lists the mapping indexes, so DataRef::index
    // and mapping positions agree.
    pair.srcRefs = classifyRefs(srcListing, pair.srcAddresses);
    pair.dstRefs = classifyRefs(dstListing, pair.dstAddresses);
    return pair;
}

XrefReading transferThroughPair(const Listing& srcListing, const Listing& dstListing, const TransferPair& pair,
                                uint32_t srcInstruction, bool tryNeighbours) {
    XrefReading reading;
    const std::vector<uint32_t>& srcAddresses = pair.srcAddresses;
    const std::vector<uint32_t>& dstAddresses = pair.dstAddresses;
    const size_t pos = static_cast<size_t>(std::find(srcAddresses.begin(), srcAddresses.end(), srcInstruction) -
                                           srcAddresses.begin());
    // An instruction outside the source routine's extracted lines gives a reading with found
    // false.
    if (pos == srcAddresses.size()) return reading;
    // The mapping entry is used as is, even when negative.
    const int64_t mapped = pair.mapping[pos];

    std::string srcKind;
    bool hasKind = false;
    if (const ListingLine* line = lineAt(srcListing, srcInstruction)) {
        uint32_t ignored = 0;
        hasKind = classifyLine(srcListing, *line, srcKind, ignored);
    }

    // The first choice is only destination references of the source line's own kind.
    std::vector<const DataRef*> pool;
    if (hasKind)
        for (const DataRef& r : pair.dstRefs)
            if (r.kind == srcKind) pool.push_back(&r);
    // When no destination reference shares the kind, every destination reference is taken. Table
    // and Func exclude each other here, and a source line with no kind excludes nothing.
    if (pool.empty()) {
        std::string excluded;
        if (hasKind && srcKind == "Table") excluded = "Func";
        if (hasKind && srcKind == "Func") excluded = "Table";
        for (const DataRef& r : pair.dstRefs)
            if (excluded.empty() || r.kind != excluded) pool.push_back(&r);
    }

    if (pool.empty()) {
        if (!tryNeighbours) return reading;
        // Reached only when the destination routine has no usable classified reference.
        // Instructions are tried outward from the mapped position, raw immediates allowed, and the
        // first hit wins; for mapped 10 the order is 10, 9, 11, 8, 12, 7, 13.
        static const int64_t offsets[] = {0, -1, 1, -2, 2, -3, 3};
        for (int64_t offset : offsets) {
            const int64_t index = mapped + offset;
            if (index < 0 || index >= static_cast<int64_t>(dstAddresses.size())) continue;
            RefTarget ref;
            const uint32_t instruction = dstAddresses[static_cast<size_t>(index)];
            if (refOfInstruction(dstListing, instruction, true, ref)) {
                reading.found = true;
                reading.ref = ref;
                reading.dstInstruction = instruction;
                return reading;
            }
        }
        return reading;
    }

    // The positional pick is the pool reference whose index is nearest the mapped position. The
    // strict less-than keeps the earlier one on ties: with mapped 5 and refs at 3 and 7, index 3
    // wins.
    const DataRef* positional = pool.front();
    int64_t bestDistance = std::llabs(static_cast<int64_t>(positional->index) - mapped);
    for (const DataRef* r : pool) {
        const int64_t distance = std::llabs(static_cast<int64_t>(r->index) - mapped);
        if (distance < bestDistance) {
            bestDistance = distance;
            positional = r;
        }
    }

    // The ordinal pick counts the source references of the same kind before this instruction and
    // takes the pool entry of that rank. For example, the second Table reference in the source
    // maps to the second pool entry. In the fallback pool that rank counts across mixed kinds.
    const DataRef* ordinal = nullptr;
    if (hasKind) {
        size_t u = 0;
        bool located = false;
        for (const DataRef& r : pair.srcRefs) {
            if (r.kind != srcKind) continue;
            if (r.index == pos) {
                located = true;
                break;
            }
            ++u;
        }
        if (located && u < pool.size()) ordinal = pool[u];
    }

    // The ordinal pick wins whenever it exists. The positional target is kept as the alternative
    // only when the two name different targets.
    const DataRef& chosen = ordinal != nullptr ? *ordinal : *positional;
    reading.found = true;
    reading.ref = RefTarget{chosen.kind, chosen.target, false};
    reading.dstInstruction = chosen.instruction;
    if (ordinal != nullptr && ordinal->target != positional->target) {
        reading.conflict = true;
        reading.altTarget = positional->target;
        reading.altInstruction = positional->instruction;
    }
    return reading;
}

// A fresh scratch per call, so nothing is shared between calls.
XrefReading transferXref(const Listing& srcListing, const Listing& dstListing, uint32_t srcRoutine,
                         uint32_t dstRoutine, uint32_t srcInstruction, bool tryNeighbours) {
    TransferScratch scratch;
    return transferXref(srcListing, dstListing, srcRoutine, dstRoutine, srcInstruction, tryNeighbours, scratch);
}

XrefReading transferXref(const Listing& srcListing, const Listing& dstListing, uint32_t srcRoutine,
                         uint32_t dstRoutine, uint32_t srcInstruction, bool tryNeighbours,
                         TransferScratch& scratch) {
    // The pair is rebuilt on every call; for many references from one routine, preparing the pair
    // once and calling transferThroughPair avoids that.
    const TransferPair pair = prepareTransferPair(srcListing, dstListing, srcRoutine, dstRoutine, scratch);
    return transferThroughPair(srcListing, dstListing, pair, srcInstruction, tryNeighbours);
}
