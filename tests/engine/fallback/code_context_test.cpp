/*
 * Tests codeContextRescue, which picks one candidate for a source data address. It compares the
 * unanchored source routine that references the address with each destination routine that
 * references a candidate. Listings are built as text from one-byte instructions whose pattern is
 * the mnemonic, with referencing lines differing, so similarity follows from the mnemonic lists.
 * On a hit the list is reordered and the winner's index returned, with its score raised, its
 * method suffixed and its detail set or extended; on a miss the list stays as given. Cases cover
 * positional against whole-routine similarity, which source routine is used, and the lead and
 * score rules.
 */
#include <gtest/gtest.h>

#include "engine/evidence/neighbour_fixtures.h"
#include "fallback/code_context_rescue.h"

namespace {

using neighbour::candidate;

// A routine of one-byte instructions "mX R30"; the line at refIndex reads "mX R30,[target]"
// and so references the target (and has another pattern than "mX R30").
std::string routine(uint32_t start, const std::vector<std::string>& mnemonics, size_t refIndex, uint32_t target,
                    size_t refIndex2 = SIZE_MAX, uint32_t target2 = 0) {
    // The first two characters of formatHex's output are dropped, giving bare addresses such as
    // "Sub_1000" and "1002:". Each line sits at start+i, one byte apart, and refIndex2 defaults to
    // SIZE_MAX, so no line gets a second reference unless asked.
    std::string text = "   Sub_" + formatHex(start).substr(2) + ":\n";
    for (size_t i = 0; i < mnemonics.size(); ++i) {
        text += formatHex(start + static_cast<uint32_t>(i)).substr(2) + ": 01  " + mnemonics[i] + "  R30";
        if (i == refIndex) text += ",[" + formatHex(target).substr(2) + "]";
        if (i == refIndex2) text += ",[" + formatHex(target2).substr(2) + "]";
        text += "\n";
    }
    return text;
}

// m3 appears at both reference indices, 2 and 4, so the two referencing lines share a mnemonic and
// only their position tells them apart.
const std::vector<std::string> kShape = {"m1", "m2", "m3", "m4", "m3"};

// The exact detail text expected for a positional decision; the tests pass "100" when whole and
// positional similarity both reach 1.0.
std::string positionalText(const std::string& percent) {
    return "code-context rescue (positional): this address's source reference sits in a subroutine that was never "
           "formally anchored, but aligning its exact token position against the destination subroutine that "
           "references this specific candidate confirms it lands at the matching call site (confidence=" +
           percent +
           "%) - this distinguishes it from any other candidate that may be referenced from that SAME destination "
           "subroutine (e.g. a routine that performs several different table lookups in sequence), which a "
           "whole-subroutine content comparison alone cannot do.";
}

// The detail text for a whole-routine decision; the percent is rounded, so 18/21 ≈ 0.857 prints as
// "86".
std::string wholeText(const std::string& percent) {
    return "code-context rescue: this address's source reference sits in a subroutine that was never formally "
           "anchored (most likely ambiguous against several near-identical sibling subroutines - common for "
           "adaptive/lookup-table code that repeats the same shape per table), but that subroutine's own "
           "instruction sequence aligns with " +
           percent +
           "% similarity against the specific destination subroutine that references this candidate - a decisive "
           "match using the identical comparison used to build formal subroutine anchors elsewhere in this tool.";
}

// Source Sub_1000 references 0x8000 at index 2 and 0x8100 at index 4. Destination Sub_2000
// has the same shape and references 0x9000 at index 2 and 0x9100 at index 4, as a lookup
// routine that reads several tables in turn.
struct LookupPair {
    // Identical shapes on both sides give whole and positional similarity of 1.0 for either source
    // reference.
    Listing src = listingtest::parseText(routine(0x1000, kShape, 2, 0x8000, 4, 0x8100) + "   Sub_1100:\n");
    Listing dst = listingtest::parseText(routine(0x2000, kShape, 2, 0x9000, 4, 0x9100) + "   Sub_2100:\n");
};

TEST(CodeContextTest, PositionPicksTheLookupAtTheMatchingCallSite) {
    const LookupPair pair;
    // 0x9100 starts ahead with the higher score. The checks below expect the rescued 0x9000 to
    // move to the front at 0.95, while the rival keeps its score, method and detail.
    std::vector<Candidate> list = {candidate(0x9100, 0.5, "xref-weak", "weak one"), candidate(0x9000, 0.4)};
    const CodeContextResult got = codeContextRescue(pair.src, pair.dst, 0x8000, {}, list);
    ASSERT_TRUE(got.found);
    EXPECT_EQ(got.index, 0u);
    EXPECT_EQ(got.best, 1.0);  // whole 1.0, positional 1.0
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].address, 0x9000u);
    EXPECT_DOUBLE_EQ(list[0].score, 0.95);
    EXPECT_EQ(list[0].method, "xref-weak+code-context-rescue");
    EXPECT_EQ(list[0].detail, positionalText("100"));
    EXPECT_EQ(list[1].address, 0x9100u);
    EXPECT_EQ(list[1].score, 0.5);
    EXPECT_EQ(list[1].method, "xref-weak");
    EXPECT_EQ(list[1].detail, "weak one");

    // The other table of the same routine: its call site is at index 4.
    std::vector<Candidate> other = {candidate(0x9000, 0.4), candidate(0x9100, 0.4)};
    // Source 0x8100 sits at index 4, where the destination references 0x9100; with equal scores
    // only the call-site position separates the two candidates.
    const CodeContextResult second = codeContextRescue(pair.src, pair.dst, 0x8100, {}, other);
    ASSERT_TRUE(second.found);
    EXPECT_EQ(other[second.index].address, 0x9100u);
}

TEST(CodeContextTest, WhichSourceReferenceIsUsed) {
    // Sub_1000 is the lookup routine; Sub_1100 references 0x8000 too, with unrelated code.
    const std::string lookup = routine(0x1000, kShape, 2, 0x8000, 4, 0x8100);
    const std::string unrelated = routine(0x1100, {"q1", "q2", "q3"}, 0, 0x8000);
    // The unrelated routine comes first in the text and also references 0x8000, at its index 0.
    // The cases show that the routine compared is the first referencing one without a trusted
    // match.
    const Listing unrelatedFirst = listingtest::parseText(unrelated + lookup + "   Sub_1200:\n");
    const LookupPair pair;
    SubMatch trusted;
    trusted.dstAddress = 0x5000;
    trusted.trusted = true;
    SubMatch untrusted = trusted;
    untrusted.trusted = false;
    // A trusted match takes a source routine out of consideration, while an untrusted one is
    // treated as no match. When every referencing routine is trusted, nothing is rescued.
    const struct {
        const char* name;
        std::unordered_map<uint32_t, SubMatch> matches;
        bool found;
    } cases[] = {
        {"first reference (unrelated code) is unanchored", {}, false},
        {"trusted first routine is passed over", {{0x1100, trusted}}, true},
        {"untrusted match counts as none", {{0x1100, untrusted}}, false},
        {"every referencing routine trusted", {{0x1100, trusted}, {0x1000, trusted}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Candidate> list = {candidate(0x9100, 0.3), candidate(0x9000, 0.3)};
        const std::vector<Candidate> before = list;
        const CodeContextResult got = codeContextRescue(unrelatedFirst, pair.dst, 0x8000, c.matches, list);
        EXPECT_EQ(got.found, c.found);
        if (c.found) {
            EXPECT_EQ(list[got.index].address, 0x9000u);
        } else {
            // On a miss the result reports index 0 and best 0.0, and the list keeps its size,
            // methods and scores.
            EXPECT_EQ(got.index, 0u);
            EXPECT_EQ(got.best, 0.0);
            ASSERT_EQ(list.size(), 2u);
            EXPECT_EQ(list[0].method, before[0].method);
            EXPECT_EQ(list[1].score, before[1].score);
        }
    }
}

TEST(CodeContextTest, DecisionRules) {
    const LookupPair pair;
    // A second destination routine of the same shape references 0x9200 at index 2 as well.
    const Listing twin = listingtest::parseText(routine(0x2000, kShape, 2, 0x9000, 4, 0x9100) +
                                                    routine(0x3000, kShape, 2, 0x9200, 4, 0x9201) +
                                                    "   Sub_3100:\n");
    // 0x9300 sits one instruction off the call site: positional 5/6, still a strong position.
    const Listing nearby = listingtest::parseText(routine(0x2000, kShape, 2, 0x9000, 3, 0x9300) + "   Sub_2100:\n");
    // "twin" has two same-shaped destination routines referencing 0x9000 and 0x9200 at the same
    // index, so the tie leaves no winner. The last two cases show a strict rule: a rescue weight
    // of 0.95 does not beat a candidate already at 0.95, but it does beat 0.9499.
    const struct {
        const char* name;
        const Listing* dst;
        std::vector<Candidate> list;
        bool found;
        uint32_t winner;
    } cases[] = {
        {"no candidate", &pair.dst, {}, false, 0},
        {"only candidate referenced by no Sub", &pair.dst, {candidate(0x9999, 0.2)}, false, 0},
        {"two candidates at identical call sites", &twin, {candidate(0x9000, 0.2), candidate(0x9200, 0.2)}, false, 0},
        {"unreferenced rival does not count as second", &pair.dst, {candidate(0x9999, 0.2), candidate(0x9000, 0.2)},
         true, 0x9000},
        // Whole similarities are equal, positional 1 against 5/6: lead 0.117 suffices for a strong position.
        {"strong position needs a lead of 0.05", &nearby, {candidate(0x9300, 0.2), candidate(0x9000, 0.2)}, true,
         0x9000},
        {"weight not above the candidate's score", &pair.dst, {candidate(0x9000, 0.95)}, false, 0},
        {"weight above the candidate's score", &pair.dst, {candidate(0x9000, 0.9499)}, true, 0x9000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Candidate> list = c.list;
        // Every case rescues source address 0x8000 from the same LookupPair source; only the
        // destination and the candidate list vary.
        const CodeContextResult got = codeContextRescue(pair.src, *c.dst, 0x8000, {}, list);
        EXPECT_EQ(got.found, c.found);
        if (c.found) {
            EXPECT_EQ(list[got.index].address, c.winner);
        } else {
            ASSERT_EQ(list.size(), c.list.size());
            for (size_t i = 0; i < list.size(); ++i) {
                EXPECT_EQ(list[i].score, c.list[i].score);
                EXPECT_EQ(list[i].method, c.list[i].method);
            }
        }
    }
}

// The referencing line of the source lies below its label, so the routine's own
// instructions do not include it: no source position, the whole similarity decides.
Listing withoutPosition(const std::vector<std::string>& body) {
    std::string text = "   Sub_1000:\n";
    for (size_t i = 0; i < body.size(); ++i)
        text += formatHex(0x1000 + static_cast<uint32_t>(i)).substr(2) + ": 01  " + body[i] + "  R30\n";
    text += "0ff0: 01  m0  R30,[8000]\n   Sub_1100:\n";
    return listingtest::parseText(text);
}

TEST(CodeContextTest, WholeSimilarityAlone) {
    const Listing src = withoutPosition({"m1", "m2", "m6", "m7", "m8"});
    // LCS m1 m2 m6 of 5 and 5: 0.6.
    const Listing dst = listingtest::parseText(routine(0x2000, {"m1", "m2", "m3", "m6", "m9"}, 2, 0x9000) +
                                                   "   Sub_2100:\n");
    std::vector<Candidate> list = {candidate(0x9000, 0.3, "interpolated-snap", "interpolated est=0x9000")};
    const CodeContextResult got = codeContextRescue(src, dst, 0x8000, {}, list);
    ASSERT_TRUE(got.found);
    EXPECT_EQ(got.index, 0u);
    EXPECT_DOUBLE_EQ(got.best, 0.6);
    // The new score is derived from best 0.6 and pinned exactly. The method gains
    // "+code-context-rescue", and the earlier detail is kept ahead of " | ".
    EXPECT_DOUBLE_EQ(list[0].score, 0.7722222222222221);
    EXPECT_EQ(list[0].method, "interpolated-snap+code-context-rescue");
    EXPECT_EQ(list[0].detail, "interpolated est=0x9000 | " + wholeText("60"));
}

TEST(CodeContextTest, WholeSimilarityNeedsALeadOf015) {
    const std::vector<std::string> body = {"a0", "a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8", "a9"};
    const Listing src = withoutPosition(body);
    // Each destination routine keeps `kept` of the ten patterns in order, then one referencing line.
    auto variant = [&](uint32_t start, size_t kept, uint32_t target) {
        // Missing patterns are filled with "z" names that never match a body pattern. The
        // referencing "r" line at index 10 makes each destination routine 11 lines long against
        // the source's 10.
        std::vector<std::string> m(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(kept));
        while (m.size() < 10) m.push_back("z" + std::to_string(m.size()));
        m.push_back("r");
        return routine(start, m, 10, target);
    };
    // Similarity is 2 × kept / (10 + 11): 9 kept gives 18/21 ≈ 0.857, 8 gives 16/21 ≈ 0.762 and 7
    // gives 14/21 ≈ 0.667. A lead of 0.095 is refused and a lead of 0.19 is enough.
    const struct {
        const char* name;
        size_t keptBest;
        size_t keptSecond;
        bool found;
    } cases[] = {
        {"0.857 against 0.762: lead 0.095", 9, 8, false},
        {"0.857 against 0.667: lead 0.19", 9, 7, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Listing dst = listingtest::parseText(variant(0x2000, c.keptBest, 0x9000) +
                                                       variant(0x3000, c.keptSecond, 0x9100) + "   Sub_4000:\n");
        std::vector<Candidate> list = {candidate(0x9100, 0.2), candidate(0x9000, 0.2)};
        const CodeContextResult got = codeContextRescue(src, dst, 0x8000, {}, list);
        EXPECT_EQ(got.found, c.found);
        if (got.found) {
            EXPECT_EQ(list[got.index].address, 0x9000u);
            EXPECT_EQ(list[got.index].detail, wholeText("86"));
        }
    }
}

TEST(CodeContextTest, HeavierCandidateStaysAhead) {
    const LookupPair pair;
    // 0x9999 is referenced by no destination routine but scores 1.4. The rescued 0x9000 reaches
    // 0.95 and stays second, so got.index follows the winner to position 1.
    std::vector<Candidate> list = {candidate(0x9999, 1.4, "xref-hard-trusted"), candidate(0x9000, 0.5)};
    const CodeContextResult got = codeContextRescue(pair.src, pair.dst, 0x8000, {}, list);
    ASSERT_TRUE(got.found);
    EXPECT_EQ(got.index, 1u);
    EXPECT_EQ(list[0].address, 0x9999u);
    EXPECT_EQ(list[1].address, 0x9000u);
    EXPECT_DOUBLE_EQ(list[1].score, 0.95);
}

} // namespace
