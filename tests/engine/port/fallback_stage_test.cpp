/*
 * Drives the fallback stage of a port on small hand-written listings and byte images. The Port
 * fixture parses the source and destination listing text, fills the source with counting bytes and
 * the destination with 0xee, and keeps the destination data labels; tests then place records with
 * the neighbour helpers and run one pass. Separate tests run the fallback pass, the code-context
 * rescue, takeFirstCandidates, demoteSharedHighDestinations and markInSequence on their own, then
 * runFallbackStages as a whole for its order, final grades and log lines. Counts are compared
 * field by field against the values each case expects.
 */
#include <gtest/gtest.h>

#include "engine/evidence/neighbour_fixtures.h"
#include "fallback/fallback_passes.h"
#include "model/port_stages.h"

namespace {

using neighbour::candidate;
using neighbour::item;
using neighbour::put;
using neighbour::record;

// Source bytes 1, 2, 3, ... from 0x2000; destination bytes 0xee unless copied.
struct Port {
    // The port under test. The constructor fills its listings and binaries; each test adds the
    // records.
    PortResult port;
    // Addresses of destination labels whose name is neither Sub nor RAW. A destination holding
    // only a Sub label leaves the search nothing to land on, as the "nothing answers" case shows.
    std::vector<uint32_t> dataLabels;
    std::unordered_map<uint32_t, int32_t> expectedSize;
    // Element tag for each source address. An XDFFUNCTION tag keeps the wide search from taking
    // the table in the element-kind case.
    std::unordered_map<uint32_t, std::string> tagOf;
    FallbackCounts counts;

    Port(const std::string& srcText, const std::string& dstText) {
        port.srcListing = listingtest::parseText(srcText);
        port.dstListing = listingtest::parseText(dstText);
        // The source is 0x4000 zero bytes except 0x40 counting bytes from 0x2000. The destination
        // is 0x8000 bytes of 0xee, so nothing in it matches until copy writes source bytes in.
        port.srcBin.assign(0x4000, 0);
        port.dstBin.assign(0x8000, 0xee);
        for (uint32_t i = 0; i < 0x40; ++i) port.srcBin[0x2000 + i] = static_cast<uint8_t>(i + 1);
        for (const auto& label : port.dstListing.labels)
            if (label.second.name != "Sub" && label.second.name != "RAW") dataLabels.push_back(label.first);
    }
    // Copies the first count source bytes from 0x2000 to `to`. In the tests below, the number of
    // equal bytes decides the grade.
    void copy(uint32_t to, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) port.dstBin[to + i] = port.srcBin[0x2000 + i];
    }
    // High neighbours that place 0x2000 at 0x5000.
    void anchors() {
        // 0x1000 maps to 0x4000 and 0x3000 to 0x6000, the same offset on both sides. Interpolation
        // therefore puts 0x2000 at 0x5000 and 0x2800 at 0x5800.
        put(port, 0x1000, record(1, 0x4000, {candidate(0x4000, 2.0, "xref-hard-trusted")}));
        put(port, 0x3000, record(1, 0x6000, {candidate(0x6000, 2.0, "xref-hard-trusted")}));
    }
    // Runs one fallback pass with this fixture's labels, sizes and tags, adding into counts.
    void fallback() { runFallbackPass(port, FallbackInputs{dataLabels, expectedSize, tagOf}, counts); }
    const AddrResult& at(uint32_t address) const { return port.results.at(address); }
};

// The source routine reads 0x1234 in its first instruction, and 0x1002 lies inside that
// instruction's bytes. The cases expect it to map to the same offset in the mirrored destination
// instruction, 0x2002.
const char* kCodeSource =
    "   Sub_1000:\n"
    "1000: a1,34,12,30        ldw   R30,1234\n"
    "1004: f0                 ret\n";

// A destination routine at 0x2000 with the given first line, then table labels at 0x7000 and
// 0x7008.
std::string sub2000(const std::string& firstLine) {
    return "   Sub_2000:\n" + firstLine + "\n2004: f0                 ret\n   Table_7000:\n   Table_7008:\n";
}

// Candidate addresses in list order, so tests can check the order the passes leave.
std::vector<uint32_t> addresses(const AddrResult& r) {
    std::vector<uint32_t> out;
    for (const Candidate& c : r.candidates) out.push_back(c.address);
    return out;
}

// All seven counters must match.
bool sameCounts(const FallbackCounts& a, const FallbackCounts& b) {
    return a.siblingPropagated == b.siblingPropagated && a.snapped == b.snapped && a.interpolated == b.interpolated &&
           a.viaWideSearch == b.viaWideSearch && a.rescued == b.rescued && a.enriched == b.enriched &&
           a.unresolved == b.unresolved;
}

// siblingPropagated is not set here and keeps the value of a default FallbackCounts.
FallbackCounts counts(int32_t snapped, int32_t interpolated, int32_t wide, int32_t rescued, int32_t enriched,
                      int32_t unresolved) {
    FallbackCounts c;
    c.snapped = snapped;
    c.interpolated = interpolated;
    c.viaWideSearch = wide;
    c.rescued = rescued;
    c.enriched = enriched;
    c.unresolved = unresolved;
    return c;
}

// Each case starts from an unresolved record carrying one note. It checks which search resolves
// it, the grade, the first candidate's method, the flags and the counts. A resolved record's notes
// become just its first candidate's detail; an unresolved one keeps its note.
TEST(FallbackStageTest, UnresolvedRecordTakesTheFirstSearchThatAnswers) {
    // Table_5100 lies 256 bytes from the estimate (position 0) and is 8 bytes long (size 1).
    const std::string labels = "   Table_5100:\n   Table_5108:\n";
    const struct {
        const char* name;
        std::string src;
        std::string dst;
        // Without anchors there is no estimate, so only the wide content search can find the
        // table, and it grades 6.
        bool withAnchors;
        uint32_t equalBytes;  // copied to 0x5100
        uint32_t address;
        // When set, source routine 0x1000 is matched to 0x2000, and the aligned instruction grades
        // 9. Without the match, the globally unique instruction grades 5, and the case also counts
        // one snapped.
        bool matched;
        std::string tag;
        ConfidenceCode code;
        uint32_t dst0;
        std::string method;
        bool instructionPattern;
        bool wideSearch;
        FallbackCounts expected;
    } cases[] = {
        {"snapped at exactly 0.55", "", labels, true, 4, 0x2000, false, "XDFTABLE", 5, 0x5100, "interpolated-snap",
         false, false, counts(1, 0, 0, 0, 0, 0)},
        {"snapped below 0.55 is low", "", labels, true, 3, 0x2000, false, "XDFTABLE", 6, 0x5100,
         "interpolated-snap", false, false, counts(0, 1, 0, 0, 0, 0)},
        {"aligned instruction pattern is high", kCodeSource, sub2000("2000: a1,34,12,30        ldw   R30,1234"),
         false, 0, 0x1002, true, "XDFCONSTANT", 9, 0x2002, "instruction-pattern-aligned", true, false,
         counts(0, 0, 0, 1, 0, 0)},
        {"unique global instruction is medium", kCodeSource, sub2000("2000: a1,34,12,30        ldw   R30,1234"),
         false, 0, 0x1002, false, "XDFCONSTANT", 5, 0x2002, "instruction-pattern-global-unique", true, false,
         counts(1, 0, 0, 1, 0, 0)},
        {"wide content search is low", "", labels, false, 8, 0x2000, false, "XDFTABLE", 6, 0x5100,
         "content-search-wide", false, true, counts(0, 1, 1, 0, 0, 0)},
        {"wide search honours the element kind", "", labels, false, 8, 0x2000, false, "XDFFUNCTION", 8, 0, "",
         false, false, counts(0, 0, 0, 0, 0, 1)},
        {"nothing answers", "", "   Sub_5100:\n", false, 8, 0x2000, false, "XDFTABLE", 8, 0, "", false, false,
         counts(0, 0, 0, 0, 0, 1)},
    };
    // Four equal bytes at 0x5100 score exactly 0.55 and snap at grade 5. Three score lower and
    // stay interpolated at grade 6.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Port p(c.src, c.dst);
        if (c.withAnchors) p.anchors();
        p.copy(0x5100, c.equalBytes);
        if (c.matched) {
            SubMatch m;
            m.dstAddress = 0x2000;
            p.port.subMatches[0x1000] = m;
        }
        AddrResult open = record(8, 0);
        open.notes = {"no code reference"};
        put(p.port, c.address, open);
        p.tagOf[c.address] = c.tag;
        p.fallback();
        const AddrResult& r = p.at(c.address);
        EXPECT_EQ(r.confidence, c.code);
        EXPECT_EQ(r.dstAddress, c.dst0);
        EXPECT_EQ(r.instructionPattern, c.instructionPattern);
        EXPECT_EQ(r.wideSearch, c.wideSearch);
        EXPECT_TRUE(sameCounts(p.counts, c.expected));
        if (c.method.empty()) {
            EXPECT_TRUE(r.candidates.empty());
            EXPECT_EQ(r.notes, std::vector<std::string>{"no code reference"});
        } else {
            ASSERT_FALSE(r.candidates.empty());
            EXPECT_EQ(r.candidates[0].method, c.method);
            EXPECT_EQ(r.notes, std::vector<std::string>{r.candidates[0].detail});
        }
    }
}

TEST(FallbackStageTest, AnchorsAreTheHighRecordsAtTheStart) {
    // 0x2000 lies in a bank without neighbours and is resolved high by its instruction. It
    // must not become an anchor of 0x2800, which stays between 0x1000 and 0x3000 (0x5800);
    // from 0x2000 -> 0x7000 it would land at 0x6800.
    Port p("# Bank 1: 2000 - 20ff\n   Sub_2000:\n2000: a1,34,12,30        ldw   R30,1234\n2004: f0  ret\n",
           "   Sub_7000:\n7000: a1,34,12,30        ldw   R30,1234\n7004: f0  ret\n");
    p.anchors();
    SubMatch m;
    m.dstAddress = 0x7000;
    p.port.subMatches[0x2000] = m;
    // 0x2000 starts unresolved and is rescued to 9 by its matched routine during the same pass.
    put(p.port, 0x2000, record(8, 0));
    put(p.port, 0x2800, record(8, 0));
    put(p.port, 0x2fff, record(6, 0x1234, {candidate(0x1234, 0.05, "interpolated-raw")}));
    p.fallback();
    EXPECT_EQ(p.at(0x2000).confidence, 9u);
    EXPECT_EQ(p.at(0x2000).dstAddress, 0x7000u);
    EXPECT_EQ(addresses(p.at(0x2800)), std::vector<uint32_t>{0x5800});
    EXPECT_EQ(p.at(0x2800).confidence, 6u);
    EXPECT_EQ(p.at(0x2fff).dstAddress, 0x1234u);  // code 6 is not revisited
    // The anchor records themselves gain no extra candidates.
    EXPECT_EQ(p.at(0x1000).candidates.size(), 1u);
    // One interpolated (0x2800) and one rescued (0x2000).
    EXPECT_TRUE(sameCounts(p.counts, counts(0, 1, 0, 1, 0, 0)));
}

// A grade 3 or 5 record keeps its grade, destination and notes but gains interpolation candidates
// after its own. 0x5100 merges into the existing candidate, which keeps its method, detail and
// evidence and takes the higher score. 0x5108 is added as a snap and the estimate 0x5000 as raw.
TEST(FallbackStageTest, ReviewAndMediumRecordsGainAlternates) {
    const std::string labels = "   Table_5100:\n   Table_5108:\n";
    const struct {
        const char* name;
        ConfidenceCode code;
        double existingScore;
        double mergedScore;
    } cases[] = {
        {"higher interpolated score is taken", 3, 0.3, 0.55},
        {"lower interpolated score is not", 5, 0.7, 0.7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Port p("", labels);
        p.anchors();
        p.copy(0x5100, 4);  // 0x5100 interpolates at 0.55
        AddrResult r = record(c.code, 0x7000,
                              {candidate(0x7000, 1.2, "xref-hard-trusted"), candidate(0x5100, c.existingScore,
                                                                                      "xref-weak", "weak")});
        r.notes = {"kept"};
        // One evidence item on the weak candidate, so the merge can be seen to keep it.
        r.candidates[1].evidence.push_back(EvidenceItem());
        put(p.port, 0x2000, r);
        p.fallback();
        const AddrResult& got = p.at(0x2000);
        EXPECT_EQ(addresses(got), (std::vector<uint32_t>{0x7000, 0x5100, 0x5108, 0x5000}));
        EXPECT_EQ(got.candidates[1].score, c.mergedScore);
        EXPECT_EQ(got.candidates[1].method, "xref-weak");
        EXPECT_EQ(got.candidates[1].detail, "weak");
        EXPECT_EQ(got.candidates[1].evidence.size(), 1u);
        EXPECT_EQ(got.candidates[2].method, "interpolated-snap");
        EXPECT_EQ(got.candidates[3].method, "interpolated-raw");
        EXPECT_EQ(got.dstAddress, 0x7000u);
        EXPECT_EQ(got.confidence, c.code);
        EXPECT_EQ(got.notes, std::vector<std::string>{"kept"});
        EXPECT_TRUE(sameCounts(p.counts, counts(0, 0, 0, 0, 1, 0)));
    }
    // Without neighbours nothing is added, and the record still counts as enriched.
    Port p("", labels);
    put(p.port, 0x2000, record(3, 0x7000, {candidate(0x7000, 0.4), candidate(0x7100, 0.38)}));
    p.fallback();
    EXPECT_EQ(addresses(p.at(0x2000)), (std::vector<uint32_t>{0x7000, 0x7100}));
    EXPECT_TRUE(sameCounts(p.counts, counts(0, 0, 0, 0, 1, 0)));
}

// Lookup routine Sub_1000 reads 0x8000 at index 2; Sub_2000 mirrors it and reads 0x9000 there.
std::string lookup(uint32_t start, uint32_t target, uint32_t other) {
    // The instruction at index 2 reads target and the one at index 4 reads other, both with
    // mnemonic m3.
    const char* m[] = {"m1", "m2", "m3", "m4", "m3"};
    std::string text = "   Sub_" + formatHex(start).substr(2) + ":\n";
    for (uint32_t i = 0; i < 5; ++i) {
        // substr(2) drops the "0x" that formatHex puts in front, since listing lines carry bare
        // hex.
        text += formatHex(start + i).substr(2) + ": 01  " + m[i] + "  R30";
        if (i == 2) text += ",[" + formatHex(target).substr(2) + "]";
        if (i == 4) text += ",[" + formatHex(other).substr(2) + "]";
        text += "\n";
    }
    // A Sub label 0x100 further on closes the routine.
    return text + "   Sub_" + formatHex(start + 0x100).substr(2) + ":\n";
}

// 0x8000 is read at index 2 of Sub_1000, and the mirrored read in Sub_2000 is 0x9000, so the pass
// moves this low record from its first candidate 0x9100 to 0x9000 at grade 9. 0x8100 gets grade 9
// at 0x9100 while its heavier xref candidate stays first. 0x8200, already 9, is left alone, so the
// count is 2.
TEST(FallbackStageTest, CodeContextPassGradesAndAppendsTheDetail) {
    Port p(lookup(0x1000, 0x8000, 0x8100), lookup(0x2000, 0x9000, 0x9100));
    put(p.port, 0x8000, record(6, 0x9100, {candidate(0x9100, 0.3, "interpolated-snap", "interpolated est=0x9100"),
                                           candidate(0x9000, 0.25, "interpolated-snap", "interpolated est=0x9000")}));
    p.port.results.at(0x8000).notes = {"interpolated est=0x9100"};
    // A heavier cross-reference candidate stays first; the rescued one is at index 1.
    put(p.port, 0x8100, record(3, 0x9999, {candidate(0x9999, 1.4, "xref-hard-trusted"), candidate(0x9100, 0.5)}));
    put(p.port, 0x8200, record(9, 0x9000, {candidate(0x9000, 0.3)}));
    EXPECT_EQ(runCodeContextPass(p.port), 2);

    const AddrResult& low = p.at(0x8000);
    EXPECT_EQ(low.confidence, 9u);
    EXPECT_TRUE(low.codeContext);
    EXPECT_EQ(low.dstAddress, 0x9000u);
    ASSERT_EQ(low.notes.size(), 2u);
    // The appended note equals the rescued candidate's detail: its old detail followed by the
    // positional rescue text.
    EXPECT_EQ(low.notes[1], low.candidates[0].detail);
    EXPECT_EQ(low.notes[1].rfind("interpolated est=0x9000 | code-context rescue (positional): ", 0), 0u);

    const AddrResult& review = p.at(0x8100);
    EXPECT_EQ(review.confidence, 9u);
    EXPECT_EQ(review.dstAddress, 0x9100u);
    EXPECT_EQ(addresses(review), (std::vector<uint32_t>{0x9999, 0x9100}));
    // takeFirstCandidates then sets the destination to the first candidate, 0x9999, replacing the
    // rescue's pick.
    takeFirstCandidates(p.port);
    EXPECT_EQ(p.at(0x8100).dstAddress, 0x9999u);

    EXPECT_EQ(p.at(0x8200).candidates[0].score, 0.3);
    EXPECT_FALSE(p.at(0x8200).codeContext);
}

TEST(FallbackStageTest, WholeSimilarityBelow075GivesMedium) {
    // The reference lies below its label: no position, whole similarity 0.6.
    const std::string src =
        "   Sub_1000:\n1000: 01  m1  R30\n1001: 01  m2  R30\n1002: 01  m6  R30\n1003: 01  m7  R30\n"
        "1004: 01  m8  R30\n0ff0: 01  m0  R30,[8000]\n   Sub_1100:\n";
    const std::string dst =
        "   Sub_2000:\n2000: 01  m1  R30\n2001: 01  m2  R30\n2002: 01  m3  R30,[9000]\n2003: 01  m6  R30\n"
        "2004: 01  m9  R30\n   Sub_2100:\n";
    Port p(src, dst);
    put(p.port, 0x8000, record(8, 0, {candidate(0x9000, 0.1, "interpolated-raw")}));
    // The read at 0x0ff0 lies before Sub_1000, so no position lines up. Whole-routine similarity
    // resolves it, and below 0.75 that gives grade 5 rather than 9.
    EXPECT_EQ(runCodeContextPass(p.port), 1);
    EXPECT_EQ(p.at(0x8000).confidence, 5u);
    EXPECT_TRUE(p.at(0x8000).codeContext);
}

// A graded record takes its first candidate (0x100 moves to 0x7100). The code-7 record stays at
// 0x7000 despite its candidate, and the code-8 record with no candidates keeps 0x1234.
TEST(FallbackStageTest, FirstCandidateRule) {
    PortResult port;
    put(port, 0x100, record(3, 0x7000, {candidate(0x7100, 0.9), candidate(0x7000, 0.8)}));
    put(port, 0x200, record(7, 0x7000, {candidate(0x7100, 0.9)}));
    put(port, 0x300, record(8, 0x1234));
    takeFirstCandidates(port);
    EXPECT_EQ(port.results.at(0x100).dstAddress, 0x7100u);
    EXPECT_EQ(port.results.at(0x200).dstAddress, 0x7000u);
    EXPECT_EQ(port.results.at(0x300).dstAddress, 0x1234u);
}

// The note appended by demoteSharedHighDestinations; others lists the other sources in ascending
// order, separated by comma and space.
std::string sharedNote(const std::string& destination, const std::string& others) {
    return "NOTE: destination " + destination + " is also the destination of " + others +
           " - two calibrations cannot share one address, so at least one of these is wrong; compare them before "
           "accepting either.";
}

// High records sharing a destination (codes 0, 1, 2, 4 and 9 here) all drop to 3, each with one
// note naming the others. A LOW, REVIEW or code-7 record at the same destination demotes nothing,
// and a high record alone at its destination (0x400) is kept.
TEST(FallbackStageTest, HighRecordsSharingADestinationAreSetToReview) {
    struct Row {
        uint32_t source;
        ConfidenceCode code;
        uint32_t dst;
    };
    struct Outcome {
        ConfidenceCode code;
        // Notes expected after the original "evidence" note.
        std::vector<std::string> notes;
    };
    const struct {
        const char* name;
        std::vector<Row> rows;
        std::vector<Outcome> outcomes;  // per row, in order
    } cases[] = {
        {"two high records, each naming the other",
         {{0x200, 9, 0x7000}, {0x100, 1, 0x7000}},
         {{3, {sharedNote("0x7000", "0x100")}}, {3, {sharedNote("0x7000", "0x200")}}}},
        {"three records, the others ascending",
         {{0x300, 2, 0x7000}, {0x100, 0, 0x7000}, {0x200, 4, 0x7000}, {0x400, 1, 0x7100}},
         {{3, {sharedNote("0x7000", "0x100, 0x200")}},
          {3, {sharedNote("0x7000", "0x200, 0x300")}},
          {3, {sharedNote("0x7000", "0x100, 0x300")}},
          {1, {}}}},
        {"a high and a LOW record", {{0x100, 1, 0x7000}, {0x200, 6, 0x7000}}, {{1, {}}, {6, {}}}},
        {"a high and a REVIEW record", {{0x100, 9, 0x7000}, {0x200, 3, 0x7000}}, {{9, {}}, {3, {}}}},
        {"a user-verified and a high record", {{0x100, 7, 0x7000}, {0x200, 1, 0x7000}}, {{7, {}}, {1, {}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PortResult port;
        for (const Row& row : c.rows) {
            AddrResult r = record(row.code, row.dst, {candidate(row.dst, 0.9, "xref-hard-trusted")});
            r.notes = {"evidence"};
            r.inSequence = true;
            put(port, row.source, r);
        }
        demoteSharedHighDestinations(port);
        for (size_t i = 0; i < c.rows.size(); ++i) {
            const AddrResult& r = port.results.at(c.rows[i].source);
            std::vector<std::string> notes{"evidence"};
            notes.insert(notes.end(), c.outcomes[i].notes.begin(), c.outcomes[i].notes.end());
            EXPECT_EQ(r.confidence, c.outcomes[i].code) << formatHex(c.rows[i].source);
            EXPECT_EQ(r.notes, notes) << formatHex(c.rows[i].source);
            // Only the grade and the notes move.
            EXPECT_EQ(r.dstAddress, c.rows[i].dst);
            EXPECT_EQ(addresses(r), std::vector<uint32_t>{c.rows[i].dst});
            EXPECT_TRUE(r.inSequence);
        }
    }
}

TEST(FallbackStageTest, SharedDestinationsAreJudgedAfterTheFirstCandidatesAreTaken) {
    // Both start at their own destination; their first candidates name the same one.
    PortResult port;
    port.items.push_back(item("XDFCONSTANT", {0x100}));
    port.items.push_back(item("XDFCONSTANT", {0x200}));
    put(port, 0x100, record(1, 0x500, {candidate(0x700, 0.9, "xref-hard-trusted")}));
    put(port, 0x200, record(9, 0x600, {candidate(0x700, 0.8, "xref-hard-trusted")}));
    PortStageData data;
    data.lastTick = stepClockNow();
    std::vector<std::string> log;
    // The whole stage takes first candidates before judging shared destinations. Both records
    // therefore move to 0x700 and are both demoted to 3, although their starting destinations
    // 0x500 and 0x600 did not clash.
    runFallbackStages(port, data, [&](const std::string& line) { log.push_back(line); });
    // Every count is zero, and the summary is the only line because the rescue passes resolved
    // nothing.
    EXPECT_EQ(log, std::vector<std::string>{
                       "[5/6] Fallback pass: 0 sibling-propagated, 0 snapped (medium), 0 interpolated (low, of which "
                       "0 via wide content search), 0 rescued via instruction-pattern alignment (embedded immediates "
                       "- e.g. AFR/timer constants), 0 enriched with extra alternates, 0 still unresolved  " +
                       formatStepSeconds(port.fallbackSeconds)});
    const AddrResult& first = port.results.at(0x100);
    const AddrResult& second = port.results.at(0x200);
    EXPECT_EQ(first.dstAddress, 0x700u);
    EXPECT_EQ(second.dstAddress, 0x700u);
    EXPECT_EQ(first.confidence, 3u);
    EXPECT_EQ(second.confidence, 3u);
    EXPECT_EQ(first.notes, std::vector<std::string>{sharedNote("0x700", "0x200")});
    EXPECT_EQ(second.notes, std::vector<std::string>{sharedNote("0x700", "0x100")});
}

// The high neighbours 0x1000 to 0x5000 and 0x3000 to 0x7000 put the estimate for 0x2000 at 0x6000.
// A destination within 1024 bytes on either side is in sequence, 1025 is not, and a zero
// destination never is.
TEST(FallbackStageTest, InSequenceFlag) {
    const struct {
        const char* name;
        uint32_t dst;
        bool inSequence;
    } cases[] = {
        {"1024 bytes from the estimate", 0x6000 + 1024, true},
        {"1025 bytes from the estimate", 0x6000 + 1025, false},
        {"below the estimate", 0x6000 - 1024, true},
        {"no destination", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PortResult port;
        put(port, 0x1000, record(1, 0x5000));
        put(port, 0x3000, record(1, 0x7000));
        put(port, 0x2000, record(5, c.dst));
        markInSequence(port);
        EXPECT_EQ(port.results.at(0x2000).inSequence, c.inSequence);
        // The outer addresses have a neighbour on one side only.
        EXPECT_FALSE(port.results.at(0x1000).inSequence);
        EXPECT_FALSE(port.results.at(0x3000).inSequence);
    }
}

// The summary ends with two spaces and the step time from formatStepSeconds, here [0.0123456s].
// The 5.5 and 5.6 lines take only their counts.
TEST(FallbackStageTest, Lines) {
    FallbackCounts c;
    c.siblingPropagated = 1;
    c.snapped = 2;
    c.interpolated = 3;
    c.viaWideSearch = 4;
    c.rescued = 5;
    c.enriched = 6;
    c.unresolved = 7;
    EXPECT_EQ(fallbackSummaryLine(c, 0.0123456),
              "[5/6] Fallback pass: 1 sibling-propagated, 2 snapped (medium), 3 interpolated (low, of which 4 via "
              "wide content search), 5 rescued via instruction-pattern alignment (embedded immediates - e.g. "
              "AFR/timer constants), 6 enriched with extra alternates, 7 still unresolved  [0.0123456s]");
    EXPECT_EQ(codeContextLine(3),
              "[5.5/6] Unanchored code-context rescue: 3 address(es) resolved via ad hoc subroutine code-context "
              "comparison (source reference's own subroutine was never formally anchored, but its code aligns "
              "decisively with a specific candidate).");
    EXPECT_EQ(secondSiblingLine(2),
              "[5.6/6] Sibling-axis propagation (second pass): 2 additional address(es) resolved using a sibling "
              "axis that only reached high confidence via a rescue mechanism running after the first propagation "
              "pass (e.g. code-context or instruction-pattern rescue).");
}

// 0x8000 starts at review with 0x9100 first. The code-context pass rescues it to 9 at 0x9000, and
// the second sibling pass then carries its axis 0x8010 to 0x9010, keeping the 0x10 offset. Both
// optional lines are logged, and the summary comes last.
TEST(FallbackStageTest, StagesRunInOrderAndLogAfterTheRescues) {
    Port p(lookup(0x1000, 0x8000, 0x8100), lookup(0x2000, 0x9000, 0x9100));
    p.port.items.push_back(item("XDFTABLE", {0x8000, 0x8010}));
    put(p.port, 0x8000, record(3, 0x9100, {candidate(0x9100, 0.5), candidate(0x9000, 0.45)}));
    put(p.port, 0x8010, record(8, 0));
    PortStageData data;
    data.lastTick = stepClockNow();
    std::vector<std::string> log;
    runFallbackStages(p.port, data, [&](const std::string& line) { log.push_back(line); });

    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0], codeContextLine(1));
    EXPECT_EQ(log[1], secondSiblingLine(1));
    EXPECT_EQ(log[2], "[5/6] Fallback pass: 1 sibling-propagated, 0 snapped (medium), 0 interpolated (low, of which 0 "
                      "via wide content search), 0 rescued via instruction-pattern alignment (embedded immediates - "
                      "e.g. AFR/timer constants), 1 enriched with extra alternates, 1 still unresolved  " +
                          formatStepSeconds(p.port.fallbackSeconds));
    EXPECT_GT(p.port.fallbackSeconds, 0.0);

    const AddrResult& data0 = p.at(0x8000);
    EXPECT_EQ(data0.confidence, 9u);
    EXPECT_EQ(data0.dstAddress, 0x9000u);
    const AddrResult& axis = p.at(0x8010);
    EXPECT_EQ(axis.confidence, 4u);
    EXPECT_EQ(axis.dstAddress, 0x9010u);
    EXPECT_EQ(axis.notes, std::vector<std::string>{"sibling-of 0x8000 -> 0x9000"});
    // 0x8000 has a neighbour on one side only, which leaves inSequence false, as in
    // InSequenceFlag.
    EXPECT_FALSE(data0.inSequence);
}

// With nothing for the rescue passes to resolve, only the summary is logged. The axis 0x110 still
// follows its high sibling 0x100 from 0x500 to 0x510.
TEST(FallbackStageTest, QuietStagesLogOnlyTheSummary) {
    PortResult port;
    port.items.push_back(item("XDFTABLE", {0x100, 0x110}));
    put(port, 0x100, record(1, 0x500));
    put(port, 0x110, record(8, 0));
    PortStageData data;
    data.lastTick = stepClockNow();
    std::vector<std::string> log;
    runFallbackStages(port, data, [&](const std::string& line) { log.push_back(line); });
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].rfind("[5/6] Fallback pass: 1 sibling-propagated, 0 snapped (medium), ", 0), 0u);
    EXPECT_EQ(port.results.at(0x110).dstAddress, 0x510u);
}

} // namespace
