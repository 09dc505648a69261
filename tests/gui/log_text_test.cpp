/*
 * Tests the text helpers behind the GUI title bar, log panel and end-of-port messages, each of
 * which takes plain values and returns a string or a counts struct, so every check compares exact
 * text. The counting tests build a PortResult, tally it with countPortResults, then feed that one
 * PortCounts into anyResolved, portSummaryText and zeroResolvedText. anyResolved chooses which of
 * the two closing messages applies.
 */
#include <gtest/gtest.h>

#include <cctype>

#include "log_text.h"

// Checks the formatter on fixed dates first, then checks the stamp of this very build by its
// shape, since its content changes with every compile.
TEST(LogText, BuildStamp) {
    EXPECT_EQ(buildStampFrom("Sep 17 2026", "17:43:21"), "Sep 17 2026 17:43:21");
    // The compiler pads a one-digit day.
    EXPECT_EQ(buildStampFrom("Sep  7 2026", "07:03:09"), "Sep 7 2026 07:03:09");
    // Mmm d[d] yyyy hh:mm:ss, each character class checked by position.
    const std::string stamp = buildStamp();
    // The day width is chosen by length: a two-digit day gives 20 characters, while a one-digit
    // day with its padding blank dropped gives 19, as in "Sep 7 2026 07:03:09".
    const std::string form = stamp.size() == 20 ? "Aaa 99 9999 99:99:99" : "Aaa 9 9999 99:99:99";
    ASSERT_EQ(stamp.size(), form.size()) << stamp;
    for (size_t i = 0; i < form.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(stamp[i]);
        // In the pattern, A means an upper-case letter, a a lower-case letter and 9 a digit;
        // blanks and colons must match exactly.
        const bool fits = form[i] == 'A' ? std::isupper(c) != 0
                        : form[i] == 'a' ? std::islower(c) != 0
                        : form[i] == '9' ? std::isdigit(c) != 0
                                         : stamp[i] == form[i];
        EXPECT_TRUE(fits) << stamp << " at " << i;
    }
    // Index 4 is the first day digit in both widths, so a '0' there would mean a zero-padded day
    // instead of the dropped blank.
    EXPECT_NE(stamp[4], '0') << stamp;
}

TEST(LogText, TitleAndIntro) {
    EXPECT_EQ(windowTitle("Sep 17 2026 17:43:21"),
              "Orvelle - XDF Strategy Porting Tool  [build Sep 17 2026 17:43:21]");
    EXPECT_EQ(logIntroText("Sep 17 2026 17:43:21"),
              "Orvelle build Sep 17 2026 17:43:21\r\n"
              "Pick the five input files above, then click \"Run Port\".\r\n"
              "Right-click a grid row for batch actions (verify / mark not applicable).\r\n"
              "Select text in any code pane and right-click to Search in Source or\r\n"
              "Search in Destination - both sides have their own independent Find bar.\r\n");
}

namespace {

// Places the results at consecutive addresses from 0x1000, so the counting tests depend only on
// each result's fields.
PortResult resultWith(const std::vector<AddrResult>& addresses) {
    PortResult result;
    uint32_t address = 0x1000;
    for (const AddrResult& r : addresses) result.results[address++] = r;
    return result;
}

// A result with only its confidence code set; every flag keeps its default.
AddrResult withCode(ConfidenceCode code) {
    AddrResult r;
    r.confidence = code;
    return r;
}

} // namespace

// Index i holds code i for 0 to 9, then 9, 8 and the unknown 42 follow. The flags are counted
// apart from the groups, so promoted is 2 from code 3 at index 3 and the second 9 at index 10.
TEST(LogText, CountsEveryCodeIntoItsGroup) {
    std::vector<AddrResult> addresses;
    for (ConfidenceCode code : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 9u, 8u, 42u}) addresses.push_back(withCode(code));
    addresses[3].promoted = true;
    addresses[5].wideSearch = true;
    addresses[5].inSequence = true;
    addresses[0].inSequence = true;
    addresses[10].promoted = true;
    const PortCounts c = countPortResults(resultWith(addresses));
    EXPECT_EQ(c.pattern, 2u);
    EXPECT_EQ(c.high, 5u);        // 0, 1, 2, 4, 7
    EXPECT_EQ(c.unresolved, 2u);
    EXPECT_EQ(c.other, 4u);       // 3, 5, 6 and an unknown code
    EXPECT_EQ(c.inSequence, 2u);
    EXPECT_EQ(c.promoted, 2u);
    EXPECT_EQ(c.wideSearch, 1u);
    EXPECT_TRUE(anyResolved(c));
    EXPECT_EQ(portSummaryText(c),
              "Porting complete: 2 row(s) auto-verified by data-pattern, 2 row(s) auto-promoted from REVIEW to HIGH, "
              "1 rescued via wide content search, 2 sequence-consistent (light green). Review remaining "
              "MEDIUM/LOW/REVIEW rows below.");
}

// anyResolved is false only when no result lies outside UNRESOLVED, which includes a result with
// no addresses at all.
TEST(LogText, SummaryOrZeroResolvedWarning) {
    struct Case {
        std::vector<ConfidenceCode> codes;
        bool resolved;
    };
    const Case cases[] = {
        {{}, false},          // an XDF without addresses
        {{8, 8, 8}, false},   // everything UNRESOLVED
        {{3, 3}, true},       // all in REVIEW still logs the summary
        {{8, 6}, true},
        {{8, 9}, true},
    };
    for (const Case& c : cases) {
        std::vector<AddrResult> addresses;
        for (ConfidenceCode code : c.codes) addresses.push_back(withCode(code));
        EXPECT_EQ(anyResolved(countPortResults(resultWith(addresses))), c.resolved) << c.codes.size();
    }
    // All 57 results are code 8, so the warning's count is the unresolved total.
    std::vector<AddrResult> all(57, withCode(8));
    EXPECT_EQ(zeroResolvedText(countPortResults(resultWith(all))),
              "Porting complete, but ZERO addresses resolved (all 57 are UNRESOLVED).\n\n"
              "Check the log panel above for a 'WARNING: zero instruction lines parsed' message.");
    // Two REVIEW results are resolved yet not pattern-verified, so the summary opens with a zero
    // count.
    std::vector<AddrResult> review(2, withCode(3));
    EXPECT_EQ(portSummaryText(countPortResults(resultWith(review))).substr(0, 20), "Porting complete: 0 ");
}

TEST(LogText, Warning) { EXPECT_EQ(warningText("settings NOT saved (x) - y"), "WARNING: settings NOT saved (x) - y"); }
