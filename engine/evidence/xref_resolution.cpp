/*
 * Resolves one source address to a destination by weighing the references that point at it from
 * matched routines. collectReadings carries each reference over, using a prepared reading when one
 * exists. It credits the targets into total, hard, trusted and weak tallies and records
 * per-candidate evidence. resolveAddressByCodeXrefs grades from the trusted tally if it is
 * non-empty, else from the hard tally, else from the weak one. It then builds the sorted candidate
 * list from the total tally. Data-pattern and conflict-pair checks follow, and the record is
 * stored in the address's own slot.
 */
#include "evidence/xref_resolution.h"

#include <algorithm>
#include <unordered_set>

#include "evidence/data_pattern.h"
#include "evidence/xref_readings.h"
#include "listing/listing_queries.h"
#include "matching/sub_matching.h"

namespace {

// Weights per destination candidate. Candidates keep the order in which they were first
// credited, so "the best" among equal values is the first-credited one on every build.
struct Tally {
    std::vector<uint32_t> order;
    std::unordered_map<uint32_t, double> value;

    void add(uint32_t candidate, double weight) {
        // emplace leaves an existing value untouched, so only a new candidate is appended to
        // order.
        auto inserted = value.emplace(candidate, 0.0);
        if (inserted.second) order.push_back(candidate);
        inserted.first->second += weight;
    }
    bool empty() const { return order.empty(); }
    double at(uint32_t candidate) const {
        auto it = value.find(candidate);
        return it == value.end() ? 0.0 : it->second;
    }
    // Strictly greater replaces, starting from -1.0: the first of equal values stays.
    uint32_t best() const {
        // Returns 0 for an empty tally. Because every weight is positive, the first candidate
        // always beats the start value. Example: A and then B, both at 1.0, gives A.
        uint32_t chosen = 0;
        double top = -1.0;
        for (uint32_t c : order) {
            const double v = value.at(c);
            if (v > top) {
                top = v;
                chosen = c;
            }
        }
        return chosen;
    }
    // Largest value of any candidate other than the given one, -1.0 without one.
    double largestOther(uint32_t candidate) const {
        double top = -1.0;
        for (uint32_t c : order)
            if (c != candidate) top = std::max(top, value.at(c));
        return top;
    }
};

struct PairHash {
    size_t operator()(const std::pair<uint32_t, uint32_t>& p) const {
        // Packs the two 32-bit halves into one 64-bit value, so distinct pairs give distinct keys.
        return std::hash<uint64_t>()((static_cast<uint64_t>(p.first) << 32) | p.second);
    }
};

struct Tallies {
    // total takes every reading, including repeats and conflict alternates. hard, trusted and weak
    // take only the first reading of each routine at a target, so one routine's many references
    // cannot inflate them.
    Tally total;
    Tally hard;
    Tally trusted;
    Tally weak;
    // The distinct source routines behind each candidate's trusted hard readings. Two or more of
    // them give code 0.
    std::unordered_map<uint32_t, std::vector<uint32_t>> trustedRoutines;
    // Candidates credited through a trusted hard reading that had a conflict. A winner in this set
    // is graded 3.
    std::unordered_set<uint32_t> conflictMarked;
    std::unordered_map<uint32_t, std::vector<EvidenceItem>> evidence;
    // The (routine, target) pairs already credited, which decides whether a reading is the first
    // of its routine at that target.
    std::unordered_set<std::pair<uint32_t, uint32_t>, PairHash> seen;

    void addTrustedRoutine(uint32_t candidate, uint32_t routine) {
        std::vector<uint32_t>& routines = trustedRoutines[candidate];
        if (std::find(routines.begin(), routines.end(), routine) == routines.end()) routines.push_back(routine);
    }
    size_t trustedRoutineCount(uint32_t candidate) const {
        auto it = trustedRoutines.find(candidate);
        return it == trustedRoutines.end() ? 0 : it->second.size();
    }
    // Every credited candidate has evidence: each credit comes with its item.
    const std::vector<EvidenceItem>& evidenceOf(uint32_t candidate) const { return evidence.at(candidate); }
};

std::string qualityOf(const EvidenceItem& item) {
    return matchQualityShort(item.matchScore, item.matchMargin, item.matchLength, item.mutualBest, item.trusted);
}

std::string routinePair(const EvidenceItem& item) {
    return "sub_" + formatHex(item.srcRoutine) + "->" + formatHex(item.dstRoutine);
}

std::string plainLine(const std::string& prefix, const EvidenceItem& item) {
    return prefix + routinePair(item) + " (" + qualityOf(item) + ")";
}

std::string conflictLine(const EvidenceItem& item) {
    return "[hard, POSITION/ORDINAL CONFLICT] " + routinePair(item) +
           " points here, but an equally-valid alternate reading of the same reference points to " +
           formatHex(item.altTarget) + " instead (" + qualityOf(item) + ")";
}

bool hasStrongMatch(const std::vector<EvidenceItem>& items, bool requireHard) {
    return std::any_of(items.begin(), items.end(), [&](const EvidenceItem& e) {
        return (!requireHard || e.hard) && e.trusted && e.mutualBest && e.matchScore >= 0.8;
    });
}

bool insideBank(const Listing& listing, uint32_t address) { return bankRangeContaining(listing, address).second != 0; }

// A hard reading that names an address in no destination bank (RAM, registers, the
// padding of a short image) cannot be where a calibration lives: an alternative outside
// is dropped, a target outside gives way to its alternative, and with none left the
// reading does not count. False when nothing is left.
bool keepInsideBanks(const Listing& dst, PortReading& reading) {
    if (reading.conflict && !insideBank(dst, reading.altTarget)) {
        reading.conflict = false;
        reading.altTarget = 0;
        reading.altInstruction = 0;
    }
    // Example: a target inside with an alternative outside keeps the target and clears the
    // conflict. A target outside with an alternative inside takes the alternative as the target.
    if (insideBank(dst, reading.target)) return true;
    if (!reading.conflict) return false;
    reading.target = reading.altTarget;
    reading.dstInstruction = reading.altInstruction;
    reading.conflict = false;
    reading.altTarget = 0;
    reading.altInstruction = 0;
    return true;
}

// Credits every accepted reading of the address's references.
void collectReadings(const PortResult& port, const std::vector<PortReading>* prepared, uint32_t address,
                     Tallies& t) {
    const Listing& src = port.srcListing;
    const Listing& dst = port.dstListing;
    TransferScratch scratch;  // reused by every transfer of this address made here
    for (const CarriedRef& carried : carriedReferences(port, address)) {
        const XRef& ref = carried.ref;
        const SubMatch& match = *carried.match;
        const bool hard = carried.hard;
        const PortReading* found =
            prepared != nullptr ? findPortReading(*prepared, ref.routine, ref.instruction, !hard) : nullptr;
        PortReading reading =
            found != nullptr ? *found
                             : portReadingOf(ref.routine, ref.instruction, !hard,
                                             transferXref(src, dst, ref.routine, match.dstAddress, ref.instruction,
                                                          !hard, scratch));
        if (!reading.found) continue;
        // A hard reading may fall back to its in-bank alternative. A weak reading has no
        // alternative and is dropped when it lies outside every bank.
        if (hard && !keepInsideBanks(dst, reading)) continue;
        const uint32_t target = reading.target;
        if (!hard && !insideBank(dst, target)) continue;

        // The match score is floored at 0.15, then taken in full for hard readings and at 0.4 for
        // weak ones. Example: a weak reading with score 0.1 weighs 0.06; a hard reading with score
        // 0.9 weighs 0.9.
        const double m = std::max(match.score, 0.15);
        const double w = hard ? m * 1.0 : m * 0.4;
        // seen is updated for every reading, so later readings of the same routine at this target
        // count only in total and in evidence.
        const bool first = t.seen.insert(std::make_pair(ref.routine, target)).second;
        const bool conflict = hard && reading.conflict;

        t.total.add(target, w);
        EvidenceItem item;
        item.srcRoutine = ref.routine;
        item.srcInstruction = ref.instruction;
        item.dstRoutine = match.dstAddress;
        item.dstInstruction = reading.dstInstruction;
        item.hard = hard;
        item.matchScore = match.score;
        item.matchMargin = match.margin;
        item.matchLength = match.length;
        item.mutualBest = match.mutualBest;
        item.trusted = match.trusted;
        item.conflict = conflict;
        item.altTarget = reading.altTarget;
        t.evidence[target].push_back(item);

        const uint32_t alternate = reading.altTarget;
        // A conflicting hard reading credits both targets equally. The alternate gets a mirrored
        // item whose altTarget points back, so either target can win.
        if (conflict) {
            t.total.add(alternate, w);
            EvidenceItem mirrored = item;
            mirrored.conflict = true;
            mirrored.dstInstruction = reading.altInstruction;
            mirrored.altTarget = target;
            t.evidence[alternate].push_back(mirrored);
        }

        if (!first) continue;
        if (hard) {
            t.hard.add(target, w);
            if (match.trusted) {
                t.trusted.add(target, w);
                t.addTrustedRoutine(target, ref.routine);
                // Only trusted conflicts mark a candidate. An untrusted conflict still credits
                // both targets in the hard tally.
                if (conflict) t.conflictMarked.insert(target);
            }
            if (conflict) {
                t.hard.add(alternate, w);
                if (match.trusted) {
                    t.trusted.add(alternate, w);
                    t.addTrustedRoutine(alternate, ref.routine);
                    t.conflictMarked.insert(alternate);
                }
            }
        } else {
            t.weak.add(target, w);
        }
    }
}

void gradeTrusted(const Tallies& t, const Listing& dst, const std::string& tag, int32_t expected,
                  AddrResult& result) {
    // Codes in order: a conflict-marked winner gets 3, and two or more distinct trusted routines
    // give 0. A sole trusted candidate gives 1. Otherwise a lead above 0.5 over the next trusted
    // weight gives 2, else 3. Example: 1.4 against 0.8 leads by 0.6, so the code is 2.
    const uint32_t b = t.trusted.best();
    const double others = t.trusted.largestOther(b);
    const bool marked = t.conflictMarked.count(b) != 0;
    ConfidenceCode code;
    if (marked)
        code = 3;
    else if (t.trustedRoutineCount(b) >= 2)
        code = 0;
    else if (t.trusted.order.size() == 1)
        code = 1;
    else
        code = t.trusted.at(b) - std::max(others, 0.0) > 0.5 ? 2 : 3;

    const std::vector<EvidenceItem>& items = t.evidenceOf(b);
    // A hard, trusted, mutual-best item with score at least 0.8 among the winner's evidence
    // exempts it from the kind and size demotions, but not from the not-in-code one.
    const bool overwhelming = hasStrongMatch(items, true);
    const std::string notInCode = checkNotInCode(dst, b);
    const std::string kind = checkKindMismatch(dst, b, tag);
    const std::string size = checkSizeMismatch(dst, b, expected);
    const bool graded = code == 0 || code == 1 || code == 2;
    // Not-in-code always forces 3. Kind and size apply only to codes 0 to 2, and when demoting
    // only the first finding is noted, kind before size. A code-3 result gets no kind or size
    // note.
    if (!notInCode.empty()) {
        code = 3;
        result.notes.push_back("NOTE: " + notInCode);
    } else if (graded && !overwhelming) {
        if (!kind.empty()) {
            code = 3;
            result.notes.push_back("NOTE: " + kind);
        } else if (!size.empty()) {
            code = 3;
            result.notes.push_back("NOTE: " + size);
        }
    } else if (graded) {
        // In the exempt case both kind and size findings are noted, but the code stands.
        const std::string bypass = "NOTE (not demoted - overwhelming trusted evidence bypassed this): ";
        if (!kind.empty()) result.notes.push_back(bypass + kind);
        if (!size.empty()) result.notes.push_back(bypass + size);
    }
    if (marked)
        result.notes.push_back(
            "NOTE: this candidate's own winning reference has an unresolved ordinal-vs-position reading conflict "
            "(two independent methods disagree on exactly which address THIS reference points to) - kept at "
            "REVIEW despite otherwise strong/trusted evidence so the data-pattern comparison (or manual review) "
            "can settle it using actual byte content.");
    result.dstAddress = b;
    result.confidence = code;
    // Every evidence item of the winner is listed, including weak and mirrored items.
    for (const EvidenceItem& item : items) {
        if (item.conflict)
            result.notes.push_back(conflictLine(item));
        else if (item.hard)
            result.notes.push_back(plainLine(item.trusted ? "[hard,trusted] " : "[hard] ", item));
        else
            result.notes.push_back(plainLine("[weak] ", item));
    }
}

void gradeHard(const Tallies& t, AddrResult& result) {
    const uint32_t b = t.hard.best();
    result.dstAddress = b;
    // Hard evidence without any trusted reading is always code 3.
    result.confidence = 3;
    bool conflictLines = false;
    bool lowTrustLines = false;
    for (const EvidenceItem& item : t.evidenceOf(b)) {
        // Weak items of the winner are skipped here. Every hard item gets either a conflict line
        // or a low-trust line.
        if (!item.hard) continue;
        if (item.conflict) {
            result.notes.push_back(conflictLine(item));
            conflictLines = true;
        } else {
            result.notes.push_back(plainLine("[hard, LOW-TRUST ANCHOR] ", item));
            lowTrustLines = true;
        }
    }
    if (conflictLines)
        result.notes.push_back(
            "NOTE: this address's own resolved position within the matched subroutine disagreed between two "
            "independent methods (nearest-by-code-position vs. same-ordinal-occurrence) - the underlying "
            "subroutine match may be fine, but THIS SPECIFIC reference is ambiguous. Compare both candidates' "
            "calling code in the GUI before accepting either.");
    if (lowTrustLines)
        result.notes.push_back(
            "NOTE: a hard cross-reference was found, but the underlying subroutine match did not pass the trust "
            "gate (short/generic/ambiguous code shape) - please verify manually using the calling-code panes "
            "before trusting this.");
}

void gradeWeak(const Tallies& t, const Listing& dst, const std::string& tag, int32_t expected,
               AddrResult& result) {
    const uint32_t b = t.weak.best();
    result.dstAddress = b;
    result.confidence = 5;
    const std::vector<EvidenceItem>& items = t.evidenceOf(b);
    for (const EvidenceItem& item : items) result.notes.push_back(plainLine("[weak] ", item));
    // Promotion to 1 needs a single weak candidate and a trusted, mutual-best item with score at
    // least 0.8, hard or not. Any not-in-code, kind or size finding then keeps code 5, and only
    // the first finding is noted.
    if (t.weak.order.size() != 1 || !hasStrongMatch(items, false)) return;
    const std::string notInCode = checkNotInCode(dst, b);
    const std::string kind = checkKindMismatch(dst, b, tag);
    const std::string size = checkSizeMismatch(dst, b, expected);
    if (!notInCode.empty()) {
        result.notes.push_back("NOTE: " + notInCode);
    } else if (!kind.empty()) {
        result.notes.push_back("NOTE: " + kind);
    } else if (!size.empty()) {
        result.notes.push_back("NOTE: " + size);
    } else {
        result.confidence = 1;
        result.notes.push_back(
            "AUTO-PROMOTED: this is the ONLY candidate found by any means for this address, and the underlying "
            "subroutine match is overwhelming (mutual-best, score>=0.8) - even though the specific reference "
            "itself is a bare/raw value rather than a formally bracketed or symbolic-prefixed one, there is no "
            "competing evidence of any kind to be cautious about. Reclassified from MEDIUM to HIGH.");
    }
}

std::vector<Candidate> buildCandidates(const Tallies& t) {
    std::vector<Candidate> candidates;
    candidates.reserve(t.total.order.size());
    // Every candidate of the total tally is listed, conflict alternates included.
    for (uint32_t address : t.total.order) {
        Candidate c;
        c.address = address;
        c.score = t.total.at(address);
        const std::vector<EvidenceItem>& items = t.evidenceOf(address);
        const bool hardTrusted =
            std::any_of(items.begin(), items.end(), [](const EvidenceItem& e) { return e.hard && e.trusted; });
        const bool anyHard = std::any_of(items.begin(), items.end(), [](const EvidenceItem& e) { return e.hard; });
        // Labelled by the strongest evidence present: any hard trusted item first, else any hard
        // item, else weak.
        c.method = hardTrusted ? "xref-hard-trusted" : anyHard ? "xref-hard-untrusted" : "xref-weak";
        for (size_t i = 0; i < items.size(); ++i) {
            if (i > 0) c.detail += " | ";
            c.detail += routinePair(items[i]) + " (" + qualityOf(items[i]) + ")";
        }
        c.evidence = items;
        candidates.push_back(std::move(c));
    }
    // Both sorts are stable: equal weights keep first-credited order, equal rank and
    // score keep the weight order, whatever the thread count or hash layout.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
    std::stable_sort(candidates.begin(), candidates.end(), compareCandidates);
    return candidates;
}

} // namespace

void resolveAddressByCodeXrefs(const ResolutionContext& context, uint32_t index) {
    const PortResult& port = context.port;
    const uint32_t address = port.uniqueAddresses[index];

    Tallies t;
    collectReadings(port, context.readings, address, t);

    int32_t expected = 0;
    {
        auto it = context.expectedSize.find(address);
        if (it != context.expectedSize.end()) expected = it->second;
    }
    std::string tag;
    {
        auto it = context.tagOf.find(address);
        if (it != context.tagOf.end()) tag = it->second;
    }

    AddrResult result;
    // With all three tallies empty, the result keeps its default fields and gets no candidates.
    if (!t.trusted.empty())
        gradeTrusted(t, port.dstListing, tag, expected, result);
    else if (!t.hard.empty())
        gradeHard(t, result);
    else if (!t.weak.empty())
        gradeWeak(t, port.dstListing, tag, expected, result);

    if (!t.total.empty()) result.candidates = buildCandidates(t);

    const ConfidenceCode code = result.confidence;
    // Runs only when a destination was chosen and the code is one of those listed. Code 5 from
    // gradeWeak is not among them.
    if (result.dstAddress != 0 &&
        (code == 0 || code == 1 || code == 2 || code == 3 || code == 4 || code == 9))
        runDataPatternCheck(result, port.srcListing, port.dstListing, address, context.dstDataLabels,
                            &context.dataLabelLines);
    // Re-reads confidence after runDataPatternCheck has had the record, rather than reusing code.
    if (result.confidence == 3 && result.dstAddress != 0)
        runConflictPairTieBreak(result, port.srcListing, port.dstListing, address);

    // Each index writes only its own slot.
    context.slots[index] = std::move(result);
}
