/*
 * Tests the record helpers: confidence codes mapped to labels and to a high-confidence set, method
 * tags mapped to ranks, the candidate ordering built on those ranks, hex formatting, the default
 * state of an address result, and logging through an optional callback. Each test checks one
 * helper against hand-picked cases.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "model/records.h"

TEST(ConfidenceLabel, KnownAndUnknownCodes) {
    EXPECT_STREQ(confidenceLabel(0), "HIGH (code-xref, multi-agree)");
    EXPECT_STREQ(confidenceLabel(3), "REVIEW (conflicting/weak evidence)");
    EXPECT_STREQ(confidenceLabel(5), "MEDIUM (weak evidence + content/size match)");
    EXPECT_STREQ(confidenceLabel(8), "UNRESOLVED");
    EXPECT_STREQ(confidenceLabel(9), "HIGH (data-pattern confirmed)");
    // Any code past 9, up to the largest 32-bit value, yields "?".
    EXPECT_STREQ(confidenceLabel(10), "?");
    EXPECT_STREQ(confidenceLabel(4294967295u), "?");
}

TEST(ConfidenceLabel, HighSet) {
    // Indexed by code 0 to 10, so the high set is codes 0, 1, 2, 4, 7 and 9.
    const bool expected[] = {true, true, true, false, true, false, false, true, false, true, false};
    for (uint32_t code = 0; code <= 10; ++code) EXPECT_EQ(isHighConfidence(code), expected[code]) << code;
}

static Candidate withMethod(const std::string& method, double score = 0.0) {
    Candidate c;
    c.method = method;
    c.score = score;
    return c;
}

// Tags match exactly and case-sensitively: "Manual" gets the same rank 3 as an unknown tag, and
// the "+code-context-rescue" suffix lifts several tags to rank 1.
TEST(MethodRank, TagTable) {
    const struct {
        const char* method;
        int32_t rank;
    } cases[] = {
        {"manual", 0},
        {"sibling", 0},
        {"xref-hard-trusted", 1},
        {"instruction-pattern-aligned", 1},
        {"instruction-pattern-aligned+code-context-rescue", 1},
        {"xref-weak+code-context-rescue", 1},
        {"interpolated-raw+code-context-rescue", 1},
        {"instruction-pattern-global-unique", 2},
        {"instruction-pattern-global-unique+code-context-rescue", 1},
        {"xref-weak", 3},
        {"content-search-wide", 4},
        {"interpolated-snap", 5},
        {"interpolated-raw", 6},
        {"something-else", 3},
        {"Manual", 3},
        {"xref-hard-untrusted", 5},
    };
    for (const auto& c : cases) EXPECT_EQ(methodRank(withMethod(c.method)), c.rank) << c.method;
}

// With a best hard matchScore of 0.55 the rank drops from 5 to 2; only items flagged hard count,
// so a weak item at 0.9 leaves it at 5.
TEST(MethodRank, UntrustedHardUsesBestHardMatchScore) {
    Candidate c = withMethod("xref-hard-untrusted");
    EvidenceItem a;
    a.hard = true;
    a.matchScore = 0.5;
    EvidenceItem b = a;
    b.matchScore = 0.55;
    c.evidence = {a, b};
    EXPECT_EQ(methodRank(c), 2);

    EvidenceItem weak;
    weak.matchScore = 0.9;
    c.evidence = {weak};
    EXPECT_EQ(methodRank(c), 5);
}

// A lower rank sorts first whatever the scores; at equal rank the higher score comes first.
TEST(CompareCandidates, RankThenScore) {
    std::vector<Candidate> v = {withMethod("xref-hard-trusted", 5.0), withMethod("sibling", 0.1)};
    std::sort(v.begin(), v.end(), compareCandidates);
    EXPECT_EQ(v[0].method, "sibling");
    v = {withMethod("xref-weak", 0.4), withMethod("xref-weak", 0.7)};
    std::sort(v.begin(), v.end(), compareCandidates);
    EXPECT_EQ(v[0].score, 0.7);
}

TEST(FormatHex, Forms) {
    EXPECT_EQ(formatHex(0), "0x0");
    EXPECT_EQ(formatHex(0x1a0), "0x1a0");
    EXPECT_EQ(formatHex(0xABCDEF), "0xabcdef");
    EXPECT_EQ(formatHex(4294967295u), "0xffffffff");
}

TEST(AddrResult, DefaultState) {
    AddrResult r;
    EXPECT_EQ(r.dstAddress, 0u);
    EXPECT_EQ(r.confidence, 8u);
    EXPECT_STREQ(confidenceLabel(r.confidence), "UNRESOLVED");
    EXPECT_TRUE(r.notes.empty());
    EXPECT_TRUE(r.candidates.empty());
    EXPECT_FALSE(r.inSequence || r.promoted || r.wideSearch || r.instructionPattern || r.codeContext ||
                 r.notApplicable);
}

// A default-constructed callback must be skipped rather than called.
TEST(LogLine, EmptyCallbackIsSilent) {
    logLine(LogCallback(), "nothing");
    std::string got;
    logLine([&](const std::string& s) { got = s; }, "line");
    EXPECT_EQ(got, "line");
}
