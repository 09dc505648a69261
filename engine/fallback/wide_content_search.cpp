/*
 * Scores destination data labels, taken in dataLabels order, against the source address as 0.4 ×
 * listing shape plus 0.6 × byte content. It keeps scores above 0.1 and returns the best topCount
 * of them, each weight capped at 0.35.
 */
#include "fallback/wide_content_search.h"

#include <algorithm>
#include <utility>

#include "evidence/data_pattern.h"
#include "listing/label_content.h"
#include "support/number_text.h"

namespace {

// Only the first 6000 entries of dataLabels are scored.
constexpr size_t kLabelLimit = 6000;
constexpr double kKeepAbove = 0.1;
constexpr double kWeightCap = 0.35;

struct ScoredLabel {
    double score = 0.0;
    uint32_t address = 0;
};

} // namespace

std::vector<Candidate> wideContentSearch(const Listing& srcListing, const Listing& dstListing, uint32_t address,
                                         int32_t expectedSize, const std::vector<uint32_t>& dataLabels,
                                         const std::vector<uint8_t>& srcBin, const std::vector<uint8_t>& dstBin,
                                         const std::string& kind, int32_t topCount,
                                         const std::vector<ShapeLines>* labelLines) {
    // An expectedSize of zero or less falls back to 8.
    const int32_t expected = expectedSize > 0 ? expectedSize : 8;
    const size_t limit = std::min(dataLabels.size(), kLabelLimit);
    // The source side is the same for every label: read once.
    const ShapeLines source = shapeLines(srcListing, address, 8);
    std::vector<ScoredLabel> kept;
    for (size_t i = 0; i < limit; ++i) {
        const uint32_t at = dataLabels[i];
        auto label = dstListing.labels.find(at);
        if (label == dstListing.labels.end()) continue;
        const std::string& name = label->second.name;
        // A label named "Table" or "Func" is skipped only when kind is set and differs from it.
        // Other names always pass.
        if (!kind.empty() && (name == "Table" || name == "Func") && name != kind) continue;
        const double content =
            byteContentScore(srcBin, address, dstBin, at, labelCompareLength(label->second, expected));
        // labelLines is indexed by i, so it must run parallel to dataLabels.
        const double shape = labelLines != nullptr ? shapeSimilarity(source, (*labelLines)[i])
                                                   : shapeSimilarity(source, shapeLines(dstListing, at, 8));
        // Example: shape 0.5 and content 0.2 give 0.2 + 0.12 = 0.32, which is kept.
        const double combined = 0.4 * shape + 0.6 * content;
        if (combined > kKeepAbove) kept.push_back({combined, at});
    }
    // The list is ascending, so a stable sort keeps ascending addresses among equal scores.
    std::stable_sort(kept.begin(), kept.end(), [](const ScoredLabel& a, const ScoredLabel& b) { return a.score > b.score; });
    // A topCount of zero or less returns nothing.
    const size_t keep = topCount > 0 ? std::min(kept.size(), static_cast<size_t>(topCount)) : 0;

    std::vector<Candidate> out;
    for (size_t i = 0; i < keep; ++i) {
        Candidate c;
        c.address = kept[i].address;
        // Every raw score of 0.35 or more ends up at 0.35, so the order comes only from the raw
        // sort. The detail keeps both values.
        c.score = std::min(kept[i].score, kWeightCap);
        c.method = "content-search-wide";
        c.detail = "wide content/shape search (no positional anchor available on either side in this bank): "
                   "raw combined content+shape score=" + formatFixed2(kept[i].score) + ", capped to " + formatFixed2(c.score) +
                   " - this signal is inherently weaker than a positionally-anchored match and should be treated "
                   "as a starting point for manual review, not a confident answer.";
        out.push_back(std::move(c));
    }
    return out;
}
