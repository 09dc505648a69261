/*
 * Exercises instructionPatternRescue, which turns a source address into at most one destination
 * candidate, either by aligning with a matched subroutine or by a listing-wide search for a unique
 * copy of the source instruction. Each test parses the source listing kSource and builds a
 * destination listing around Sub_2000. It then passes a map from source Sub_1000 to a destination
 * address, or an empty map. The table test checks every field of the result. The other two tests
 * cover a match to a non-label address and the line limit of the global search.
 */
#include <gtest/gtest.h>

#include "engine/evidence/neighbour_fixtures.h"
#include "fallback/instruction_pattern_rescue.h"

namespace {

// Sub_1000 covers 0x1000..0x1008 and ends in a bare ret. Lbl_1100 is not a Sub label, so the row
// at 0x1103 has no subroutine to align through even with the match map passed.
const char* kSource =
    "   Sub_1000:\n"
    "1000: a1,34,12,30        ldw   R30,1234\n"
    "1004: b3,6c,3c,4a        ldb   R4a,[R6c+3c]\n"
    "1008: f0                 ret\n"
    "   Lbl_1100:\n"
    "1100: a1,78,56,30        ldw   R30,5678\n";

// Closes the parenthesis opened by each aligned row's detail, after either "(identical raw text"
// or "(identical normalized pattern".
const std::string kAlignedTail =
    ") - this address is an immediate operand embedded directly in code, not a separately labeled data region, "
    "which is why the usual xref/data-label searches could not find it.";

// Sub_2000 mirrors Sub_1000 except for its first instruction; extra lines go into Sub_3000.
std::string destination(const std::string& firstLine, const std::string& extra = "") {
    // The counterpart line comes first and its byte count is what the offset rows vary. The two
    // following lines stay at 0x2010 and 0x2014 whatever that count is.
    std::string text = "   Sub_2000:\n" + firstLine + "\n"
                       "2010: b3,6c,3c,4a        ldb   R4a,[R6c+3c]\n"
                       "2014: f0                 ret\n";
    // Sub_3000 gives the global-search rows a second place to hold a copy, or a second copy, of
    // the source instruction outside Sub_2000.
    if (!extra.empty()) text += "   Sub_3000:\n" + extra;
    return text;
}

// The table always passes false here, and aligned results are still expected, so alignment is
// reached with the flag unset.
std::unordered_map<uint32_t, SubMatch> matchedTo2000(bool trusted) {
    SubMatch m;
    m.dstAddress = 0x2000;
    m.trusted = trusted;
    return {{0x1000, m}};
}

// `at` is the start of the destination line that matched, not the candidate address. For example,
// a hit on the line at 0x3000 for source 0x1002 reports 0x3000 here and 0x3002 as the address.
std::string globalDetail(const std::string& text, uint32_t at) {
    return "instruction-pattern global match: source instruction \"" + text +
           "\" occurs exactly once in the entire destination listing (at " + formatHex(at) +
           ") - a unique textual match, but not confirmed by subroutine alignment, so treated as medium confidence "
           "rather than high.";
}

// `matched` chooses whether the Sub_1000->0x2000 map is passed, and `found` whether exactly one
// candidate is expected. The last five fields are read only when `found` is true.
struct RescueCase {
    const char* name;
    std::string dst;
    uint32_t address;
    bool matched;
    bool found;
    uint32_t expectedAddress;
    double score;
    std::string method;
    std::string detail;
};

TEST(PatternRescueTest, AlignedAndGlobalSearches) {
    const Listing src = listingtest::parseText(kSource);
    const std::string aligned = "instruction-pattern aligned via anchored sub_0x1000->0x2000: source instruction "
                                "\"ldw R30,1234\" aligns to destination instruction ";
    // The offset into the covering source line carries over, capped at the counterpart's last
    // byte. 0x1002 is offset 2, giving 0x2002 in a 3- or 5-byte line and 0x2000 in a 1-byte line.
    // 0x1003 in a 2-byte line gives 0x2001. Identical raw text scores 0.92, the same normalized
    // pattern 0.8, and a unique global copy 0.6. Two copies, operand text differing only in case,
    // a bare mnemonic, or no covering line give no candidate.
    const std::vector<RescueCase> cases = {
        {"three-byte counterpart: offset 2 kept", destination("2000: a1,34,12           ldw   R30,1234"), 0x1002,
         true, true, 0x2002, 0.92, "instruction-pattern-aligned",
         aligned + "\"ldw R30,1234\" (identical raw text" + kAlignedTail},
        {"five-byte counterpart: offset 2 kept", destination("2000: a1,34,12,30,00     ldw   R30,1234"), 0x1002,
         true, true, 0x2002, 0.92, "instruction-pattern-aligned",
         aligned + "\"ldw R30,1234\" (identical raw text" + kAlignedTail},
        {"one-byte counterpart: its first byte", destination("2000: a1                 ldw   R30,1234"), 0x1002,
         true, true, 0x2000, 0.92, "instruction-pattern-aligned",
         aligned + "\"ldw R30,1234\" (identical raw text" + kAlignedTail},
        {"two-byte counterpart caps offset 3", destination("2000: a1,34              ldw   R30,1234"), 0x1003,
         true, true, 0x2001, 0.92, "instruction-pattern-aligned",
         aligned + "\"ldw R30,1234\" (identical raw text" + kAlignedTail},
        {"same pattern, other operands", destination("2000: a1,78,56,32        ldw   R32,5678"), 0x1002, true, true,
         0x2002, 0.8, "instruction-pattern-aligned",
         aligned + "\"ldw R32,5678\" (identical normalized pattern" + kAlignedTail},
        {"other pattern: global search finds nothing", destination("2000: a0,32,34           ldw   R32,R34"),
         0x1002, true, false, 0, 0, "", ""},
        {"other pattern: global search finds the only copy",
         destination("2000: a0,32,34           ldw   R32,R34", "3000: a1,34,12,30        ldw   R30,1234\n"),
         0x1002, true, true, 0x3002, 0.6, "instruction-pattern-global-unique", globalDetail("ldw R30,1234", 0x3000)},
        {"no match: global search", destination("2000: a1,34,12,30        ldw   R30,1234"), 0x1001, false, true,
         0x2001, 0.6, "instruction-pattern-global-unique", globalDetail("ldw R30,1234", 0x2000)},
        {"no match, two copies: nothing",
         destination("2000: a1,34,12,30        ldw   R30,1234", "3000: a1,34,12,30        ldw   R30,1234\n"),
         0x1002, false, false, 0, 0, "", ""},
        {"operand text compared exactly",
         destination("2000: a0,32,34           ldw   R32,R34", "3000: a1,34,12,30        ldw   r30,1234\n"),
         0x1002, true, false, 0, 0, "", ""},
        {"outside every Sub: global search",
         destination("2000: a1,34,12,30        ldw   R30,1234", "3000: a1,78,56,30        ldw   R30,5678\n"),
         0x1103, true, true, 0x3003, 0.6, "instruction-pattern-global-unique", globalDetail("ldw R30,5678", 0x3000)},
        {"bare mnemonic: no search at all", destination("2000: a1,34,12,30        ldw   R30,1234"), 0x1008, true,
         false, 0, 0, "", ""},
        {"no covering line", destination("2000: a1,34,12,30        ldw   R30,1234"), 0x1009, true, false, 0, 0, "",
         ""},
    };
    for (const RescueCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Listing dst = listingtest::parseText(c.dst);
        const std::vector<Candidate> got =
            instructionPatternRescue(src, dst, c.address,
                                     c.matched ? matchedTo2000(false) : std::unordered_map<uint32_t, SubMatch>{});
        // ASSERT ends the row before got[0] is read when the count is wrong.
        ASSERT_EQ(got.size(), c.found ? 1u : 0u);
        if (!c.found) continue;
        EXPECT_EQ(got[0].address, c.expectedAddress);
        EXPECT_EQ(got[0].score, c.score);
        EXPECT_EQ(got[0].method, c.method);
        EXPECT_EQ(got[0].detail, c.detail);
        // Neither path, aligned or global, fills evidence or sets sequenceConsistent in any row.
        EXPECT_TRUE(got[0].evidence.empty());
        EXPECT_FALSE(got[0].sequenceConsistent);
    }
}

TEST(PatternRescueTest, MatchToANonLabelFallsBackToTheGlobalSearch) {
    const Listing src = listingtest::parseText(kSource);
    const Listing dst = listingtest::parseText(destination("2000: a1,34,12,30        ldw   R30,1234"));
    SubMatch m;
    m.dstAddress = 0x2004;  // not a destination label
    m.trusted = true;
    // Sub_2000 has a line at 0x2004, but no label, so no alignment starts there despite the flag
    // being set. The single copy at 0x2000 is then found by the global search.
    const std::vector<Candidate> got = instructionPatternRescue(src, dst, 0x1002, {{0x1000, m}});
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].method, "instruction-pattern-global-unique");
}

TEST(PatternRescueTest, GlobalSearchLooksAtTheFirst40000LinesOnly) {
    const Listing src = listingtest::parseText(kSource);
    for (const size_t fillers : {size_t{39999}, size_t{40000}}) {
        SCOPED_TRACE(fillers);
        std::string text = "   Sub_10000:\n";
        uint32_t at = 0x10000;
        // Each filler is a one-byte nop at the next address after 0x10000, so the target line
        // lands at 0x10000 plus the filler count. It is the 40000th instruction line with 39999
        // fillers and is found at at+2; with 40000 fillers it is the 40001st and is not seen.
        for (size_t i = 0; i < fillers; ++i, ++at) text += formatHex(at).substr(2) + ": ff  nop\n";
        text += formatHex(at).substr(2) + ": a1,34,12,30  ldw   R30,1234\n";
        const Listing dst = listingtest::parseText(text);
        // An empty map leaves only the global search.
        const std::vector<Candidate> got = instructionPatternRescue(src, dst, 0x1002, {});
        ASSERT_EQ(got.size(), fillers < 40000 ? 1u : 0u);
        if (!got.empty()) {
            EXPECT_EQ(got[0].address, at + 2);
        }
    }
}

} // namespace
