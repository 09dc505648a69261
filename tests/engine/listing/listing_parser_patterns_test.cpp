// The scanners must give exactly what the listing's regular expressions give.
// They are held to the regexes on many short lines made of the pieces that
// matter to the patterns.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "listing/listing_patterns.h"
#include "listing_regexes.h"
#include "scenario.h"

namespace {

using reference::regexBankHeader;
using reference::regexBracketRef;
using reference::regexInstructionLine;
using reference::regexLabelLine;
using reference::regexSymbolRef;

// Built once. It holds fragments that the patterns care about: several kinds of blank, a NUL byte,
// bytes above 127, name prefixes, hex digit runs of different lengths, and pieces of whole lines.
const std::vector<std::string>& pieces() {
    static const std::vector<std::string> list = {
        "#", " ", "  ", "\t", "\r", "\v", "Bank", "Banks", "Bank_", "Sub", "Func", "Table", "SSWFuncLU", "UYTabLU",
        "_", ":", ",", "-", "[", "]", "1", "12", "1a2", "FfF", "fffffff", "123456789", "x", "g", "ld", "R1",
        std::string(1, '\0'), "\xc3", "\xff", "0x", "a", "z9", "Sub_", "#Bank ", "  ", "12,34", "  Sub_1a0:",
        "100: ", "3FF", "\n"};
    return list;
}

// Joins 1 to 12 random pieces, since rng() % 12 gives 0 to 11.
std::string randomLine(std::mt19937& rng) {
    const std::vector<std::string>& list = pieces();
    const uint32_t count = 1 + rng() % 12;
    std::string line;
    for (uint32_t i = 0; i < count; ++i) line += list[rng() % list.size()];
    return line;
}

// Lines close to each pattern, with one piece changed at random.
std::string nearLine(std::mt19937& rng) {
    // Each template is split at the places where the patterns tend to decide, so one edit often
    // moves a line across the boundary of a match.
    static const std::vector<std::vector<std::string>> templates = {
        {"#", " ", "Bank", " ", "1", ":", " ", "200", " ", "-", " ", "3FF", " "},
        {"#", "Bank", "x", "12345678901", "-", "00", "\r"},
        {" ", " ", "Sub", "_", "1a0", ":", " "},
        {"\t", "Func12", "_", "12345678", ":", "\r"},
        {"1a2", ":", " ", "12,34,56", "  ", "ld", "  ", "a,[1234]", "  ", "Sub_1234 ();"},
        {"100", ":", "\t", "ff", " ", "ret", "\r"},
        {"ld", " ", "R1,[1234]", " ", "Table_12ab", " ", "#1234"},
    };
    const std::vector<std::string>& list = pieces();
    std::vector<std::string> parts = templates[rng() % templates.size()];
    // Zero to two edits; with zero, the template is used as it stands.
    const uint32_t changes = rng() % 3;
    for (uint32_t c = 0; c < changes; ++c) {
        const uint32_t at = rng() % parts.size();
        // Replaces the piece, inserts a new piece before it, or removes it.
        switch (rng() % 3) {
        case 0: parts[at] = list[rng() % list.size()]; break;
        case 1: parts.insert(parts.begin() + at, list[rng() % list.size()]); break;
        default: parts.erase(parts.begin() + at); break;
        }
        // Keeps at least one piece so that the next rng() % parts.size() never divides by zero.
        if (parts.empty()) parts.push_back("#");
    }
    std::string line;
    for (const std::string& p : parts) line += p;
    return line;
}

// How many lines each regex accepted. The tests use it to show that the inputs reach matches and
// not just rejections.
struct MatchCounts {
    int bank = 0, label = 0, instruction = 0, symbol = 0, bracket = 0;
};

// Runs the regex and the scanner of each pattern on the same line into separate field structs.
// Acceptance must agree; fields are compared only when both accepted. An ASSERT failure returns
// from this helper alone, so callers check HasFatalFailure. Without counts, the tallies go to a
// local that is then discarded.
void expectSame(const std::string& line, MatchCounts* counts = nullptr) {
    MatchCounts ignored;
    MatchCounts& seen = counts ? *counts : ignored;
    {
        BankHeaderFields a, b;
        const bool ra = regexBankHeader(line, a);
        // A bool adds 0 or 1.
        seen.bank += ra;
        ASSERT_EQ(scanBankHeader(line, b), ra) << testing::PrintToString(line);
        if (ra) {
            EXPECT_EQ(a.low, b.low) << testing::PrintToString(line);
            EXPECT_EQ(a.high, b.high) << testing::PrintToString(line);
        }
    }
    {
        LabelLineFields a, b;
        const bool ra = regexLabelLine(line, a);
        seen.label += ra;
        ASSERT_EQ(scanLabelLine(line, b), ra) << testing::PrintToString(line);
        if (ra) {
            EXPECT_EQ(a.name, b.name);
            EXPECT_EQ(a.address, b.address);
        }
    }
    {
        InstructionFields a, b;
        const bool ra = regexInstructionLine(line, a);
        seen.instruction += ra;
        ASSERT_EQ(scanInstructionLine(line, b), ra) << testing::PrintToString(line);
        if (ra) {
            EXPECT_EQ(a.address, b.address) << testing::PrintToString(line);
            EXPECT_EQ(a.bytesColumn, b.bytesColumn) << testing::PrintToString(line);
            EXPECT_EQ(a.bytesWidth, b.bytesWidth) << testing::PrintToString(line);
            EXPECT_EQ(a.mnemonic, b.mnemonic) << testing::PrintToString(line);
            EXPECT_EQ(a.operands, b.operands) << testing::PrintToString(line);
        }
    }
    {
        SymbolRefFields a, b;
        const bool ra = regexSymbolRef(line, a);
        seen.symbol += ra;
        ASSERT_EQ(scanSymbolRef(line, b), ra) << testing::PrintToString(line);
        if (ra) {
            EXPECT_EQ(a.position, b.position) << testing::PrintToString(line);
            EXPECT_EQ(a.prefix, b.prefix) << testing::PrintToString(line);
            EXPECT_EQ(a.digits, b.digits) << testing::PrintToString(line);
        }
    }
    {
        BracketRefFields a, b;
        const bool ra = regexBracketRef(line, a);
        seen.bracket += ra;
        ASSERT_EQ(scanBracketRef(line, b), ra) << testing::PrintToString(line);
        if (ra) {
            EXPECT_EQ(a.position, b.position) << testing::PrintToString(line);
            EXPECT_EQ(a.digits, b.digits) << testing::PrintToString(line);
        }
    }
}

} // namespace

TEST(ListingPatterns, ScannersAgreeWithRegexesOnChosenLines) {
    // Hand-picked edge cases: tabs and CR inside and around fields, digit runs longer than 8,
    // missing separators, names with extra letters, and references packed into one operand field.
    const char* const lines[] = {
        "# Bank 1: 200 - 3FF",
        "# Bank 8: 22000 - 2ffff",
        "#Bank 200-3FF  ",
        "# Bank 1 2: 20 - 30",
        "# Bank 1: 12345678901 - 400",
        "# Bank 1: 1 - 400",
        "# Bank 1\r: 20 - 30",
        "# Bank 1: 20 -\r30\r",
        "# Bank\t: 20 - 123456789",
        "# Bankx 20 - 30",
        "#\r\tBank-20-30",
        "# Bank 20 - 30 - 40",
        "# Bank 2020-3030",
        "# Bank 1234567890-30",
        "   Sub_1A0:",
        "   Sub_1A0:\r",
        "   S_1:",
        "   Sub_123456789:",
        "  \tA1b2_fFfFfFfF:  \r ",
        "1A2: 12,34,56  ld  a,[1234]",
        "1A2: 12 34 56  ld",
        "1A2: 12,34  ld \r a",
        "1A2: 12,34  ld a\rb",
        "1A2:\r12\rld",
        "12345678: ,,  x",
        "A,#1234,[2345],Sub_3456",
        "SubSub_1 Func_ Table_g SSWFuncLU_123456789",
        "[[12]] [123456789] [ab]",
    };
    for (const char* line : lines) expectSame(line);
}

TEST(ListingPatterns, ScannersAgreeWithRegexesOnGeneratedLines) {
    // A fixed seed makes the same 50000 lines on every run, so a failure can be reproduced.
    std::mt19937 rng(20240611u);
    MatchCounts counts;
    for (int i = 0; i < 25000; ++i) {
        expectSame(randomLine(rng), &counts);
        expectSame(nearLine(rng), &counts);
        // Stops at the first fatal mismatch instead of reporting the same fault thousands of
        // times.
        if (HasFatalFailure()) return;
    }
    // The generator must reach the matching side of every pattern often.
    EXPECT_GT(counts.bank, 500);
    EXPECT_GT(counts.label, 500);
    EXPECT_GT(counts.instruction, 500);
    EXPECT_GT(counts.symbol, 500);
    EXPECT_GT(counts.bracket, 500);
}

TEST(ListingPatterns, ScannersReadLongLines) {
    // The operand field holds 1024 characters before the references, so the scanners must read
    // past a long run to find them.
    const std::string longLine = "1A2: 12  ld  " + std::string(1024, 'a') + " Sub_12 [34]";
    InstructionFields fields;
    ASSERT_TRUE(scanInstructionLine(longLine, fields));
    EXPECT_EQ(fields.mnemonic, "ld");
    SymbolRefFields symbol;
    // The reference scanners are applied to the operand text that the instruction scanner
    // extracted, not to the whole line.
    ASSERT_TRUE(scanSymbolRef(fields.operands, symbol));
    EXPECT_EQ(symbol.digits, "12");
    BracketRefFields bracket;
    ASSERT_TRUE(scanBracketRef(fields.operands, bracket));
    EXPECT_EQ(bracket.digits, "34");
}

namespace {

// Lines that real listings and odd files hold: every line of generated listings,
// and variations with tabs, CR, long operand fields, and lengths around the old
// limit of 256 characters under which the regexes were used.
std::vector<std::string> listingLikeLines() {
    // Lines of two generated scenarios, followed by hand-written odd lines and padded long lines.
    std::vector<std::string> lines;
    for (uint64_t seed : {1u, 4u}) {
        const scenario::Scenario made = scenario::makeScenario(scenario::smallConfig(seed));
        for (const std::string* text : {&made.srcListing, &made.dstListing}) {
            std::size_t start = 0;
            // Splits at LF only, so a CR stays at the end of its line. A final LF adds no empty
            // line, because the loop stops once start reaches the size.
            while (start < text->size()) {
                std::size_t end = text->find('\n', start);
                if (end == std::string::npos) end = text->size();
                lines.push_back(text->substr(start, end - start));
                start = end + 1;
            }
        }
    }
    const std::vector<std::string> odd = {
        "039ac:\tb3,6c,3c,4a\tldb\tR4a,[R6c+3c]\tR4a = [10b8a];",
        "039ac: b3,6c,3c,4a        ldb   R4a,[R6c+3c]     R4a = [10b8a];\r",
        "039ac: b3,6c,3c,4a        ldb   R4a,[R6c+3c]  \r  R4a = [10b8a];",
        "\t Sub_039ac:\t",
        "   Sub_039ac: \r",
        "#\tBank\t8:\t22000\t-\t2ffff\t",
        "# Bank 8: 22000 - 2ffff\r",
        "122b2: 00,00,00,00,00,00,00,00,00,00,00,00  table    0,   0,   0,   0,   0,   0",
    };
    lines.insert(lines.end(), odd.begin(), odd.end());
    // Long operand fields, just under, at and just over 256 characters in all.
    const std::string head = "039c1: ef,c6,18           call  ";
    for (std::size_t total : {200u, 255u, 256u, 257u, 300u}) {
        std::string line = head + "0528a            Sub_0528a ();";
        while (line.size() < total) line.insert(head.size() + 5, line.size() % 2 ? " " : "x");
        // Only cuts the line if the base line were already longer than total.
        line.resize(total);
        lines.push_back(line);
        // The same line carrying references past the length limit.
        lines.push_back(line + "  [1234] Table_12ab");
        // "   Func_12100:" is 14 characters, so the padding makes the whole line exactly total
        // long.
        lines.push_back("   Func_12100:" + std::string(total - 14, ' '));
    }
    return lines;
}

} // namespace

TEST(ListingPatterns, ScannersAgreeWithRegexesOnListingLines) {
    MatchCounts counts;
    for (const std::string& line : listingLikeLines()) {
        expectSame(line, &counts);
        if (HasFatalFailure()) return;
    }
    // Floors showing that the real listing lines exercise every pattern, and not only their
    // rejecting side.
    EXPECT_GT(counts.instruction, 1000);
    EXPECT_GT(counts.label, 50);
    EXPECT_GT(counts.bank, 0);
    EXPECT_GT(counts.bracket, 100);
    EXPECT_GT(counts.symbol, 100);
}
