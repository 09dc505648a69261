/*
 * Transfers a cross-reference from one instruction of a source routine to the matching instruction
 * of a destination routine in another listing. Each routine's instruction patterns are collected
 * over its label range and aligned by longest common subsequence, which maps the source
 * instruction's index to a destination index. Destination references are classified into a pool,
 * preferring the source instruction's own kind. The chosen reference is the pool entry at the same
 * ordinal among same-kind references, or else the one nearest the mapped index, and a disagreement
 * between the two is reported as a conflict.
 */
#include "plain_xref_transfer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "listing/instruction_patterns.h"
#include "listing/listing_queries.h"

namespace reference {

namespace {

// Symbol references are tried in the tail before the head, and a symbol that is a code label falls
// through to bracket references, which get kind "Data". On false, kind and target are left
// untouched.
bool classifyLine(const Listing& listing, const ListingLine& line, std::string& kind, uint32_t& target) {
    std::string head;
    std::string tail;
    splitAtDoubleSpace(lineOperands(listing, line), head, tail);
    std::string name;
    uint32_t address = 0;
    if ((findSymbolRef(tail, name, address) || findSymbolRef(head, name, address)) && !isCodeLabel(name)) {
        kind = name;
        target = address;
        return true;
    }
    if (findBracketRef(tail, address) || findBracketRef(head, address)) {
        kind = "Data";
        target = address;
        return true;
    }
    return false;
}

// The index is the position in instructions, counting skipped entries, so it can be compared
// directly with alignment indices.
std::vector<DataRef> plainClassifyRefs(const Listing& listing, const std::vector<uint32_t>& instructions) {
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

// A routine address with no label is a caller error and throws.
const LabelInfo& routineLabel(const Listing& listing, uint32_t routine) {
    auto it = listing.labels.find(routine);
    if (it == listing.labels.end()) throw std::logic_error("no label at routine start");
    return it->second;
}

} // namespace

std::vector<int32_t> plainAlignSequences(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    const size_t n = a.size();
    const size_t m = b.size();
    std::vector<int32_t> result(n, -1);
    if (n == 0 || m == 0) return result;
    // t[i][j] is the longest common subsequence length of the first i elements of a and the first
    // j of b.
    std::vector<std::vector<uint32_t>> t(n + 1, std::vector<uint32_t>(m + 1, 0));
    for (size_t i = 1; i <= n; ++i)
        for (size_t j = 1; j <= m; ++j)
            t[i][j] = a[i - 1] == b[j - 1] ? t[i - 1][j - 1] + 1 : std::max(t[i - 1][j], t[i][j - 1]);
    std::vector<bool> paired(n, false);
    size_t i = n;
    size_t j = m;
    // On ties the backtrack steps up (--i), which decides which of several equal-length pairings
    // is kept.
    while (i > 0 && j > 0) {
        if (a[i - 1] == b[j - 1]) {
            result[i - 1] = static_cast<int32_t>(j - 1);
            paired[i - 1] = true;
            --i;
            --j;
        } else if (t[i - 1][j] < t[i][j - 1]) {
            --j;
        } else {
            --i;
        }
    }
    // Unpaired entries are filled into out while neighbours are read from result, so every fill is
    // derived only from real pairs, never from earlier fills.
    std::vector<int32_t> out = result;
    const int64_t mm = static_cast<int64_t>(m);
    for (size_t k = 0; k < n; ++k) {
        if (paired[k]) continue;
        int64_t prev = -1;
        int64_t next = -1;
        for (int64_t x = static_cast<int64_t>(k) - 1; x >= 0; --x)
            if (paired[static_cast<size_t>(x)]) {
                prev = x;
                break;
            }
        for (size_t x = k + 1; x < n; ++x)
            if (paired[x]) {
                next = static_cast<int64_t>(x);
                break;
            }
        const int64_t kk = static_cast<int64_t>(k);
        // With no pairs at all, the index maps to itself clamped to m - 1: n = 5 and m = 3 send
        // index 4 to 2.
        if (prev < 0 && next < 0) {
            out[k] = static_cast<int32_t>(kk < mm ? kk : mm - 1);
        } else if (prev < 0) {
            // Before the first pair, the next pair's shift is kept: next = 3 paired with 5 sends k
            // = 1 to 3, never below 0.
            out[k] = static_cast<int32_t>(std::max<int64_t>(0, kk + result[static_cast<size_t>(next)] - next));
        } else if (next < 0) {
            // After the last pair, the offset from it is added: prev = 2 paired with 4 sends k = 5
            // to 7, clamped to m - 1.
            out[k] = static_cast<int32_t>(std::min<int64_t>(result[static_cast<size_t>(prev)] + (kk - prev), mm - 1));
        } else {
            const double prevVal = result[static_cast<size_t>(prev)];
            const double nextVal = result[static_cast<size_t>(next)];
            // Between pairs, the value is interpolated linearly: prev 1→2 and next 5→10 give k = 3
            // a share of 0.5, so 2 + round(4) = 6.
            const double share = static_cast<double>(kk - prev) / static_cast<double>(next - prev);
            out[k] = static_cast<int32_t>(prevVal + std::round((nextVal - prevVal) * share));
        }
    }
    return out;
}

XrefReading plainTransferXref(const Listing& srcListing, const Listing& dstListing, uint32_t srcRoutine,
                              uint32_t dstRoutine, uint32_t srcInstruction, bool tryNeighbours) {
    XrefReading reading;
    const LabelInfo& srcLabel = routineLabel(srcListing, srcRoutine);
    const LabelInfo& dstLabel = routineLabel(dstListing, dstRoutine);
    std::vector<std::string> srcPatterns;
    std::vector<uint32_t> srcAddresses;
    std::vector<std::string> dstPatterns;
    std::vector<uint32_t> dstAddresses;
    rangePatterns(srcListing, srcLabel.address, srcLabel.end, srcLabel.hasEnd, srcPatterns, srcAddresses);
    rangePatterns(dstListing, dstLabel.address, dstLabel.end, dstLabel.hasEnd, dstPatterns, dstAddresses);

    size_t pos = 0;
    while (pos < srcAddresses.size() && srcAddresses[pos] != srcInstruction) ++pos;
    // A source instruction outside the routine's collected addresses yields the default reading.
    if (pos == srcAddresses.size()) return reading;
    const int64_t mapped = plainAlignSequences(srcPatterns, dstPatterns)[pos];

    std::string srcKind;
    bool hasKind = false;
    if (const ListingLine* line = lineAt(srcListing, srcInstruction)) {
        uint32_t ignored = 0;
        hasKind = classifyLine(srcListing, *line, srcKind, ignored);
    }

    const std::vector<DataRef> dstRefs = plainClassifyRefs(dstListing, dstAddresses);
    std::vector<DataRef> pool;
    if (hasKind)
        for (const DataRef& r : dstRefs)
            if (r.kind == srcKind) pool.push_back(r);
    // When no destination reference matches the kind, all are taken, except that Table and Func
    // each exclude the other.
    if (pool.empty()) {
        std::string excluded;
        if (hasKind && srcKind == "Table") excluded = "Func";
        if (hasKind && srcKind == "Func") excluded = "Table";
        for (const DataRef& r : dstRefs)
            if (excluded.empty() || r.kind != excluded) pool.push_back(r);
    }

    if (pool.empty()) {
        if (!tryNeighbours) return reading;
        // Fallback search tries the mapped index first, then alternates outward up to three
        // positions.
        for (int64_t offset : {0, -1, 1, -2, 2, -3, 3}) {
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

    // Ties keep the earliest pool entry.
    size_t positional = 0;
    for (size_t k = 1; k < pool.size(); ++k)
        if (std::llabs(static_cast<int64_t>(pool[k].index) - mapped) <
            std::llabs(static_cast<int64_t>(pool[positional].index) - mapped))
            positional = k;

    const DataRef* ordinal = nullptr;
    if (hasKind) {
        size_t u = 0;
        bool located = false;
        // u counts same-kind source references before the source instruction, and it is used only
        // if that instruction is itself one of them.
        for (const DataRef& r : plainClassifyRefs(srcListing, srcAddresses)) {
            if (r.kind != srcKind) continue;
            if (r.index == pos) {
                located = true;
                break;
            }
            ++u;
        }
        if (located && u < pool.size()) ordinal = &pool[u];
    }

    const DataRef& chosen = ordinal != nullptr ? *ordinal : pool[positional];
    reading.found = true;
    reading.ref = RefTarget{chosen.kind, chosen.target, false};
    reading.dstInstruction = chosen.instruction;
    // A conflict is recorded only when both picks exist and point at different targets, with the
    // positional one kept as the alternative.
    if (ordinal != nullptr && ordinal->target != pool[positional].target) {
        reading.conflict = true;
        reading.altTarget = pool[positional].target;
        reading.altInstruction = pool[positional].instruction;
    }
    return reading;
}

} // namespace reference
