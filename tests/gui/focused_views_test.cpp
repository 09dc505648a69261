/*
 * Tests the text and index logic behind the focused-result views: alternate candidate lines, notes
 * and match-quality text, the call-site line and the calling-code panes it moves, cyclic stepping,
 * and the listing line for an address with the first line that centres it. candidateCallSiteView
 * and stepCallSiteIndices take their indices by reference and write back clamped or stepped
 * values, so the window keeps them between calls. Evidence on the candidate comes first, then
 * destination references, then source references. The local helpers fill in fixed values so the
 * expected strings are exact.
 */
#include "focused_views_logic.h"

#include <gtest/gtest.h>

#include "small_port_result.h"

using namespace smallport;

namespace {

// Every evidence item has the same scores, so 0.876 and 0.126 print as 0.88 and 0.13 and the
// length as 42. Only the instructions and the hard flag vary.
EvidenceItem evidenceOf(uint32_t srcInstr, uint32_t dstInstr, bool hard) {
    EvidenceItem e;
    e.srcInstruction = srcInstr;
    e.dstInstruction = dstInstr;
    e.hard = hard;
    e.matchScore = 0.876;
    e.matchMargin = 0.126;
    e.matchLength = 42;
    e.mutualBest = true;
    e.trusted = true;
    return e;
}

CodeRef refOf(uint32_t instruction, bool hard) {
    CodeRef r;
    r.instruction = instruction;
    // The routine is the instruction with its low eight bits cleared, e.g. 0x4010 gives 0x4000.
    r.routine = instruction & ~0xFFu;
    r.hard = hard;
    return r;
}

}  // namespace

TEST(FocusedViewsText, AlternateLines) {
    struct Case {
        Candidate candidate;
        bool seq;
        std::string line;
    };
    // Addresses print in lowercase hex without padding and scores with two decimals, so 0.005
    // becomes 0.01 and 12.3456 becomes 12.35. An empty reason still prints its brackets.
    const std::vector<Case> cases = {
        {candidateOf(0x14804, 1.5, "xref-hard-trusted"), false, "0x14804  score=1.50  [xref-hard-trusted]"},
        {candidateOf(0x0, 0.005, "interpolated-snap"), true, "0x0  score=0.01  [interpolated-snap]  [SEQ-CONSISTENT]"},
        {candidateOf(0xabc, 0.0, "xref-weak+code-context-rescue"), false,
         "0xabc  score=0.00  [xref-weak+code-context-rescue]"},
        {candidateOf(0xffffffff, 12.3456, ""), false, "0xffffffff  score=12.35  []"},
    };
    // Each case is copied so the sequence flag can be set on a candidate held in a const vector.
    for (Case c : cases) {
        c.candidate.sequenceConsistent = c.seq;
        EXPECT_EQ(alternateLineText(c.candidate), c.line);
    }
}

TEST(FocusedViewsText, AutoCheckNotesKeepOrderAndCase) {
    AddrResult a;
    a.notes = {
        "xref: 3 hard references agree",
        "SEQUENCE-CONSISTENT with neighbours",
        "sequence check (lower case is not a check note)",
        "AUTO-PROMOTED from REVIEW",
        "Data-pattern check passed",
        "NOTE: DATA-PATTERN mismatch",
        " AUTO-VERIFIED (leading blank)",
        "NOTE (not demoted): kept",
        "AUTO-VERIFIED by data pattern",
        "Sequence check failed",
    };
    // Kept notes are joined by a bar with two blanks on each side, in their original order. The
    // expected text shows that the test looks at how a note starts and is case-sensitive: the xref
    // note, the lower-case sequence note and the note with a leading blank are dropped.
    EXPECT_EQ(autoCheckNotes(a),
              "SEQUENCE-CONSISTENT with neighbours  |  AUTO-PROMOTED from REVIEW  |  Data-pattern "
              "check passed  |  NOTE: DATA-PATTERN mismatch  |  NOTE (not demoted): kept  |  "
              "AUTO-VERIFIED by data pattern  |  Sequence check failed");
    a.notes = {"xref only"};
    EXPECT_EQ(autoCheckNotes(a), "");
}

TEST(FocusedViewsText, MatchQuality) {
    EvidenceItem e = evidenceOf(1, 2, true);
    EXPECT_EQ(matchQualityText(e),
              "Match quality: score=0.88  margin=0.13  sub length=42 instr  mutual-best=yes  ->  TRUSTED");
    e.mutualBest = false;
    e.trusted = false;
    e.matchLength = -3;
    e.conflict = true;
    e.altTarget = 0x1A2B;
    // A conflict puts a warning with the alternate target in lowercase hex before the quality
    // text. A negative length is printed as it stands, and an untrusted item asks for manual
    // checking.
    EXPECT_EQ(matchQualityText(e),
              "CONFLICT: ordinal-based reading (shown) vs. nearest-code-position reading disagree - "
              "alternate candidate is 0x1a2b - compare both before trusting either.  |  "
              "Match quality: score=0.88  margin=0.13  sub length=-3 instr  mutual-best=no  ->  "
              "NOT TRUSTED - verify manually");
    e.altTarget = 0;
    EXPECT_NE(matchQualityText(e).find("alternate candidate is 0x0 - "), std::string::npos);
}

TEST(FocusedViewsCallSite, NoPreviewedCandidate) {
    AddrResult a;
    int32_t site = 5, dstIndex = 7;
    const std::vector<CodeRef> none, some = {refOf(0x4010, true)};
    // With no candidate previewed there is no call-site line, and with no source references both
    // calling panes are reset.
    CallSiteView v = candidateCallSiteView(&a, nullptr, site, none, none, dstIndex);
    EXPECT_EQ(v.callSiteLine, "");
    EXPECT_EQ(v.matchQualityLine, "Match quality: n/a");
    EXPECT_TRUE(v.srcCallingPane.touch && v.srcCallingPane.reset);
    EXPECT_TRUE(v.dstCallingPane.touch && v.dstCallingPane.reset);
    // With source references the source pane keeps what it shows.
    a.notes = {"AUTO-PROMOTED x", "other"};
    v = candidateCallSiteView(&a, nullptr, site, some, none, dstIndex);
    // The kept notes replace the n/a text rather than follow it.
    EXPECT_EQ(v.matchQualityLine, "AUTO-PROMOTED x");
    EXPECT_FALSE(v.srcCallingPane.touch);
    // Without a focused result there are no notes either.
    v = candidateCallSiteView(nullptr, nullptr, site, none, none, dstIndex);
    EXPECT_EQ(v.matchQualityLine, "Match quality: n/a");
}

TEST(FocusedViewsCallSite, EvidenceSyncsBothPanes) {
    AddrResult a;
    a.notes = {"Sequence check ok"};
    Candidate c = candidateOf(0x9000, 0.9, "xref-hard-trusted");
    c.evidence = {evidenceOf(0x100, 0x900, true), evidenceOf(0, 0x910, false)};
    const std::vector<CodeRef> none;
    int32_t site = 0, dstIndex = 0;
    CallSiteView v = candidateCallSiteView(&a, &c, site, none, none, dstIndex);
    // The site index is 0-based and printed 1-based, with hard or weak taken from the evidence
    // item. The source pane goes to srcInstruction and the destination pane to dstInstruction.
    EXPECT_EQ(v.callSiteLine,
              "Call site 1 of 2 (hard) - source and destination panes below are synced to this same reference");
    EXPECT_EQ(v.matchQualityLine,
              "Match quality: score=0.88  margin=0.13  sub length=42 instr  mutual-best=yes  ->  "
              "TRUSTED  |  Sequence check ok");
    EXPECT_TRUE(v.srcCallingPane.touch);
    EXPECT_FALSE(v.srcCallingPane.reset);
    EXPECT_EQ(v.srcCallingPane.address, 0x100u);
    EXPECT_EQ(v.dstCallingPane.address, 0x900u);

    site = 1;  // srcInstruction 0 leaves the source calling-code pane alone
    v = candidateCallSiteView(&a, &c, site, none, none, dstIndex);
    EXPECT_EQ(v.callSiteLine,
              "Call site 2 of 2 (weak) - source and destination panes below are synced to this same reference");
    EXPECT_FALSE(v.srcCallingPane.touch);
    EXPECT_EQ(v.dstCallingPane.address, 0x910u);

    site = 2;  // out of range is reset to the first
    v = candidateCallSiteView(&a, &c, site, none, none, dstIndex);
    // The out-of-range index is written back as 0 through the reference, so the next call starts
    // from there.
    EXPECT_EQ(site, 0);
    EXPECT_EQ(v.callSiteLine.rfind("Call site 1 of 2 (hard)", 0), 0u);
}

TEST(FocusedViewsCallSite, GeneralDestinationReference) {
    AddrResult a;
    const Candidate c = candidateOf(0x9000, 0.4, "content-search-wide");
    const std::vector<CodeRef> none, dst = {refOf(0x7010, true), refOf(0x7220, false)};
    int32_t site = 0, dstIndex = 1;
    CallSiteView v = candidateCallSiteView(&a, &c, site, none, dst, dstIndex);
    EXPECT_EQ(v.callSiteLine,
              "Dest call site 2 of 2 (found via general code search - loose reference, no formal match score)");
    EXPECT_EQ(v.matchQualityLine,
              "Match quality: n/a - content-search-wide (no scored cross-reference for this "
              "candidate, but a general code reference to its address was found and is shown)");
    EXPECT_EQ(v.dstCallingPane.address, 0x7220u);
    EXPECT_FALSE(v.srcCallingPane.touch);
    dstIndex = -4;
    a.notes = {"AUTO-VERIFIED a", "NOTE: DATA-PATTERN b"};
    v = candidateCallSiteView(&a, &c, site, none, dst, dstIndex);
    // The negative index is clamped to 0 and written back as well.
    EXPECT_EQ(dstIndex, 0);
    EXPECT_EQ(v.callSiteLine,
              "Dest call site 1 of 2 (found via general code search - exact reference, no formal match score)");
    EXPECT_EQ(v.matchQualityLine,
              "Match quality: n/a - content-search-wide (no scored cross-reference for this "
              "candidate, but a general code reference to its address was found and is shown)"
              "  |  AUTO-VERIFIED a  |  NOTE: DATA-PATTERN b");
}

TEST(FocusedViewsCallSite, NoReferenceAnywhere) {
    AddrResult a;
    const Candidate c = candidateOf(0x9000, 0.2, "interpolated-raw");
    const std::vector<CodeRef> none, src = {refOf(0x100, true)};
    int32_t site = 0, dstIndex = 0;
    CallSiteView v = candidateCallSiteView(&a, &c, site, src, none, dstIndex);
    // With no evidence and no destination references, the destination pane is reset. The source
    // pane is left alone, so it keeps the address's own source references.
    EXPECT_EQ(v.callSiteLine, "Call site: n/a for this candidate");
    EXPECT_EQ(v.matchQualityLine,
              "Match quality: n/a - interpolated-raw (no code cross-reference found anywhere for "
              "this candidate - the source calling code pane below still shows this address's own "
              "code references, if any)");
    EXPECT_TRUE(v.dstCallingPane.reset);
    EXPECT_FALSE(v.srcCallingPane.touch);
}

TEST(FocusedViewsStep, EvidenceCyclesBothWays) {
    Candidate c = candidateOf(0x9000, 0.9, "xref-hard-trusted");
    c.evidence = {evidenceOf(1, 0x10, true), evidenceOf(2, 0x20, true), evidenceOf(3, 0x30, false)};
    const std::vector<CodeRef> dst = {refOf(0x5, true)}, src = {refOf(0x6, true)};
    int32_t site = 2, dstIndex = 0, srcIndex = 0;
    // Forward from the last of three evidence items wraps to 0, and back from 0 wraps to 2. While
    // evidence exists the reference indices stay put.
    EXPECT_EQ(stepCallSiteIndices(&c, site, dst, dstIndex, src, srcIndex, true),
              CallSiteStepKind::Evidence);
    EXPECT_EQ(site, 0);
    AddrResult a;
    EXPECT_EQ(candidateCallSiteView(&a, &c, site, src, dst, dstIndex).callSiteLine.rfind("Call site 1 of 3 (hard)", 0), 0u);
    EXPECT_EQ(stepCallSiteIndices(&c, site, dst, dstIndex, src, srcIndex, false),
              CallSiteStepKind::Evidence);
    EXPECT_EQ(site, 2);
    EXPECT_EQ(candidateCallSiteView(&a, &c, site, src, dst, dstIndex).callSiteLine.rfind("Call site 3 of 3 (weak)", 0), 0u);
    EXPECT_EQ(dstIndex, 0);
    EXPECT_EQ(srcIndex, 0);
}

TEST(FocusedViewsStep, FallsBackToDestinationThenSourceReferences) {
    const Candidate bare = candidateOf(0x9000, 0.2, "xref-weak");
    const std::vector<CodeRef> none, three = {refOf(1, true), refOf(2, true), refOf(3, false)};
    int32_t site = 0, dstIndex = 0, srcIndex = 0;
    // Without evidence the destination references take the step, so back from 0 of three gives 2
    // and the source index does not move.
    EXPECT_EQ(stepCallSiteIndices(&bare, site, three, dstIndex, three, srcIndex, false),
              CallSiteStepKind::DestinationRefs);
    EXPECT_EQ(dstIndex, 2);
    EXPECT_EQ(srcIndex, 0);
    // No candidate, or one without evidence and references: the source references step.
    EXPECT_EQ(stepCallSiteIndices(nullptr, site, none, dstIndex, three, srcIndex, true),
              CallSiteStepKind::SourceRefs);
    EXPECT_EQ(srcIndex, 1);
    // The source call-site text is 1-based too: index 1 of 3 reads 2 of 3.
    EXPECT_EQ(sourceCallSiteText(srcIndex, three.size()),
              "Source call site 2 of 3 (no destination reference found for this candidate)");
    EXPECT_EQ(stepCallSiteIndices(&bare, site, none, dstIndex, none, srcIndex, true),
              CallSiteStepKind::None);
}

TEST(FocusedViewsStep, CyclicStepTable) {
    struct Case {
        int32_t index;
        size_t count;
        bool forward;
        int32_t next;
    };
    // An index outside 0 to count-1 is taken as 0 before stepping, so 7 of 3 forward gives 1 and
    // -1 of 3 back gives 2. A count of 1 stays at 0, and a count of 0 gives 0.
    const std::vector<Case> cases = {
        {0, 1, true, 0},  {0, 1, false, 0}, {0, 3, false, 2}, {2, 3, true, 0},
        {1, 3, true, 2},  {1, 3, false, 0}, {7, 3, true, 1},  {-1, 3, false, 2},
        {0, 0, true, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cyclicStep(c.index, c.count, c.forward), c.next)
            << c.index << " of " << c.count << (c.forward ? " forward" : " back");
}

TEST(FocusedViewsLines, AddressLineSelection) {
    using K = RawSpec::Kind;
    // Lines are joined by two-character breaks, so each start is the previous start plus its text
    // length plus 2. For example, Table_106: starts at 40 and has ten characters, which puts the
    // next line at 52.
    const Listing l = listingOf({
        {K::Header, 0, "; bank 0"},            // line 0, offset 0
        {K::Label, 0x100, "Sub_100:"},         // line 1, offset 10
        {K::Instruction, 0x100, "0100 mov"},   // line 2, offset 20
        {K::Instruction, 0x104, "0104 ret"},   // line 3, offset 30
        {K::Label, 0x106, "Table_106:"},       // line 4, offset 40
        {K::Instruction, 0x110, "0110 db 1"},  // line 5, offset 52
    });
    struct Case {
        uint32_t address;
        uint32_t line, start, end;
    };
    const std::vector<Case> cases = {
        {0x100, 2, 20, 28},
        {0x104, 3, 30, 38},
        {0x102, 2, 20, 28},   // between two instructions: the earlier one
        {0x106, 3, 30, 38},   // a label address that is no instruction: the line before the label
        {0x50, 0, 0, 8},      // below the first instruction: line 0, a header
        {0x9999, 5, 52, 61},
    };
    for (const Case& c : cases) {
        const LineSelection s = addressLineSelection(l, c.address);
        EXPECT_FALSE(s.empty);
        EXPECT_EQ(s.line, c.line) << std::hex << c.address;
        EXPECT_EQ(s.start, c.start) << std::hex << c.address;
        EXPECT_EQ(s.end, c.end) << std::hex << c.address;
        // The selection covers the line's text only, without its break.
        EXPECT_EQ(l.text.substr(s.start, s.end - s.start), rawLineText(l, c.line));
    }
    EXPECT_TRUE(addressLineSelection(Listing{}, 0x100).empty);
}

TEST(FocusedViewsLines, RepeatedAddressUsesTheIndexedLine) {
    using K = RawSpec::Kind;
    Listing l = listingOf({
        {K::Instruction, 0x10, "0010 a"},
        {K::Instruction, 0x10, "0010 b"},
        {K::Instruction, 0x20, "0020 c"},
    });
    EXPECT_EQ(addressLineSelection(l, 0x10).line, 1u);
    EXPECT_EQ(addressLineSelection(l, 0x18).line, 1u);
}

TEST(FocusedViewsCentre, FirstVisibleLine) {
    struct Case {
        int32_t line, height, lineHeight, first;
    };
    // The number of whole lines shown is the height divided by the line height, rounded down and
    // at least one. The first line is the target minus half of that, clamped at 0; e.g. 317 over
    // 17 gives 18 lines, and 100 - 9 = 91.
    const std::vector<Case> cases = {
        {5, 320, 16, 0},     // 20 lines shown: clamped at the top
        {50, 320, 16, 40},
        {50, 330, 16, 40},   // 20 whole lines
        {50, 0, 16, 50},     // at least one line
        {0, 800, 16, 0},
        {100, 317, 17, 91},  // 18 lines -> 9 above
    };
    for (const Case& c : cases)
        EXPECT_EQ(centredFirstLine(c.line, c.height, c.lineHeight), c.first) << c.line << "/" << c.height;
    // The expectations give 16 when the flag is unset or both measured values are 0, and 17 for 14
    // and 3.
    EXPECT_EQ(paneLineHeight(false, 20, 2), 16);
    EXPECT_EQ(paneLineHeight(true, 14, 3), 17);
    EXPECT_EQ(paneLineHeight(true, 0, 0), 16);
}
