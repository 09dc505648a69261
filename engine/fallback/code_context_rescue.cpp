/*
 * Promotes one candidate for an address when the source code that references it sits in a
 * subroutine with no trusted match. Each candidate is scored by the destination subroutines that
 * reference it: whole-routine similarity, plus, when the source reference's position is known, how
 * close that aligned position falls to the destination's referencing instruction. A cache extracts
 * and aligns each destination routine at most once, and one pattern table serves every side. Only
 * a winner above a floor and far enough ahead of the runner-up has its score raised, its method
 * and detail extended, and the list re-sorted.
 */
#include "fallback/code_context_rescue.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "evidence/sequence_alignment.h"
#include "listing/listing_queries.h"
#include "matching/sub_matching.h"

namespace {

// The combined score a winner must reach.
constexpr double kMinBest = 0.55;
// Positional score at or above which the smaller lead suffices.
constexpr double kStrongPosition = 0.7;
constexpr double kLeadStrong = 0.05;
constexpr double kLeadWeak = 0.15;
// Offset, in instructions, at which positional agreement falls to zero: an offset of 3 gives 1 -
// 3/6 = 0.5.
constexpr double kPositionSpan = 6.0;

// One destination routine as the rescue needs it; the alignment is made on first use.
struct DstRoutine {
    std::vector<uint32_t> patterns;  // ids in the rescue's own table
    std::vector<uint32_t> addresses;
    bool aligned = false;
    std::vector<int32_t> mapping;
};

// -1 in any field means no evidence of that kind was found.
struct CandidateScore {
    double whole = -1.0;
    double positional = -1.0;
    double combined = -1.0;
    bool strongPosition = false;
};

bool isSubStart(const Listing& listing, uint32_t address) {
    auto it = listing.labels.find(address);
    return it != listing.labels.end() && it->second.name == "Sub";
}

std::string rescueText(double best, bool positional) {
    // Whole percent, ties to even as printf's "%.0f" rounds.
    const std::string percent = std::to_string(static_cast<int64_t>(std::nearbyint(best * 100.0)));
    if (positional)
        return "code-context rescue (positional): this address's source reference sits in a subroutine that "
               "was never formally anchored, but aligning its exact token position against the destination "
               "subroutine that references this specific candidate confirms it lands at the matching call "
               "site (confidence=" + percent + "%) - this "
               "distinguishes it from any other candidate that may be referenced from that SAME destination "
               "subroutine (e.g. a routine that performs several different table lookups in sequence), which "
               "a whole-subroutine content comparison alone cannot do.";
    return "code-context rescue: this address's source reference sits in a subroutine that was never "
           "formally anchored (most likely ambiguous against several near-identical sibling subroutines - "
           "common for adaptive/lookup-table code that repeats the same shape per table), but that "
           "subroutine's own instruction sequence aligns with " + percent +
           "% similarity against the specific destination subroutine that "
           "references this candidate - a decisive match using the identical comparison used to build "
           "formal subroutine anchors elsewhere in this tool.";
}

} // namespace

CodeContextResult codeContextRescue(const Listing& srcListing, const Listing& dstListing, uint32_t address,
                                    const std::unordered_map<uint32_t, SubMatch>& subMatches,
                                    std::vector<Candidate>& candidates) {
    CodeContextResult none;
    if (candidates.empty()) return none;

    const XRef* reference = nullptr;
    // The first reference from a Sub routine with no match, or only an untrusted one, is used;
    // trusted routines are skipped.
    const std::vector<XRef> refs = linesReferencing(srcListing, address, 3);
    for (const XRef& ref : refs) {
        if (!isSubStart(srcListing, ref.routine)) continue;
        auto match = subMatches.find(ref.routine);
        if (match == subMatches.end() || !match->second.trusted) {
            reference = &ref;
            break;
        }
    }
    if (reference == nullptr || reference->routine == 0) return none;

    // at cannot throw here, since isSubStart already found this label.
    const LabelInfo& srcRoutine = srcListing.labels.at(reference->routine);
    // Patterns as ids of one table for both sides: equal ids are equal texts.
    PatternTable table;
    AlignmentTable alignment;
    std::vector<uint32_t> srcPatterns;
    std::vector<uint32_t> srcAddresses;
    rangePatternIds(srcListing, srcRoutine.address, srcRoutine.end, srcRoutine.hasEnd, table, srcPatterns,
                    srcAddresses);
    if (srcPatterns.empty()) return none;
    // Without the referencing instruction inside the extracted lines, candidates are scored on
    // whole-routine similarity alone.
    auto at = std::find(srcAddresses.begin(), srcAddresses.end(), reference->instruction);
    const bool hasPosition = at != srcAddresses.end();
    const size_t position = hasPosition ? static_cast<size_t>(at - srcAddresses.begin()) : 0;

    // Keyed by routine start, so a destination routine referencing several candidates is extracted
    // and aligned against the source only once.
    std::map<uint32_t, DstRoutine> cache;
    std::vector<CandidateScore> scores(candidates.size());
    for (size_t c = 0; c < candidates.size(); ++c) {
        CandidateScore& score = scores[c];
        for (const CodeRef& ref : findCodeRefs(dstListing, candidates[c].address)) {
            auto label = dstListing.labels.find(ref.routine);
            if (label == dstListing.labels.end() || label->second.name != "Sub") continue;
            auto cached = cache.find(ref.routine);
            if (cached == cache.end()) {
                cached = cache.emplace(ref.routine, DstRoutine()).first;
                rangePatternIds(dstListing, label->second.address, label->second.end, label->second.hasEnd, table,
                                cached->second.patterns, cached->second.addresses);
            }
            DstRoutine& routine = cached->second;
            if (routine.patterns.empty()) continue;
            // A candidate keeps the best similarity over all of its referencing Sub routines.
            score.whole = std::max(score.whole, lcsSimilarity(srcPatterns, routine.patterns));
            if (!hasPosition) continue;
            if (!routine.aligned) {
                routine.mapping = alignPatternIds(srcPatterns, routine.patterns, alignment);
                routine.aligned = true;
            }
            // Skipped when the source reference's position has no aligned counterpart.
            if (position >= routine.mapping.size() || routine.mapping[position] < 0) continue;
            auto d = std::find(routine.addresses.begin(), routine.addresses.end(), ref.instruction);
            if (d == routine.addresses.end()) continue;
            // The distance between where the destination reference sits and where the source
            // reference maps in that routine.
            const double offset = std::fabs(static_cast<double>(d - routine.addresses.begin()) -
                                            static_cast<double>(routine.mapping[position]));
            score.positional = std::max(score.positional, std::max(0.0, 1.0 - offset / kPositionSpan));
        }
        // Position outweighs content when both exist: whole 0.8 and positional 0.5 give 0.24 +
        // 0.35 = 0.59. Without positional evidence the combined score is the whole score, possibly
        // still -1.
        if (score.positional >= 0) {
            score.combined = 0.3 * std::max(score.whole, 0.0) + 0.7 * score.positional;
            score.strongPosition = score.positional >= kStrongPosition;
        } else {
            score.combined = score.whole;
        }
    }

    // The strict greater-than keeps the earliest candidate among equal scores.
    size_t bestIndex = 0;
    for (size_t c = 1; c < scores.size(); ++c)
        if (scores[c].combined > scores[bestIndex].combined) bestIndex = c;
    const CandidateScore& winner = scores[bestIndex];
    const double best = winner.combined;
    if (best < kMinBest) return none;
    bool haveSecond = false;
    double second = 0.0;
    // The runner-up is the highest other score, ignoring candidates with no evidence.
    for (size_t c = 0; c < scores.size(); ++c) {
        if (c == bestIndex || scores[c].combined < 0) continue;
        if (!haveSecond || scores[c].combined > second) second = scores[c].combined;
        haveSecond = true;
    }
    // A strong positional winner needs a lead of 0.05, any other 0.15. Best 0.8 over 0.7 passes
    // only in the first case.
    if (haveSecond && best - second < (winner.strongPosition ? kLeadStrong : kLeadWeak)) return none;

    // Maps best from 0.55..1 onto 0.75..0.95: best 0.775 gives 0.75 + 0.2 * 0.5 = 0.85.
    const double weight = 0.75 + 0.2 * std::min(1.0, (best - kMinBest) / (1.0 - kMinBest));
    Candidate& chosen = candidates[bestIndex];
    // A candidate already scored at or above the rescue weight is left unchanged and nothing is
    // reported.
    if (chosen.score >= weight) return none;
    chosen.score = weight;
    chosen.method += "+code-context-rescue";
    if (!chosen.detail.empty()) chosen.detail += " | ";
    chosen.detail += rescueText(best, winner.strongPosition);

    // The stable sort keeps the earlier order among equal scores.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
    CodeContextResult out;
    out.found = true;
    out.best = best;
    // The promoted candidate is found again after sorting as the first one with the rescue weight
    // and the method tag.
    for (size_t c = 0; c < candidates.size(); ++c)
        if (std::fabs(candidates[c].score - weight) <= 1e-9 &&
            candidates[c].method.find("code-context-rescue") != std::string::npos) {
            out.index = static_cast<uint32_t>(c);
            break;
        }
    return out;
}
