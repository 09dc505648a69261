/*
 * Turns source addresses that matching left open into destination candidates and confidence codes,
 * and then settles the final destinations. Each pass walks result.uniqueAddresses and rewrites
 * records in the shared result.results map. runFallbackPass sends code-8 records through
 * interpolation, then instruction-pattern rescue, then wide content search, stopping at the first
 * that yields candidates; code-3 and code-5 records only gain interpolated alternates.
 * runCodeContextPass lets codeContextRescue re-rank candidates in place. takeFirstCandidates,
 * demoteSharedHighDestinations and markInSequence then fix dstAddress, demote destinations claimed
 * by several high records and flag destinations close to their neighbours' median estimate.
 */
#include "fallback/fallback_passes.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "evidence/sibling_axes.h"
#include "fallback/code_context_rescue.h"
#include "fallback/instruction_pattern_rescue.h"
#include "fallback/wide_content_search.h"
#include "model/port_stages.h"
#include "model/xdf_items.h"

namespace {

// Count of interpolated candidates requested per address.
constexpr int32_t kMaxSnapped = 6;
constexpr int32_t kMaxWide = 3;
// A leading interpolated score at or above this gives code 5, below it code 6, e.g. 0.6 gives 5
// and 0.5 gives 6.
constexpr double kSnappedAcceptance = 0.55;
// Rescue scores at or above this give code 9, else 5: aligned instruction candidates (0.92, 0.8)
// reach it, a global-unique one (0.6) does not.
constexpr double kHighRescue = 0.75;
// Largest distance in bytes between destination and median estimate that still counts as in
// sequence.
constexpr double kInSequenceTolerance = 1024.0;
constexpr int32_t kAnchorsPerSide = 4;
// Used when expectedSize has no entry for the address.
constexpr int32_t kDefaultExpectedSize = 8;

// Callers pass a non-empty list, since front() is read. Earlier candidates and every earlier note
// are dropped, and only the new leader's detail remains.
void replaceWith(AddrResult& record, std::vector<Candidate> candidates) {
    record.candidates = std::move(candidates);
    record.dstAddress = record.candidates.front().address;
    record.notes.assign(1, record.candidates.front().detail);
}

// The first candidate with the same address keeps its own text and evidence and only
// takes a higher score; other addresses come in as copies.
void mergeAlternates(AddrResult& record, const std::vector<Candidate>& extra) {
    for (const Candidate& candidate : extra) {
        auto same = std::find_if(record.candidates.begin(), record.candidates.end(),
                                 [&](const Candidate& c) { return c.address == candidate.address; });
        if (same == record.candidates.end())
            record.candidates.push_back(candidate);
        else if (candidate.score > same->score)
            same->score = candidate.score;
    }
    // The stable sort keeps the earlier order among candidates that compareCandidates ranks equal,
    // so an appended copy stays behind an original it ties with.
    std::stable_sort(record.candidates.begin(), record.candidates.end(), compareCandidates);
}

} // namespace

AnchorList highConfidenceAnchors(const PortResult& result) {
    AnchorList anchors;
    for (uint32_t address : result.uniqueAddresses) {
        auto it = result.results.find(address);
        if (it != result.results.end() && isHighConfidence(it->second.confidence))
            anchors.emplace_back(address, it->second.dstAddress);
    }
    // Sorted here with the element type's own ordering, whatever order uniqueAddresses has.
    std::sort(anchors.begin(), anchors.end());
    return anchors;
}

void runFallbackPass(PortResult& result, const FallbackInputs& inputs, FallbackCounts& counts) {
    // Taken once before the loop, so a record raised during this pass does not serve as an anchor
    // for later addresses in the same pass.
    const AnchorList anchors = highConfidenceAnchors(result);
    for (uint32_t address : result.uniqueAddresses) {
        auto it = result.results.find(address);
        if (it == result.results.end()) continue;
        AddrResult& record = it->second;
        const ConfidenceCode code = record.confidence;
        // Only codes 8, 3 and 5 are handled. Code 8 goes through the search chain, while 3 and 5
        // only gain alternates.
        if (code != 8 && code != 3 && code != 5) continue;

        auto size = inputs.expectedSize.find(address);
        const int32_t expected = size != inputs.expectedSize.end() ? size->second : kDefaultExpectedSize;
        auto tag = inputs.tagOf.find(address);
        // An address without a tag passes an empty string to elementKind.
        const std::string kind = elementKind(tag != inputs.tagOf.end() ? tag->second : std::string());

        // Computed for all three codes, because codes 3 and 5 use the same list as alternates.
        std::vector<Candidate> interpolated =
            interpolationCandidates(result.srcListing, result.dstListing, address, expected, anchors,
                                    inputs.dstDataLabels, result.srcBin, result.dstBin, kind, kMaxSnapped);
        // dstAddress and confidence stay unchanged even if the re-sort changes the leader.
        // enriched counts every such record, even when interpolated is empty.
        if (code != 8) {
            mergeAlternates(record, interpolated);
            ++counts.enriched;
            continue;
        }
        if (!interpolated.empty()) {
            const bool snapped = interpolated.front().score >= kSnappedAcceptance;
            replaceWith(record, std::move(interpolated));
            record.confidence = snapped ? 5 : 6;
            ++(snapped ? counts.snapped : counts.interpolated);
            continue;
        }
        // Reached only when interpolation found nothing.
        std::vector<Candidate> pattern =
            instructionPatternRescue(result.srcListing, result.dstListing, address, result.subMatches);
        if (!pattern.empty()) {
            const bool high = pattern.front().score >= kHighRescue;
            replaceWith(record, std::move(pattern));
            record.instructionPattern = true;
            // Both aligned scores give code 9 and count only as rescued. A global-unique 0.6 gives
            // code 5 and counts both as snapped and as rescued.
            record.confidence = high ? 9 : 5;
            if (!high) ++counts.snapped;
            ++counts.rescued;
            continue;
        }
        // The last resort. Its scores are capped at 0.35 inside the search, so it always lands at
        // code 6.
        std::vector<Candidate> wide = wideContentSearch(result.srcListing, result.dstListing, address, expected,
                                                        inputs.dstDataLabels, result.srcBin, result.dstBin, kind,
                                                        kMaxWide, inputs.dataLabelLines);
        if (!wide.empty()) {
            replaceWith(record, std::move(wide));
            record.confidence = 6;
            record.wideSearch = true;
            ++counts.interpolated;
            ++counts.viaWideSearch;
            continue;
        }
        // The record keeps code 8 and its old candidates.
        ++counts.unresolved;
    }
}

int32_t runCodeContextPass(PortResult& result) {
    int32_t count = 0;
    for (uint32_t address : result.uniqueAddresses) {
        auto it = result.results.find(address);
        if (it == result.results.end()) continue;
        AddrResult& record = it->second;
        const ConfidenceCode code = record.confidence;
        // A record without candidates gives the rescue nothing to rank.
        if ((code != 8 && code != 3 && code != 5 && code != 6) || record.candidates.empty()) continue;
        const CodeContextResult rescue =
            codeContextRescue(result.srcListing, result.dstListing, address, result.subMatches, record.candidates);
        if (!rescue.found) continue;
        // rescue.index points into the list as codeContextRescue left it, which can differ from
        // the order before the call.
        const Candidate& chosen = record.candidates[rescue.index];
        record.dstAddress = chosen.address;
        // The note is appended, so earlier notes stay, unlike in replaceWith.
        record.notes.push_back(chosen.detail);
        record.codeContext = true;
        // e.g. best 0.8 gives 9 and best 0.7 gives 5.
        record.confidence = rescue.best >= kHighRescue ? 9 : 5;
        ++count;
    }
    return count;
}

std::string codeContextLine(int32_t resolved) {
    return "[5.5/6] Unanchored code-context rescue: " + std::to_string(resolved) +
           " address(es) resolved via ad hoc subroutine code-context comparison (source reference's own "
           "subroutine was never formally anchored, but its code aligns decisively with a specific candidate).";
}

std::string secondSiblingLine(int32_t resolved) {
    return "[5.6/6] Sibling-axis propagation (second pass): " + std::to_string(resolved) +
           " additional address(es) resolved using a sibling axis that only reached high confidence via a "
           "rescue mechanism running after the first propagation pass (e.g. code-context or "
           "instruction-pattern rescue).";
}

void takeFirstCandidates(PortResult& result) {
    for (uint32_t address : result.uniqueAddresses) {
        auto it = result.results.find(address);
        if (it == result.results.end()) continue;
        AddrResult& record = it->second;
        // Code-7 records and records with no candidates keep whatever dstAddress they had.
        if (record.confidence != 7 && !record.candidates.empty()) record.dstAddress = record.candidates.front().address;
    }
}

void demoteSharedHighDestinations(PortResult& result) {
    // Ascending source addresses per destination, in the order of uniqueAddresses.
    std::map<uint32_t, std::vector<uint32_t>> claimants;
    for (uint32_t address : result.uniqueAddresses) {
        auto it = result.results.find(address);
        if (it == result.results.end()) continue;
        const AddrResult& record = it->second;
        // Code 7 and dstAddress 0 are excluded, so unresolved records never count as sharing
        // address 0.
        if (isHighConfidence(record.confidence) && record.confidence != 7 && record.dstAddress != 0)
            claimants[record.dstAddress].push_back(address);
    }
    for (const auto& entry : claimants) {
        const std::vector<uint32_t>& sources = entry.second;
        // A destination with one claimant is left alone.
        if (sources.size() < 2) continue;
        // Every claimant is demoted, including one that may be right. Example: 0x100 and 0x200
        // both name 0x5000, so each drops to 3 and each note names the other. With three claimants
        // each note lists the other two, comma-separated.
        for (uint32_t address : sources) {
            std::string others;
            for (uint32_t other : sources) {
                if (other == address) continue;
                if (!others.empty()) others += ", ";
                others += formatHex(other);
            }
            // at() cannot miss, because every claimant was found in results above.
            AddrResult& record = result.results.at(address);
            record.confidence = 3;
            record.notes.push_back("NOTE: destination " + formatHex(entry.first) + " is also the destination of " +
                                   others +
                                   " - two calibrations cannot share one address, so at least one of these is "
                                   "wrong; compare them before accepting either.");
        }
    }
}

std::string fallbackSummaryLine(const FallbackCounts& counts, double seconds) {
    return "[5/6] Fallback pass: " + std::to_string(counts.siblingPropagated) + " sibling-propagated, " +
           std::to_string(counts.snapped) + " snapped (medium), " + std::to_string(counts.interpolated) +
           " interpolated (low, of which " + std::to_string(counts.viaWideSearch) + " via wide content search), " +
           std::to_string(counts.rescued) +
           " rescued via instruction-pattern alignment (embedded immediates - e.g. AFR/timer constants), " +
           std::to_string(counts.enriched) + " enriched with extra alternates, " + std::to_string(counts.unresolved) +
           " still unresolved  " + formatStepSeconds(seconds);
}

void markInSequence(PortResult& result) {
    // Takes every record with a nonzero destination, whatever its confidence.
    AnchorMap resolved;
    for (uint32_t address : result.uniqueAddresses) {
        auto it = result.results.find(address);
        if (it != result.results.end() && it->second.dstAddress != 0) resolved[address] = it->second.dstAddress;
    }
    for (const auto& entry : resolved) {
        const MedianEstimate estimate = interpolateMedian(result.srcListing, entry.first, resolved, kAnchorsPerSide);
        // Without an estimate the record keeps its previous inSequence value.
        if (!estimate.found) continue;
        // The difference is taken in double, so it is right in either direction. Example:
        // destination 0x1400 with estimate 0x1000 is 1024 and in sequence, while 1025 is not.
        const double distance =
            std::fabs(static_cast<double>(entry.second) - static_cast<double>(estimate.estimate));
        result.results.at(entry.first).inSequence = distance <= kInSequenceTolerance;
    }
}
