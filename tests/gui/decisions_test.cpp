/*
 * Tests the review decisions of the GUI on port results. Typed hex addresses are parsed; an
 * address is applied by hand or picked from the alternates; a row is marked not applicable and
 * later restored; selected grid rows are confirmed or marked not applicable in a batch, with the
 * log texts these produce. Rows come from rebuildDisplayedRows over FiveRows, and the batch tests
 * pick them by index. Results and candidates are built with the helpers from small_port_result.h.
 */
#include "decisions.h"

#include <gtest/gtest.h>

#include "small_port_result.h"

using namespace smallport;

// Accepted input is one to eight hex digits in either case, with an optional 0x or 0X, surrounded
// by any whitespace including tab, CR, LF, vertical tab and form feed. A sign, an inner blank, a
// ninth digit, a suffix, a doubled prefix or an embedded zero byte rejects the text.
TEST(DecisionsParse, TypedAddresses) {
    struct Case {
        std::string text;
        bool accepted;
        uint32_t address;
    };
    const std::vector<Case> cases = {
        {"14804", true, 0x14804},
        {"  0X14804 ", true, 0x14804},
        {"\t0x1a2B\r\n\v\f", true, 0x1a2b},
        {"ffffffff", true, 0xffffffff},
        {"0xFFFFFFFF", true, 0xffffffff},
        {"00000000", true, 0},
        {"0x0", true, 0},
        {"0", true, 0},
        {"x5", false, 0},
        {"0x", false, 0},
        {"0X", false, 0},
        {"  0x  ", false, 0},
        {"", false, 0},
        {"   ", false, 0},
        {"123456789", false, 0},
        {"0x123456789", false, 0},
        {"-5", false, 0},
        {"+5", false, 0},
        {"12 34", false, 0},
        {"0x0x5", false, 0},
        {"14804h", false, 0},
        {std::string("12\0" "3", 4), false, 0},
    };
    // The address is compared only for accepted text.
    for (const Case& c : cases) {
        const ParsedAddress p = parseAddressText(c.text);
        EXPECT_EQ(p.accepted, c.accepted) << "'" << c.text << "'";
        if (c.accepted) {
            EXPECT_EQ(p.address, c.address) << "'" << c.text << "'";
        }
    }
    EXPECT_STREQ(kInvalidAddressMessage, "Enter a valid hex address (e.g. 14804 or 0x14804).");
}

namespace {

// Every flag is set so that expectOtherFlagsKept can show a decision leaves them alone. The two
// notes let the tests see that notes are replaced.
AddrResult reviewRow() {
    AddrResult r = resultOf(3, 0x2000);
    r.notes = {"xref: two readings", "Sequence check failed"};
    r.candidates = {candidateOf(0x2000, 0.7, "xref-weak"), candidateOf(0x2100, 0.6, "xref-weak"),
                    candidateOf(0x2200, 0.5, "interpolated-snap")};
    r.inSequence = true;
    r.promoted = true;
    r.wideSearch = true;
    r.instructionPattern = true;
    r.codeContext = true;
    return r;
}

void expectOtherFlagsKept(const AddrResult& r) {
    EXPECT_TRUE(r.inSequence);
    EXPECT_TRUE(r.promoted);
    EXPECT_TRUE(r.wideSearch);
    EXPECT_TRUE(r.instructionPattern);
    EXPECT_TRUE(r.codeContext);
}

std::vector<uint32_t> addressesOf(const AddrResult& r) {
    std::vector<uint32_t> out;
    for (const Candidate& c : r.candidates) out.push_back(c.address);
    return out;
}

}  // namespace

TEST(DecisionsManual, NewAddressBecomesTheFirstCandidate) {
    AddrResult r = reviewRow();
    r.notApplicable = true;
    // 0x14804 is not yet a candidate, so the call reports an insert and puts it first with score
    // 1.0 and method manual; the three old candidates follow in their order. Confidence becomes 7,
    // the two notes are replaced by the reason, and the not-applicable mark is cleared.
    EXPECT_TRUE(applyManualDecision(r, 0x14804, kReasonApplyAddress));
    EXPECT_EQ(r.dstAddress, 0x14804u);
    EXPECT_EQ(r.confidence, 7u);
    EXPECT_FALSE(r.notApplicable);
    EXPECT_EQ(r.notes, (std::vector<std::string>{"user-entered manual address via GUI"}));
    EXPECT_EQ(addressesOf(r), (std::vector<uint32_t>{0x14804, 0x2000, 0x2100, 0x2200}));
    const Candidate& m = r.candidates[0];
    EXPECT_EQ(m.score, 1.0);
    EXPECT_EQ(m.method, "manual");
    EXPECT_EQ(m.detail, "user-entered manual address via GUI");
    EXPECT_TRUE(m.evidence.empty());
    EXPECT_FALSE(m.sequenceConsistent);
    expectOtherFlagsKept(r);
}

TEST(DecisionsManual, ExistingCandidateKeepsItsPlace) {
    AddrResult r = reviewRow();
    // 0x2200 is already the third candidate, so the call returns false and keeps the order, the
    // method and the score as they were.
    EXPECT_FALSE(applyManualDecision(r, 0x2200, kReasonUseAlternate));
    EXPECT_EQ(r.dstAddress, 0x2200u);
    EXPECT_EQ(r.confidence, 7u);
    EXPECT_EQ(r.notes, (std::vector<std::string>{"user-selected alternate candidate via GUI"}));
    EXPECT_EQ(addressesOf(r), (std::vector<uint32_t>{0x2000, 0x2100, 0x2200}));
    EXPECT_EQ(r.candidates[2].method, "interpolated-snap");
    EXPECT_EQ(r.candidates[2].score, 0.5);
    expectOtherFlagsKept(r);
}

TEST(DecisionsManual, DecisionTexts) {
    EXPECT_STREQ(kReasonVerifyAsIs, "user-confirmed existing candidate via GUI review");
    EXPECT_STREQ(kReasonUseAlternateMenu, "user-selected alternate candidate via GUI (context menu)");
    EXPECT_STREQ(kReasonVerifyAsIsMenu,
                 "user-confirmed existing candidate via GUI review (context menu)");
    EXPECT_STREQ(kNoCandidateYetMessage,
                 "This address has no resolved candidate yet - use Preview/Apply Address instead.");
    EXPECT_STREQ(kRunPortFirstMessage, "Run a port first.");
    EXPECT_STREQ(kNoRowsSelectedMessage, "No rows selected in the grid.");
}

TEST(DecisionsManual, NotApplicableThenRestoredFromAnAlternate) {
    AddrResult r = reviewRow();
    // Marking appends a note after the two existing ones and keeps all three candidates so that
    // one can be chosen again.
    markNotApplicable(r);
    EXPECT_TRUE(r.notApplicable);
    EXPECT_EQ(r.confidence, 8u);
    EXPECT_EQ(r.dstAddress, 0u);
    EXPECT_EQ(r.notes.size(), 3u);
    EXPECT_EQ(r.notes.back(),
              "Manually marked NOT APPLICABLE by user - parameter presumed absent from the "
              "destination strategy; original candidate list preserved above for "
              "reference/restore.");
    EXPECT_EQ(addressesOf(r), (std::vector<uint32_t>{0x2000, 0x2100, 0x2200}));
    expectOtherFlagsKept(r);

    // Picking an alternate clears the mark, sets confidence back to 7 and replaces all three notes
    // with the reason.
    EXPECT_FALSE(applyManualDecision(r, 0x2100, kReasonUseAlternate));
    EXPECT_FALSE(r.notApplicable);
    EXPECT_EQ(r.confidence, 7u);
    EXPECT_EQ(r.dstAddress, 0x2100u);
    EXPECT_EQ(r.notes.size(), 1u);
}

namespace {

// Five rows: two HIGH, one UNRESOLVED, one not applicable, one REVIEW whose
// address is shared by a second item.
struct FiveRows {
    PortResult r;
    std::vector<DisplayedRow> rows;
    // Item A has two entries, so the list holds six displayed rows; the tests treat rows 4 and 5
    // as the two items that share address 0x50.
    FiveRows() {
        r.items.push_back(itemOf("XDFTABLE", "A", "", {entryAt(0x10), entryAt(0x20, "x")}));
        r.items.push_back(itemOf("XDFCONSTANT", "B", "", {entryAt(0x30)}));
        r.items.push_back(itemOf("XDFCONSTANT", "C", "", {entryAt(0x40)}));
        r.items.push_back(itemOf("XDFCONSTANT", "D", "", {entryAt(0x50)}));
        r.items.push_back(itemOf("XDFCONSTANT", "E", "", {entryAt(0x50)}));
        r.results[0x10] = resultOf(0, 0x1010);
        r.results[0x10].candidates = {candidateOf(0x1010, 0.9, "xref-hard-trusted")};
        r.results[0x20] = resultOf(4, 0x1020);
        r.results[0x30] = resultOf(8, 0);
        r.results[0x40] = resultOf(8, 0);
        r.results[0x40].notApplicable = true;
        r.results[0x50] = resultOf(3, 0x1050);
        // 0x1050 is not among the candidates, so confirming this row has to insert it.
        r.results[0x50].candidates = {candidateOf(0x1fff, 0.5, "xref-weak")};
        rows = rebuildDisplayedRows(&r, RowFilter{});
    }
};

}  // namespace

TEST(DecisionsBatch, VerifySkipsUnresolvedRows) {
    FiveRows f;
    ASSERT_EQ(f.rows.size(), 6u);
    // Rows 0, 1 and 4 have a destination and are confirmed. Rows 2 and 3 have destination 0, one
    // of them marked not applicable, and are only counted as skipped.
    const BatchVerifyOutcome o = verifyRows(f.r, f.rows, {0, 1, 2, 3, 4});
    EXPECT_EQ(o.confirmed, 3u);
    EXPECT_EQ(o.skipped, 2u);
    EXPECT_EQ(batchVerifyLogText(o),
              "Batch verify complete: 3 row(s) confirmed, 2 unresolved row(s) skipped (nothing to confirm).");

    const AddrResult& high = f.r.results[0x10];
    EXPECT_EQ(high.confidence, 7u);
    EXPECT_EQ(high.dstAddress, 0x1010u);
    EXPECT_EQ(high.notes, (std::vector<std::string>{"batch-confirmed by user (Mark Selected Verified As-Is)"}));
    EXPECT_EQ(addressesOf(high), (std::vector<uint32_t>{0x1010}));  // already a candidate

    // A result with no candidates gets its destination as a manual candidate, detailed as
    // batch-confirmed.
    const AddrResult& noCandidate = f.r.results[0x20];
    ASSERT_EQ(noCandidate.candidates.size(), 1u);
    EXPECT_EQ(noCandidate.candidates[0].address, 0x1020u);
    EXPECT_EQ(noCandidate.candidates[0].method, "manual");
    EXPECT_EQ(noCandidate.candidates[0].detail, "batch-confirmed by user");
    EXPECT_EQ(noCandidate.candidates[0].score, 1.0);

    EXPECT_EQ(f.r.results[0x30].confidence, 8u);
    EXPECT_TRUE(f.r.results[0x30].notes.empty());
    EXPECT_TRUE(f.r.results[0x40].notApplicable);

    const AddrResult& review = f.r.results[0x50];
    EXPECT_EQ(review.confidence, 7u);
    // The destination is inserted ahead of the old candidate.
    EXPECT_EQ(addressesOf(review), (std::vector<uint32_t>{0x1050, 0x1fff}));
}

TEST(DecisionsBatch, VerifyCountsEverySelectedRowOfASharedAddress) {
    FiveRows f;
    // Indexes 17 and -2 lie outside the rows and are ignored without being counted. Rows 4 and 5
    // both confirm 0x50, so the result gets one note per row, but the second confirm finds 0x1050
    // already present and does not insert it again.
    const BatchVerifyOutcome o = verifyRows(f.r, f.rows, {4, 5, 17, -2});
    EXPECT_EQ(o.confirmed, 2u);
    EXPECT_EQ(o.skipped, 0u);
    EXPECT_EQ(batchVerifyLogText(o), "Batch verify complete: 2 row(s) confirmed.");
    const AddrResult& shared = f.r.results[0x50];
    EXPECT_EQ(shared.notes.size(), 2u);
    EXPECT_EQ(addressesOf(shared), (std::vector<uint32_t>{0x1050, 0x1fff}));  // inserted once
}

TEST(DecisionsBatch, VerifyNeedsADestination) {
    AddrResult zero = resultOf(5, 0);
    bool inserted = true;
    // With destination 0 there is nothing to confirm, so the result is unchanged and inserted is
    // set to false.
    EXPECT_FALSE(confirmAsIs(zero, &inserted));
    EXPECT_FALSE(inserted);
    EXPECT_EQ(zero.confidence, 5u);
    EXPECT_TRUE(zero.notes.empty());
    AddrResult manual = resultOf(7, 0x44);
    manual.notes = {"user-entered manual address via GUI"};
    // Here the note is appended to the existing one rather than replacing it.
    EXPECT_TRUE(confirmAsIs(manual, &inserted));
    EXPECT_TRUE(inserted);
    EXPECT_EQ(manual.notes.size(), 2u);
}

TEST(DecisionsBatch, NotApplicableMarksEveryRowAndKeepsCandidates) {
    FiveRows f;
    // 99 is ignored and the three valid rows count, although they cover only two addresses.
    const uint32_t n = markRowsNotApplicable(f.r, f.rows, {0, 4, 5, 99});
    EXPECT_EQ(n, 3u);
    // The count in the text comes from the argument, not from the marking above.
    EXPECT_EQ(notApplicableLogText(2),
              "Marked 2 row(s) as Not Applicable - now under UNRESOLVED and excluded from the "
              "exported Ported XDF (original candidates preserved for restore via \"Use Selected "
              "Alternate\").");
    for (uint32_t a : {0x10u, 0x50u}) {
        const AddrResult& r = f.r.results[a];
        EXPECT_TRUE(r.notApplicable);
        EXPECT_EQ(r.confidence, 8u);
        EXPECT_EQ(r.dstAddress, 0u);
        EXPECT_FALSE(r.candidates.empty());
        EXPECT_EQ(r.notes.back(), kNotApplicableNote);
    }
    // Rows 4 and 5 share 0x50, which gets one note per row.
    EXPECT_EQ(f.r.results[0x50].notes.size(), 2u);  // two rows of one address
    // Row 1 was not selected, so 0x20 keeps its confidence of 4.
    EXPECT_EQ(f.r.results[0x20].confidence, 4u);
    // The grid now shows them as not applicable.
    EXPECT_EQ(confidenceCellText(&f.r.results[0x10]), "UNRESOLVED (marked N/A by user)");
    EXPECT_EQ(dstAddrCellText(&f.r.results[0x10]), "-");
}
