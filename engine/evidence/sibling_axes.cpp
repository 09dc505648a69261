/*
 * Estimates where a source address lands in the destination, and copies resolved placements to
 * sibling entries. interpolateMedian takes the nearest anchors on each side within the address's
 * bank. It computes the median slope between consecutive anchors and extends that slope from the
 * nearer bracketing anchor. propagateSiblingAxes needs no estimate: it shifts each item's first
 * high-confidence entry by each sibling's source distance and overwrites the siblings' records.
 */
#include "evidence/sibling_axes.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "listing/listing_queries.h"

namespace {

// Nearest integer, halves away from zero, low 32 bits; 0 for a value no 64-bit integer holds.
uint32_t wrapRounded(double value) {
    // Example: -1.4 rounds to -1, which wraps to 0xFFFFFFFF. NaN, and values outside the 64-bit
    // range, give 0 instead of an undefined cast.
    if (std::isnan(value)) return 0;
    const double rounded = std::round(value);
    if (!(rounded >= -9223372036854775808.0 && rounded < 9223372036854775808.0)) return 0;
    return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(rounded)));
}

} // namespace

MedianEstimate interpolateMedian(const Listing& listing, uint32_t address, const AnchorMap& anchors,
                                 int32_t perSide) {
    const std::pair<uint32_t, uint32_t> bank = bankRangeContaining(listing, address);
    // A bank end of 0 means the address lies in no bank, and then any anchor qualifies.
    const bool anyBank = bank.second == 0;
    const auto inBank = [&](uint32_t source) { return anyBank || (bank.first <= source && source < bank.second); };

    const size_t wanted = perSide > 0 ? static_cast<size_t>(perSide) : 0;
    std::vector<std::pair<uint32_t, uint32_t>> lower;
    std::vector<std::pair<uint32_t, uint32_t>> upper;
    // This is the first anchor at or above the address. The downward walk starts just below it, so
    // it never takes the address's own anchor; the upward walk skips that anchor explicitly.
    const auto split = anchors.lower_bound(address);

    // Walking down, an anchor below the bank ends the walk: the map is ordered.
    for (auto it = split; it != anchors.begin() && lower.size() < wanted;) {
        --it;
        if (!anyBank && it->first < bank.first) break;
        if (inBank(it->first)) lower.push_back(*it);
    }
    // Reversed so that joined runs ascending by source, which keeps every run between consecutive
    // anchors positive.
    std::reverse(lower.begin(), lower.end());
    for (auto it = split; it != anchors.end() && upper.size() < wanted; ++it) {
        if (!anyBank && it->first >= bank.second) break;
        if (it->first != address && inBank(it->first)) upper.push_back(*it);
    }
    // With no anchor on one side there is nothing to bracket the address, so no estimate is made.
    if (lower.empty() || upper.empty()) return {};

    std::vector<std::pair<uint32_t, uint32_t>> joined = lower;
    joined.insert(joined.end(), upper.begin(), upper.end());
    std::vector<double> slopes;
    slopes.reserve(joined.size());
    for (size_t i = 1; i < joined.size(); ++i) {
        const double run = static_cast<double>(joined[i].first) - static_cast<double>(joined[i - 1].first);
        if (run <= 0) continue;
        const double rise = static_cast<double>(joined[i].second) - static_cast<double>(joined[i - 1].second);
        slopes.push_back(rise / run);
    }
    if (slopes.empty()) return {};
    std::sort(slopes.begin(), slopes.end());
    const size_t half = slopes.size() / 2;
    // The median resists a single anchor that moved away from the others. Example: slopes 1.0, 1.0
    // and 3.0 give 1.0; slopes 1.0 and 3.0 give 2.0.
    const double median = slopes.size() % 2 == 1 ? slopes[half] : (slopes[half - 1] + slopes[half]) * 0.5;

    const std::pair<uint32_t, uint32_t>& below = lower.back();
    const std::pair<uint32_t, uint32_t>& above = upper.front();
    // The nearer bracketing anchor is the starting point, and at equal distance the lower anchor
    // wins. Example: with anchors 0x100->0x200 and 0x200->0x300 and address 0x180, the slope is 1
    // and both anchors are 0x80 away. The lower anchor gives 0x200 + 0x80 = 0x280.
    const std::pair<uint32_t, uint32_t>& reference =
        (address - below.first) <= (above.first - address) ? below : above;
    const double value = (static_cast<double>(address) - static_cast<double>(reference.first)) * median +
                         static_cast<double>(reference.second);
    MedianEstimate out;
    out.found = true;
    out.estimate = wrapRounded(value);
    return out;
}

int32_t propagateSiblingAxes(PortResult& result) {
    int32_t count = 0;
    for (const XdfItem& item : result.items) {
        const AddressEntry* anchor = nullptr;
        uint32_t anchorDst = 0;
        for (const AddressEntry& entry : item.entries) {
            auto it = result.results.find(entry.address);
            // The anchor is the first entry, in item order, whose result is high-confidence.
            if (it != result.results.end() && isHighConfidence(it->second.confidence)) {
                anchor = &entry;
                anchorDst = it->second.dstAddress;
                break;
            }
        }
        if (anchor == nullptr) continue;
        const std::string note = "sibling-of " + formatHex(anchor->address) + " -> " + formatHex(anchorDst);
        for (const AddressEntry& entry : item.entries) {
            if (&entry == anchor) continue;
            auto it = result.results.find(entry.address);
            // Entries without a record are left alone, and high-confidence records are never
            // overwritten.
            if (it == result.results.end() || isHighConfidence(it->second.confidence)) continue;
            // Example: with anchor 0x1000 -> 0x5000, sibling 0x1010 maps to 0x5010.
            const uint32_t destination = entry.address - anchor->address + anchorDst;  // modulo 2^32
            AddrResult rewritten;
            rewritten.dstAddress = destination;
            rewritten.confidence = 4;
            rewritten.notes.push_back(note);
            Candidate sibling;
            sibling.address = destination;
            sibling.score = 1.0;
            sibling.method = "sibling";
            sibling.detail = note;
            rewritten.candidates.push_back(std::move(sibling));
            // Replaces the whole record, dropping earlier candidates and notes in favour of one
            // sibling candidate and code 4.
            it->second = std::move(rewritten);
            ++count;
        }
    }
    return count;
}
