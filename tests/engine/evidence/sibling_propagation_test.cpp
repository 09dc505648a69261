/*
 * Tests propagateSiblingAxes, which walks each item's entries in order and takes the first entry
 * whose record holds a high confidence code as the anchor. Each entry that is not high is
 * rewritten to the anchor's destination plus the source offset between the two. A rewritten record
 * is replaced whole by one with code 4, a single sibling candidate and a sibling-of note, and the
 * pass returns the number of records it rewrote. Because 4 is itself a high code, a rewritten
 * address can anchor a later item, and a second run leaves it alone.
 */
#include <gtest/gtest.h>

#include "engine/evidence/neighbour_fixtures.h"
#include "evidence/sibling_axes.h"

namespace {

using neighbour::candidate;
using neighbour::item;
using neighbour::put;
using neighbour::record;

// A rewritten record must match exactly: the destination equals the single candidate's address,
// the note and the detail are the same text, and every flag is cleared, whatever the old record
// held.
void expectSibling(const PortResult& port, uint32_t address, uint32_t dst, const std::string& note) {
    SCOPED_TRACE(formatHex(address));
    const AddrResult& r = port.results.at(address);
    EXPECT_EQ(r.dstAddress, dst);
    EXPECT_EQ(r.confidence, 4u);
    EXPECT_EQ(r.notes, std::vector<std::string>{note});
    ASSERT_EQ(r.candidates.size(), 1u);
    const Candidate& c = r.candidates[0];
    EXPECT_EQ(c.address, dst);
    EXPECT_EQ(c.score, 1.0);
    EXPECT_EQ(c.method, "sibling");
    EXPECT_EQ(c.detail, note);
    EXPECT_TRUE(c.evidence.empty());
    EXPECT_FALSE(c.sequenceConsistent);
    EXPECT_FALSE(r.inSequence || r.promoted || r.wideSearch || r.instructionPattern || r.codeContext ||
                 r.notApplicable);
}

TEST(SiblingPropagationTest, LastEntryAnchorsTheOthersAndRecordsAreReplacedWhole) {
    PortResult port;
    port.items.push_back(item("XDFTABLE", {0x1000, 0x1010, 0x1030}));
    put(port, 0x1000, record(8, 0));
    // This record's notes, flags, second candidate and sequence mark must all be gone after the
    // rewrite, as expectSibling checks.
    AddrResult review = record(3, 0x7777, {candidate(0x7777, 1.2, "xref-hard-trusted"), candidate(0x8888, 1.1)});
    review.notes = {"old note"};
    review.inSequence = true;
    review.codeContext = true;
    review.notApplicable = true;
    review.candidates[1].sequenceConsistent = true;
    put(port, 0x1010, review);
    put(port, 0x1030, record(1, 0x5030, {candidate(0x5030, 2.0, "xref-hard-trusted")}));

    // 0x1000 and 0x1010 sit 0x30 and 0x20 below the anchor 0x1030, so they map to 0x5030 - 0x30 =
    // 0x5000 and 0x5010. The anchor keeps its code and its candidate.
    EXPECT_EQ(propagateSiblingAxes(port), 2);
    expectSibling(port, 0x1000, 0x5000, "sibling-of 0x1030 -> 0x5030");
    expectSibling(port, 0x1010, 0x5010, "sibling-of 0x1030 -> 0x5030");
    EXPECT_EQ(port.results.at(0x1030).confidence, 1u);
    EXPECT_EQ(port.results.at(0x1030).candidates[0].method, "xref-hard-trusted");
}

TEST(SiblingPropagationTest, AnchorIsTheFirstHighEntryOfEachCode) {
    // Every high code anchors; 3, 5, 6 and 8 are rewritten.
    const struct {
        ConfidenceCode anchorCode;
        ConfidenceCode otherCode;
        bool rewritten;
    } cases[] = {
        {0, 3, true}, {1, 5, true}, {2, 6, true}, {4, 8, true}, {7, 3, true}, {9, 3, true},
        {3, 8, false}, {5, 8, false}, {6, 8, false}, {8, 8, false},
    };
    // In the last four rows the first entry holds a code that never anchors, so the item has no
    // high entry and 0x2004 keeps 0x9999.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.anchorCode);
        PortResult port;
        port.items.push_back(item("XDFTABLE", {0x2000, 0x2004}));
        put(port, 0x2000, record(c.anchorCode, 0x6000, {candidate(0x6000, 1.0)}));
        put(port, 0x2004, record(c.otherCode, 0x9999, {candidate(0x9999, 0.5)}));
        EXPECT_EQ(propagateSiblingAxes(port), c.rewritten ? 1 : 0);
        EXPECT_EQ(port.results.at(0x2004).dstAddress, c.rewritten ? 0x6004u : 0x9999u);
    }
}

TEST(SiblingPropagationTest, SharedAddressIsRewrittenOnceAndAnchorsALaterItem) {
    PortResult port;
    // First item: 0x3000 high anchors 0x3100. Second item: 0x3100 is then its first high entry.
    port.items.push_back(item("XDFTABLE", {0x3000, 0x3100}));
    port.items.push_back(item("XDFTABLE", {0x3200, 0x3100, 0x3300}));
    put(port, 0x3000, record(2, 0x9000));
    put(port, 0x3100, record(8, 0));
    put(port, 0x3200, record(6, 0x1234, {candidate(0x1234, 0.05, "interpolated-raw")}));
    put(port, 0x3300, record(8, 0));

    // Three rewrites, not four. The first item rewrites 0x3100 to 0x9100 with code 4, and the
    // second item then takes it as its anchor. That places 0x3200 at 0x9100 + 0x100 = 0x9200, even
    // though 0x3200 comes first in that item's list.
    EXPECT_EQ(propagateSiblingAxes(port), 3);
    expectSibling(port, 0x3100, 0x9100, "sibling-of 0x3000 -> 0x9000");
    expectSibling(port, 0x3200, 0x9200, "sibling-of 0x3100 -> 0x9100");
    expectSibling(port, 0x3300, 0x9300, "sibling-of 0x3100 -> 0x9100");
}

TEST(SiblingPropagationTest, SecondRunRewritesOnlyWhatIsStillNotHigh) {
    PortResult port;
    port.items.push_back(item("XDFTABLE", {0x4000, 0x4010}));
    port.items.push_back(item("XDFTABLE", {0x5000, 0x5010}));
    put(port, 0x4000, record(1, 0xa000));
    put(port, 0x4010, record(8, 0));
    put(port, 0x5000, record(3, 0xb000, {candidate(0xb000, 0.4)}));
    put(port, 0x5010, record(8, 0));

    // Only 0x4010 is rewritten. The second item has no high entry, so 0x5010 keeps code 8.
    EXPECT_EQ(propagateSiblingAxes(port), 1);
    EXPECT_EQ(port.results.at(0x5010).confidence, 8u);

    // A rescue raised the second item's data, and moved the first item's anchor.
    port.results.at(0x5000).confidence = 9;
    port.results.at(0x4000).dstAddress = 0xc000;
    // Again one rewrite. 0x4010 already holds code 4, so it keeps 0xa010 from the old anchor even
    // though 0x4000 now points at 0xc000. Only 0x5010 changes, to 0xb000 + 0x10.
    EXPECT_EQ(propagateSiblingAxes(port), 1);
    expectSibling(port, 0x4010, 0xa010, "sibling-of 0x4000 -> 0xa000");
    expectSibling(port, 0x5010, 0xb010, "sibling-of 0x5000 -> 0xb000");
}

TEST(SiblingPropagationTest, ItemWithoutHighEntryIsUntouched) {
    PortResult port;
    port.items.push_back(item("XDFCONSTANT", {0x6000}));
    port.items.push_back(item("XDFTABLE", {0x6100, 0x6110}));
    put(port, 0x6000, record(1, 0x7000));
    AddrResult medium = record(5, 0x7100, {candidate(0x7100, 0.6, "interpolated-snap", "d")});
    medium.notes = {"d"};
    put(port, 0x6100, medium);
    put(port, 0x6110, record(8, 0));

    // The constant's single entry has nothing to rewrite, and the table's entries hold codes 5 and
    // 8, neither of them high, so the note on 0x6100 stays.
    EXPECT_EQ(propagateSiblingAxes(port), 0);
    EXPECT_EQ(port.results.at(0x6100).notes, std::vector<std::string>{"d"});
    EXPECT_EQ(port.results.at(0x6100).confidence, 5u);
    EXPECT_EQ(port.results.at(0x6110).confidence, 8u);
}

TEST(SiblingPropagationTest, DestinationWrapsModulo32Bits) {
    PortResult port;
    port.items.push_back(item("XDFTABLE", {0x1000, 0x3000}));
    put(port, 0x1000, record(8, 0));
    put(port, 0x3000, record(0, 0x10));
    EXPECT_EQ(propagateSiblingAxes(port), 1);
    // 0x10 - 0x2000 wraps in 32-bit arithmetic to 0xffffe010.
    expectSibling(port, 0x1000, 0xffffe010u, "sibling-of 0x3000 -> 0x10");
}

} // namespace
