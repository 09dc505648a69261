/*
 * Tests decisivePromotion, which looks at each code-3 record with at least one candidate. It may
 * lift the record to code 1, set its promoted flag and append one of two fixed notes, leaving the
 * destination and candidates unchanged, and it returns how many records it lifted. Rule A needs a
 * hard, mutual-best item scoring at least 0.8 on the first candidate, no conflict on any of that
 * candidate's items, and no hard item on any other candidate. Rule B needs a trusted,
 * conflict-free item on the first candidate and a score of at least 1.0 that is also at least 1.8
 * times the second candidate's and 1.0 above it. A prior note that starts with one of two blocking
 * texts stops both rules.
 */
#include <gtest/gtest.h>

#include "engine/evidence/neighbour_fixtures.h"
#include "evidence/sequence_tiebreak.h"

namespace {

using neighbour::candidate;
using neighbour::put;
using neighbour::record;

// Rule A's note; when both rules hold, this is the note that gets appended.
const std::string kRuleA =
    "AUTO-PROMOTED: this is the ONLY candidate backed by any hard code cross-reference at all (mutual-best match, "
    "score>=0.8) - every other alternate is a purely positional/interpolated guess with no code evidence "
    "whatsoever, so keeping this at REVIEW added review burden without adding real caution. Reclassified from "
    "REVIEW to HIGH.";

// w0 and w1 arrive already formatted, so the expected notes also fix the two-decimal printing.
std::string ruleB(const std::string& w0, const std::string& w1) {
    return "AUTO-PROMOTED: this candidate's evidence weight (" + w0 + ") overwhelmingly dominates the next-best "
           "alternative (" + w1 + ") - a decisive margin (>=1.8x and >=1.0 absolute) that a human reviewer would "
           "treat as conclusive on its own, so keeping this at REVIEW added review burden without adding real "
           "caution. Reclassified from REVIEW to HIGH.";
}

// Sets only the five fields the rules read; every other field keeps its default.
EvidenceItem evidence(bool hard, bool mutualBest, double matchScore, bool trusted, bool conflict) {
    EvidenceItem e;
    e.hard = hard;
    e.mutualBest = mutualBest;
    e.matchScore = matchScore;
    e.trusted = trusted;
    e.conflict = conflict;
    return e;
}

// kStrong meets rule A's item test but is not trusted. kTrusted is trusted and hard but not mutual
// best, at 0.5, so it serves rule B and, on a rival, blocks rule A.
const EvidenceItem kStrong = evidence(true, true, 0.8, false, false);        // rule A material only
const EvidenceItem kTrusted = evidence(true, false, 0.5, true, false);       // rule B material only
const EvidenceItem kConflicted = evidence(false, false, 0.0, false, true);   // a conflict alone
// Trusted and scoring 0.95, but not hard, so it neither meets rule A nor blocks it when a rival
// holds it.
const EvidenceItem kWeak = evidence(false, true, 0.95, true, false);         // a bare immediate
// Strong enough for rule A, but its own conflict fails both rules.
const EvidenceItem kStrongButConflicted = evidence(true, true, 0.9, true, true);

// Candidates with evidence use the xref-hard-trusted method; rivals built with candidate() keep
// xref-weak.
Candidate withEvidence(uint32_t address, double score, std::vector<EvidenceItem> items) {
    Candidate c = candidate(address, score, "xref-hard-trusted");
    c.evidence = std::move(items);
    return c;
}

struct PromotionCase {
    const char* name;
    std::vector<Candidate> candidates;
    std::vector<std::string> priorNotes;
    bool promoted;
    std::string note;  // the appended note when promoted
};

TEST(TieBreakPromotionTest, RulesAAndB) {
    // Ratio cases: 2.5 against 1.4 would need 2.52 and fails, while 1.8 against 0.9 has a ratio of
    // 2.0 but a lead of only 0.9. A single candidate is printed against a second of 0.00. A
    // negative second is printed as it is, but it does not excuse a first candidate below 1.0.
    const std::vector<PromotionCase> cases = {
        {"A: strong, alone with code evidence", {withEvidence(0x100, 0.5, {kStrong}), candidate(0x200, 0.45)}, {},
         true, kRuleA},
        {"A: score just below 0.8", {withEvidence(0x100, 0.5, {evidence(true, true, 0.79, false, false)})}, {},
         false, ""},
        {"A: not mutual best", {withEvidence(0x100, 0.5, {evidence(true, false, 0.9, false, false)})}, {}, false,
         ""},
        {"A: a weak item is not strong", {withEvidence(0x100, 0.5, {kWeak})}, {}, false, ""},
        {"A: blocked by a conflict on another item", {withEvidence(0x100, 0.5, {kStrong, kConflicted})}, {}, false,
         ""},
        {"A: blocked by a rival's hard item",
         {withEvidence(0x100, 0.5, {kStrong}), withEvidence(0x200, 0.4, {kWeak, kTrusted})}, {}, false, ""},
        {"A: a rival's weak item does not block",
         {withEvidence(0x100, 0.5, {kStrong}), withEvidence(0x200, 0.4, {kWeak})}, {}, true, kRuleA},
        {"B: 2.5 against 1.4 fails the ratio", {withEvidence(0x100, 2.5, {kTrusted}), candidate(0x200, 1.4)}, {},
         false, ""},
        {"B: 3.0 against 1.5 holds", {withEvidence(0x100, 3.0, {kTrusted}), candidate(0x200, 1.5)}, {}, true,
         ruleB("3.00", "1.50")},
        {"B: 1.8 against 0.9 fails the absolute lead", {withEvidence(0x100, 1.8, {kTrusted}), candidate(0x200, 0.9)},
         {}, false, ""},
        {"B: single candidate 0.9 fails", {withEvidence(0x100, 0.9, {kTrusted})}, {}, false, ""},
        {"B: single candidate 1.0 holds", {withEvidence(0x100, 1.0, {kTrusted})}, {}, true, ruleB("1.00", "0.00")},
        {"B: second at 0 counts as none", {withEvidence(0x100, 1.0, {kTrusted}), candidate(0x200, 0.0)}, {}, true,
         ruleB("1.00", "0.00")},
        {"B: negative second is printed", {withEvidence(0x100, 1.0, {kTrusted}), candidate(0x200, -0.5)}, {}, true,
         ruleB("1.00", "-0.50")},
        {"B: negative second still needs 1.0 of its own", {withEvidence(0x100, 0.6, {kTrusted}), candidate(0x200, -0.5)},
         {}, false, ""},
        {"B: conflicted trusted item is not clean", {withEvidence(0x100, 3.0, {kStrongButConflicted})}, {}, false,
         ""},
        // The conflict stops rule A; the clean trusted item and the margin still promote.
        {"B promotes what A refuses",
         {withEvidence(0x100, 3.0, {kStrong, kConflicted, kTrusted}), withEvidence(0x200, 1.5, {kTrusted})}, {},
         true, ruleB("3.00", "1.50")},
        {"A wins the note when both hold", {withEvidence(0x100, 3.0, {kStrong, kTrusted})}, {}, true, kRuleA},
        {"blocked by a data-pattern conflict", {withEvidence(0x100, 3.0, {kStrong, kTrusted})},
         {"first", "NOTE: DATA-PATTERN CONFLICT - code evidence points to 0x100"}, false, ""},
        {"blocked by the in-code plausibility note", {withEvidence(0x100, 3.0, {kStrong, kTrusted})},
         {"NOTE: candidate address falls inside a Sub_ (executable code) region in the destination - implausible "
          "for a data item"},
         false, ""},
        {"a blocking text elsewhere in a note does not block", {withEvidence(0x100, 3.0, {kStrong})},
         {"see NOTE: DATA-PATTERN CONFLICT"}, true, kRuleA},
    };
    for (const PromotionCase& c : cases) {
        SCOPED_TRACE(c.name);
        PortResult port;
        // Each case starts from a code-3 record at 0x4000 whose destination is 0x100, the first
        // candidate's address.
        AddrResult r = record(3, 0x100, c.candidates);
        r.notes = c.priorNotes;
        put(port, 0x4000, r);
        EXPECT_EQ(decisivePromotion(port), c.promoted ? 1 : 0);
        const AddrResult& got = port.results.at(0x4000);
        // Prior notes stay in place and in order; a promotion appends exactly one note after them.
        std::vector<std::string> notes = c.priorNotes;
        if (c.promoted) notes.push_back(c.note);
        EXPECT_EQ(got.notes, notes);
        EXPECT_EQ(got.confidence, c.promoted ? 1u : 3u);
        EXPECT_EQ(got.promoted, c.promoted);
        EXPECT_EQ(got.dstAddress, 0x100u);
        // Promotion never reorders or drops candidates.
        EXPECT_EQ(got.candidates.size(), c.candidates.size());
    }
}

TEST(TieBreakPromotionTest, OnlyReviewRecordsWithCandidatesAndTheLine) {
    PortResult port;
    put(port, 0x1000, record(5, 0x100, {withEvidence(0x100, 3.0, {kStrong, kTrusted})}));
    put(port, 0x2000, record(3, 0, {}));
    put(port, 0x3000, record(3, 0x300, {withEvidence(0x300, 3.0, {kStrong})}));
    put(port, 0x4000, record(3, 0x400, {withEvidence(0x400, 1.0, {kTrusted})}));
    // Two promotions. 0x1000 is code 5 and 0x2000 has no candidate, so only 0x3000 qualifies by
    // rule A and 0x4000 by rule B, at exactly 1.0.
    EXPECT_EQ(decisivePromotion(port), 2);
    EXPECT_EQ(port.results.at(0x1000).confidence, 5u);
    EXPECT_FALSE(port.results.at(0x1000).promoted);
    EXPECT_EQ(port.results.at(0x2000).confidence, 3u);
    // The summary line is fixed text around the count and is printed even for zero.
    EXPECT_EQ(decisivePromotionLine(2),
              "[4.6/6] Decisive-evidence promotion: 2 address(es) reclassified from REVIEW to HIGH (no genuine "
              "competing candidate existed)");
    EXPECT_EQ(decisivePromotionLine(0),
              "[4.6/6] Decisive-evidence promotion: 0 address(es) reclassified from REVIEW to HIGH (no genuine "
              "competing candidate existed)");
}

} // namespace
