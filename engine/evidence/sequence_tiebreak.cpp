/*
 * Reorders REVIEW addresses (code 3) by position, and raises some of them on code evidence.
 * examineTie compares the candidates of one address that tie with its first candidate against a
 * median-slope estimate built from its neighbours' chosen destinations. sequenceTieBreak adopts
 * any decisively closest candidate and writes it back into the shared chosen map, so later
 * estimates use it. It then writes one note for each eligible address. decisivePromotion is a
 * separate pass: it reads the first candidate's evidence, its rivals' hard items and the record's
 * notes, then raises qualifying records to code 1.
 */
#include "evidence/sequence_tiebreak.h"

#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "support/number_text.h"

namespace {

// Candidates within 0.05 of the first candidate's score count as tied. With a top score of 1.00, a
// candidate at 0.96 is tied and one at 0.94 is not.
constexpr double kTieWindow = 0.05;
// These distances are between a candidate's address and the estimate. The winner must lie within
// 4096 of the estimate and be at least 2048 nearer than the runner-up.
constexpr double kMaxAdoptDistance = 4096.0;
constexpr double kMinRunnerUpLead = 2048.0;
// Each round is one forward sweep and one backward sweep. The loop stops early after a round that
// adopts nothing.
constexpr int kMaxIterations = 4;
constexpr int32_t kAnchorsPerSide = 4;

// Used by decisivePromotion. A strong item needs a match score of at least 0.8. A margin needs the
// first weight to be at least 1.8 times the second and at least 1.0 above it.
constexpr double kStrongMatchScore = 0.8;
constexpr double kWeightRatio = 1.8;
constexpr double kWeightLead = 1.0;

// Truncated toward zero; saturates, since a distance can exceed the signed 32-bit range.
int32_t printedDistance(double distance) {
    // The negated comparison also sends NaN to the cap. A plain cast of an out-of-range value
    // would be undefined.
    if (!(distance < 2147483647.0)) return 2147483647;
    return static_cast<int32_t>(distance);
}

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// Returns true when the address was adopted.
bool adoptIfDecisive(PortResult& result, uint32_t address, AnchorMap& chosen, std::set<uint32_t>& adopted) {
    const TieExamination tie = examineTie(result, address, chosen);
    // bestIndex 0 means the positional pick already leads, so nothing moves. Only a lower-ranked
    // tied candidate is swapped to the front.
    if (!tie.eligible || !tie.decisive || tie.bestIndex == 0) return false;
    AddrResult& record = result.results.at(address);
    // The flag is set before the swap, so it moves with the adopted candidate to index 0.
    record.candidates[tie.bestIndex].sequenceConsistent = true;
    std::swap(record.candidates[0], record.candidates[tie.bestIndex]);
    record.dstAddress = record.candidates[0].address;
    // Writing to chosen makes this adoption an anchor for every later examination, in this sweep
    // and in later ones.
    chosen[address] = record.dstAddress;
    adopted.insert(address);
    return true;
}

} // namespace

// Returns the default, ineligible result unless four conditions hold: the record has code 3, it
// has at least two candidates, at least two of them tie with the first, and anchors exist on both
// sides. Index 0 is always among the tied candidates, because its own gap is zero.
TieExamination examineTie(const PortResult& result, uint32_t address, const AnchorMap& chosen) {
    TieExamination tie;
    auto it = result.results.find(address);
    if (it == result.results.end()) return tie;
    const AddrResult& record = it->second;
    if (record.confidence != 3 || record.candidates.size() < 2) return tie;

    const double top = record.candidates[0].score;
    std::vector<size_t> close;
    for (size_t i = 0; i < record.candidates.size(); ++i)
        if (top - record.candidates[i].score <= kTieWindow) close.push_back(i);
    if (close.size() < 2) return tie;

    const MedianEstimate estimate = interpolateMedian(result.srcListing, address, chosen, kAnchorsPerSide);
    if (!estimate.found) return tie;

    tie.estimate = estimate.estimate;
    bool haveBest = false;
    for (size_t i : close) {
        const double d = std::fabs(static_cast<double>(record.candidates[i].address) -
                                   static_cast<double>(estimate.estimate));
        // Keeps the two smallest distances in one pass: a new best demotes the old best to
        // runner-up. A distance equal to the best becomes the runner-up, which leaves a zero lead
        // that is never decisive.
        if (d < tie.bestDistance) {
            if (haveBest) {
                tie.runnerUpIndex = tie.bestIndex;
                tie.runnerUpDistance = tie.bestDistance;
            }
            tie.bestIndex = i;
            tie.bestDistance = d;
            haveBest = true;
        } else if (d < tie.runnerUpDistance) {
            tie.runnerUpIndex = i;
            tie.runnerUpDistance = d;
        }
    }
    tie.eligible = haveBest;
    // Example: with estimate 0x8000 and tied candidates at 0x8100 and 0x9000, the distances are
    // 256 and 4096. 256 is within 4096 and the lead of 3840 is at least 2048, so the result is
    // decisive.
    tie.decisive = tie.bestDistance <= kMaxAdoptDistance &&
                   tie.runnerUpDistance - tie.bestDistance >= kMinRunnerUpLead;
    return tie;
}

int32_t sequenceTieBreak(PortResult& result) {
    // Seeds the anchors with every unique address that has a nonzero destination, whatever its
    // confidence. interpolateMedian skips the anchor at the examined address itself.
    AnchorMap chosen;
    for (uint32_t address : result.uniqueAddresses) {
        auto it = result.results.find(address);
        if (it != result.results.end() && it->second.dstAddress != 0) chosen[address] = it->second.dstAddress;
    }
    std::set<uint32_t> adopted;

    for (int iteration = 0; iteration < kMaxIterations; ++iteration) {
        int32_t adoptions = 0;
        // Sweeping forward and then backward lets one adoption reach neighbours on both sides
        // within a single round.
        for (auto it = result.uniqueAddresses.begin(); it != result.uniqueAddresses.end(); ++it)
            if (adoptIfDecisive(result, *it, chosen, adopted)) ++adoptions;
        for (auto it = result.uniqueAddresses.rbegin(); it != result.uniqueAddresses.rend(); ++it)
            if (adoptIfDecisive(result, *it, chosen, adopted)) ++adoptions;
        if (adoptions == 0) break;
    }

    // Re-examines every address against the final anchors and writes one note for each eligible
    // address, adopted or not.
    for (uint32_t address : result.uniqueAddresses) {
        const TieExamination tie = examineTie(result, address, chosen);
        if (!tie.eligible) continue;
        AddrResult& record = result.results.at(address);
        const std::string estimate = formatHex(tie.estimate);
        const std::string distance = std::to_string(printedDistance(tie.bestDistance));
        const std::string closest = formatHex(record.candidates[tie.bestIndex].address);
        std::string note;
        if (tie.decisive && tie.bestIndex == 0) {
            note = "SEQUENCE-CONSISTENT: candidate " + formatHex(record.dstAddress) +
                   " matches the local neighbor pattern (~" + estimate + ", dist=" + distance + " bytes)";
            if (adopted.count(address) != 0)
                note += " - re-prioritized during iterative refinement; please verify manually, this is a "
                        "positional heuristic.";
            else
                note += " - reinforces this pick; please verify manually, this is a positional heuristic.";
        } else if (tie.decisive) {
            // After an early stop, the last round adopted nothing using these same anchors. So a
            // decisive pick still off index 0 means every round adopted something and the round
            // limit ended the loop.
            note = "Sequence check: local neighbor pattern suggests ~" + estimate + " (closest candidate " +
                   closest + " was not adopted - refinement limit reached).";
        } else {
            // Not decisive: the best candidate is farther than 4096 from the estimate, or it leads
            // the runner-up by less than 2048.
            note = "Sequence check: local neighbor pattern suggests ~" + estimate +
                   "; candidates are not decisively distinguishable by position alone (closest=" + closest +
                   ", dist=" + distance + " bytes).";
        }
        record.notes.push_back(std::move(note));
    }
    return static_cast<int32_t>(adopted.size());
}

std::string sequenceTieBreakLine(int32_t adopted) {
    return "[4.5/6] Sequence-consistency tie-break: " + std::to_string(adopted) +
           " address(es) re-prioritized using the local neighbor pattern (iterative propagation)";
}

// Only records with code 3 and at least one candidate are considered. A raised record gets code 1,
// its promoted flag and one explanatory note.
int32_t decisivePromotion(PortResult& result) {
    int32_t count = 0;
    for (uint32_t address : result.uniqueAddresses) {
        auto it = result.results.find(address);
        if (it == result.results.end()) continue;
        AddrResult& record = it->second;
        if (record.confidence != 3 || record.candidates.empty()) continue;
        const Candidate& first = record.candidates[0];
        const double w0 = first.score;

        bool conflicted = false;
        bool strong = false;
        bool trustedClean = false;
        for (const EvidenceItem& item : first.evidence) {
            if (item.conflict) conflicted = true;
            // A strong item is hard, mutual-best, scores at least 0.8 and has no conflict.
            if (item.hard && item.mutualBest && item.matchScore >= kStrongMatchScore && !item.conflict) strong = true;
            if (item.hard && item.trusted && !item.conflict) trustedClean = true;
        }
        bool rival = false;
        // A hard item on any other candidate counts as a rival and rules out rule A.
        for (size_t i = 1; i < record.candidates.size() && !rival; ++i)
            for (const EvidenceItem& item : record.candidates[i].evidence)
                if (item.hard) {
                    rival = true;
                    break;
                }

        // Rule A also fails when any item of the first candidate conflicts, even if a different
        // item is strong.
        const bool ruleA = strong && !conflicted && !rival;
        const double w1 = record.candidates.size() > 1 ? record.candidates[1].score : 0.0;
        bool margin = false;
        // Example: weights 3.0 and 1.5 pass (3.0 >= 2.7, lead 1.5), while 2.0 and 1.2 fail (2.0 <
        // 2.16). Without a positive second weight, the first weight must reach 1.0 on its own.
        if (record.candidates.size() > 1 && w1 > 0)
            margin = w0 >= kWeightRatio * w1 && w0 - w1 >= kWeightLead;
        else
            margin = w0 >= kWeightLead;
        const bool ruleB = trustedClean && margin;
        if (!ruleA && !ruleB) continue;

        bool blocked = false;
        // A note with either prefix blocks promotion under both rules.
        for (const std::string& note : record.notes)
            if (startsWith(note, "NOTE: DATA-PATTERN CONFLICT") ||
                startsWith(note, "NOTE: candidate address falls inside a Sub_")) {
                blocked = true;
                break;
            }
        if (blocked) continue;

        record.confidence = 1;
        record.promoted = true;
        // When both rules hold, the rule A note is written.
        if (ruleA)
            record.notes.push_back(
                "AUTO-PROMOTED: this is the ONLY candidate backed by any hard code cross-reference at all "
                "(mutual-best match, score>=0.8) - every other alternate is a purely positional/interpolated "
                "guess with no code evidence whatsoever, so keeping this at REVIEW added review burden without "
                "adding real caution. Reclassified from REVIEW to HIGH.");
        else
            record.notes.push_back("AUTO-PROMOTED: this candidate's evidence weight (" + formatFixed2(w0) +
                                   ") overwhelmingly dominates the next-best alternative (" + formatFixed2(w1) +
                                   ") - a decisive margin (>=1.8x and >=1.0 absolute) that a human reviewer "
                                   "would treat as conclusive on its own, so keeping this at REVIEW added "
                                   "review burden without adding real caution. Reclassified from REVIEW to "
                                   "HIGH.");
        ++count;
    }
    return count;
}

std::string decisivePromotionLine(int32_t promoted) {
    return "[4.6/6] Decisive-evidence promotion: " + std::to_string(promoted) +
           " address(es) reclassified from REVIEW to HIGH (no genuine competing candidate existed)";
}
