#include "evidence/xref_transfer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <stdexcept>
#include <unordered_map>

#include "listing/instruction_patterns.h"
#include "listing/listing_queries.h"
#include "model/records.h"

namespace {

// Patterns as small integers, so the table fill compares numbers instead of strings.
void internPatterns(const std::vector<std::string>& a, const std::vector<std::string>& b,
                    std::vector<uint32_t>& ia, std::vector<uint32_t>& ib) {
    std::unordered_map<std::string, uint32_t> ids;
    ids.reserve(a.size() + b.size());
    auto idOf = [&](const std::string& s) {
        auto it = ids.emplace(s, static_cast<uint32_t>(ids.size())).first;
        return it->second;
    };
    ia.clear();
    ib.clear();
    ia.reserve(a.size());
    ib.reserve(b.size());
    for (const std::string& s : a) ia.push_back(idOf(s));
    for (const std::string& s : b) ib.push_back(idOf(s));
}

// Splits an operand text and looks for the first symbolic reference, tail first.
bool symbolRefOf(const std::string& head, const std::string& tail, std::string& name, uint32_t& address) {
    return findSymbolRef(tail, name, address) || findSymbolRef(head, name, address);
}

bool bracketRefOf(const std::string& head, const std::string& tail, uint32_t& address) {
    return findBracketRef(tail, address) || findBracketRef(head, address);
}

// The kind and target classifyRefs gives one line; false when it gives nothing.
bool classifyLine(const Listing& listing, const ListingLine& line, std::string& kind, uint32_t& target) {
    std::string head;
    std::string tail;
    splitAtDoubleSpace(lineOperands(listing, line), head, tail);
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

const LabelInfo& routineLabel(const Listing& listing, uint32_t routine) {
    auto it = listing.labels.find(routine);
    if (it == listing.labels.end())
        throw std::logic_error("no label at routine start " + formatHex(routine));
    return it->second;
}

} // namespace

std::vector<int32_t> alignSequences(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    AlignmentTable table;
    return alignSequences(a, b, table);
}

std::vector<int32_t> alignSequences(const std::vector<std::string>& a, const std::vector<std::string>& b,
                                    AlignmentTable& table) {
    const size_t n = a.size();
    const size_t m = b.size();
    std::vector<int32_t> result(n, -1);
    if (n == 0 || m == 0) return result;

    std::vector<uint32_t> ia;
    std::vector<uint32_t> ib;
    internPatterns(a, b, ia, ib);

    // The backtrack only ever asks, at a cell whose elements differ, whether the cell
    // above holds less than the cell to the left. One bit per cell answers that, so the
    // fill keeps two rows of counters and the table holds bits instead of counters.
    const uint64_t cellCount = static_cast<uint64_t>(n) * static_cast<uint64_t>(m);
    const uint64_t wordCount = (cellCount + 31) / 32;
    if (wordCount > std::numeric_limits<size_t>::max() / sizeof(uint32_t)) throw std::bad_alloc();
    table.cells.assign(static_cast<size_t>(wordCount), 0u);
    std::vector<uint32_t> prev(m + 1, 0u);
    std::vector<uint32_t> cur(m + 1, 0u);
    for (size_t i = 1; i <= n; ++i) {
        cur[0] = 0;
        const uint64_t rowBase = static_cast<uint64_t>(i - 1) * m;
        for (size_t j = 1; j <= m; ++j) {
            if (ia[i - 1] == ib[j - 1]) {
                cur[j] = prev[j - 1] + 1;
            } else {
                const uint32_t up = prev[j];
                const uint32_t left = cur[j - 1];
                cur[j] = up > left ? up : left;
                if (up < left) {
                    const uint64_t bit = rowBase + (j - 1);
                    table.cells[static_cast<size_t>(bit / 32)] |= 1u << (bit % 32);
                }
            }
        }
        prev.swap(cur);
    }

    std::vector<bool> paired(n, false);
    size_t i = n;
    size_t j = m;
    while (i > 0 && j > 0) {
        if (ia[i - 1] == ib[j - 1]) {
            result[i - 1] = static_cast<int32_t>(j - 1);
            paired[i - 1] = true;
            --i;
            --j;
        } else {
            const uint64_t bit = static_cast<uint64_t>(i - 1) * m + (j - 1);
            const bool goLeft = (table.cells[static_cast<size_t>(bit / 32)] >> (bit % 32)) & 1u;
            if (goLeft)
                --j;
            else
                --i;
        }
    }

    // Nearest pair above each index; only the pairs of the backtrack count.
    std::vector<int64_t> nextPair(n, -1);
    int64_t next = -1;
    for (size_t k = n; k-- > 0;) {
        nextPair[k] = next;
        if (paired[k]) next = static_cast<int64_t>(k);
    }
    const int64_t last = static_cast<int64_t>(m) - 1;
    int64_t prevIdx = -1;
    int64_t prevVal = 0;
    for (size_t k = 0; k < n; ++k) {
        if (paired[k]) {
            prevIdx = static_cast<int64_t>(k);
            prevVal = result[k];
            continue;
        }
        const int64_t kk = static_cast<int64_t>(k);
        const int64_t nextIdx = nextPair[k];
        int64_t value;
        if (prevIdx < 0 && nextIdx < 0) {
            value = kk < static_cast<int64_t>(m) ? kk : last;
        } else if (prevIdx < 0) {
            const int64_t nextVal = result[static_cast<size_t>(nextIdx)];
            value = std::max<int64_t>(0, kk + nextVal - nextIdx);
        } else if (nextIdx < 0) {
            value = std::min<int64_t>(prevVal + (kk - prevIdx), last);
        } else {
            const int64_t nextVal = result[static_cast<size_t>(nextIdx)];
            const double t = static_cast<double>(kk - prevIdx) / static_cast<double>(nextIdx - prevIdx);
            const double r = static_cast<double>(nextVal - prevVal) * t;
            value = prevVal + static_cast<int64_t>(std::round(r));  // halves away from zero
        }
        result[k] = static_cast<int32_t>(value);
    }
    return result;
}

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

bool refOfInstruction(const Listing& listing, uint32_t instruction, bool allowRaw, RefTarget& ref) {
    const ListingLine* line = lineAt(listing, instruction);
    if (line == nullptr) return false;
    std::string head;
    std::string tail;
    splitAtDoubleSpace(lineOperands(listing, *line), head, tail);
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

XrefReading transferXref(const Listing& srcListing, const Listing& dstListing, uint32_t srcRoutine,
                         uint32_t dstRoutine, uint32_t srcInstruction, bool tryNeighbours) {
    AlignmentTable table;
    return transferXref(srcListing, dstListing, srcRoutine, dstRoutine, srcInstruction, tryNeighbours, table);
}

XrefReading transferXref(const Listing& srcListing, const Listing& dstListing, uint32_t srcRoutine,
                         uint32_t dstRoutine, uint32_t srcInstruction, bool tryNeighbours,
                         AlignmentTable& table) {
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
    if (pos == srcAddresses.size()) return reading;

    const int64_t mapped = alignSequences(srcPatterns, dstPatterns, table)[pos];

    std::string srcKind;
    bool hasKind = false;
    {
        const ListingLine* line = lineAt(srcListing, srcInstruction);
        uint32_t ignored = 0;
        if (line != nullptr) hasKind = classifyLine(srcListing, *line, srcKind, ignored);
    }

    const std::vector<DataRef> dstRefs = classifyRefs(dstListing, dstAddresses);
    std::vector<DataRef> pool;
    if (hasKind)
        for (const DataRef& r : dstRefs)
            if (r.kind == srcKind) pool.push_back(r);
    if (pool.empty()) {
        std::string excluded;
        if (hasKind && srcKind == "Table") excluded = "Func";
        if (hasKind && srcKind == "Func") excluded = "Table";
        for (const DataRef& r : dstRefs)
            if (excluded.empty() || r.kind != excluded) pool.push_back(r);
    }

    if (pool.empty()) {
        if (!tryNeighbours) return reading;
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

    const DataRef* positional = &pool.front();
    int64_t bestDistance = std::llabs(static_cast<int64_t>(positional->index) - mapped);
    for (const DataRef& r : pool) {
        const int64_t distance = std::llabs(static_cast<int64_t>(r.index) - mapped);
        if (distance < bestDistance) {
            bestDistance = distance;
            positional = &r;
        }
    }

    const DataRef* ordinal = nullptr;
    if (hasKind) {
        size_t u = 0;
        bool located = false;
        for (const DataRef& r : classifyRefs(srcListing, srcAddresses)) {
            if (r.kind != srcKind) continue;
            if (r.index == pos) {
                located = true;
                break;
            }
            ++u;
        }
        if (located && u < pool.size()) ordinal = &pool[u];
    }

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
