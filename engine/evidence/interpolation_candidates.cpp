/*
 * Places a source address in the destination by straight-line interpolation between its nearest
 * anchors below and above, counting only anchors in the source bank that holds the address when a
 * bank is found. The destination data labels within 300 bytes of that estimate are then scored by
 * size, distance and byte content. The best labels come back as "interpolated-snap" candidates,
 * followed by a low-scored raw estimate when no kept label sits exactly on it. Both anchors and
 * dataLabels must be ascending.
 */
#include "evidence/interpolation_candidates.h"

#include <algorithm>
#include <cmath>

#include "listing/label_content.h"
#include "listing/listing_queries.h"
#include "support/number_text.h"

namespace {

constexpr int64_t kWindow = 300;
// Position score falls linearly to zero at 256 bytes from the estimate: 64 bytes away scores 0.75.
constexpr double kPositionSpan = 256.0;

struct ScoredLabel {
    double score = 0.0;
    uint32_t address = 0;
    double sizeScore = 0.0;
    double positionScore = 0.0;
    double contentScore = 0.0;
};

// Only these two names count as kinds; labels with any other name pass the kind filter.
bool isKindName(const std::string& name) { return name == "Table" || name == "Func"; }

} // namespace

std::vector<Candidate> interpolationCandidates(const Listing& srcListing, const Listing& dstListing, uint32_t address,
                                               int32_t expectedSize, const AnchorList& anchors,
                                               const std::vector<uint32_t>& dataLabels,
                                               const std::vector<uint8_t>& srcBin, const std::vector<uint8_t>& dstBin,
                                               const std::string& kind, int32_t maxSnapped) {
    std::vector<Candidate> out;
    const std::pair<uint32_t, uint32_t> bank = bankRangeContaining(srcListing, address);
    const auto counts = [&](uint32_t source) {
        // A bank end of 0 means no bank was found, and then every anchor counts.
        return bank.second == 0 || (bank.first <= source && source < bank.second);
    };
    const std::pair<uint32_t, uint32_t>* lower = nullptr;
    const std::pair<uint32_t, uint32_t>* upper = nullptr;
    for (const auto& anchor : anchors) {
        if (!counts(anchor.first)) continue;
        // Ends with lower as the last anchor below the address and upper as the first at or above
        // it; an anchor exactly at the address becomes upper, giving t = 1 and its own
        // destination.
        if (anchor.first < address) {
            lower = &anchor;
        } else {
            upper = &anchor;
            break;
        }
    }
    if (lower == nullptr || upper == nullptr || lower->first == upper->first) return out;

    // Example: anchors 0x1000->0x2000 and 0x1100->0x2300 with address 0x1040 give t = 0.25 and a
    // value of 0x2000 + 0x300 * 0.25 = 0x20C0.
    const double t = (static_cast<double>(address) - static_cast<double>(lower->first)) /
                     (static_cast<double>(upper->first) - static_cast<double>(lower->first));
    const double value =
        (static_cast<double>(upper->second) - static_cast<double>(lower->second)) * t + static_cast<double>(lower->second);
    const uint32_t estimate = static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(std::round(value))));

    // An unknown size is treated as 8 bytes for the size ratio and the compare length.
    const int32_t expected = expectedSize > 0 ? expectedSize : 8;
    const uint32_t windowLow = estimate > kWindow ? estimate - static_cast<uint32_t>(kWindow) : 0;
    const uint32_t windowHigh = static_cast<uint32_t>(std::min<int64_t>(int64_t{estimate} + kWindow, 0xFFFFFFFF));
    // Both window ends are inclusive, and the low end is clamped at 0 and the high end at
    // 0xFFFFFFFF.
    auto first = std::lower_bound(dataLabels.begin(), dataLabels.end(), windowLow);
    auto last = std::upper_bound(dataLabels.begin(), dataLabels.end(), windowHigh);

    std::vector<ScoredLabel> scored;
    for (auto it = first; it < last; ++it) {
        const uint32_t at = *it;
        auto label = dstListing.labels.find(at);
        if (label == dstListing.labels.end()) continue;
        // Skips only a Table or Func label of the other kind.
        if (!kind.empty() && isKindName(label->second.name) && label->second.name != kind) continue;
        const int32_t size = labelSize(label->second, expected);
        ScoredLabel s;
        s.address = at;
        s.sizeScore = size > 0 ? static_cast<double>(std::min(size, expected)) / std::max(size, expected) : 0.0;
        s.positionScore =
            std::max(0.0, 1.0 - std::fabs(static_cast<double>(at) - static_cast<double>(estimate)) / kPositionSpan);
        s.contentScore = byteContentScore(srcBin, address, dstBin, at, labelCompareLength(label->second, expected));
        // The weights sum to 1. Example: size 0.75, position 0.75 and content 0.5 give 0.2625 +
        // 0.1875 + 0.2 = 0.65.
        s.score = 0.35 * s.sizeScore + 0.25 * s.positionScore + 0.4 * s.contentScore;
        scored.push_back(s);
    }
    // Labels arrive in ascending address order, so a stable sort keeps that order among equals.
    std::stable_sort(scored.begin(), scored.end(),
                     [](const ScoredLabel& a, const ScoredLabel& b) { return a.score > b.score; });
    // A maxSnapped of zero or less keeps no snapped candidates.
    const size_t keep = maxSnapped > 0 ? std::min(scored.size(), static_cast<size_t>(maxSnapped)) : 0;

    const std::string between = " (between " + formatHex(lower->first) + "->" + formatHex(lower->second) + " and " +
                                formatHex(upper->first) + "->" + formatHex(upper->second) + "); size_ratio=";
    bool estimateTaken = false;
    for (size_t i = 0; i < keep; ++i) {
        const ScoredLabel& s = scored[i];
        Candidate c;
        c.address = s.address;
        c.score = s.score;
        c.method = "interpolated-snap";
        c.detail = "interpolated est=" + formatHex(estimate) + between + formatFixed2(s.sizeScore) +
                   " pos_score=" + formatFixed2(s.positionScore) + " content_sim=" + formatFixed2(s.contentScore);
        // Counts only kept labels, so a label at the estimate that ranked beyond maxSnapped does
        // not suppress the raw candidate.
        if (s.address == estimate) estimateTaken = true;
        out.push_back(std::move(c));
    }

    bool wrongKindAtEstimate = false;
    if (!kind.empty()) {
        const LabelHit hit = labelAt(dstListing, estimate);
        wrongKindAtEstimate = hit.found && isKindName(hit.name) && hit.name != kind;
    }
    // The raw estimate is also dropped when a Table or Func label of the other kind covers it.
    if (!estimateTaken && !wrongKindAtEstimate) {
        Candidate raw;
        raw.address = estimate;
        raw.score = 0.05;
        raw.method = "interpolated-raw";
        raw.detail = "raw linear estimate, no destination label within +/-300 bytes";
        out.push_back(std::move(raw));
    }
    return out;
}
