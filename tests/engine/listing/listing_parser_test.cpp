/*
 * Tests listing parsing through its public results: labels and routine splits, instruction lines
 * and their fields, bank ranges, raw lines and the joined text, address lookups and reference
 * maps. Most tests parse text through parseText and check fields directly. Some compare against
 * the reference parser through listingtest::firstDifference, and expectSameListing compares two
 * parses of equivalent input. Smaller tests pin down parseHex, the reference extractors and file
 * loading, including error messages and non-text or very long input.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "listing/listing.h"
#include "listing_against_plain.h"
#include "plain_listing.h"
#include "test_support.h"
#include "engine/listing/listing_text.h"

namespace {

using listingtest::parseText;

// The next search starts after the inserted text, so a replacement that contains from, as "\n" to
// "\r\n" does, cannot loop forever. For example, "a\nb" becomes "a\r\nb" after one replacement.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
        text.replace(pos, from.size(), to);
    return text;
}

// Everything observable of a listing, for comparing two parses.
void expectSameListing(const Listing& a, const Listing& b) {
    // Sizes are asserted before each parallel walk so that the iterators of b stay in range.
    ASSERT_EQ(a.labels.size(), b.labels.size());
    for (auto ia = a.labels.begin(), ib = b.labels.begin(); ia != a.labels.end(); ++ia, ++ib) {
        EXPECT_EQ(ia->first, ib->first);
        EXPECT_EQ(ia->second.name, ib->second.name);
        EXPECT_EQ(ia->second.end, ib->second.end);
        EXPECT_EQ(ia->second.hasEnd, ib->second.hasEnd);
    }
    EXPECT_EQ(a.labelsByName, b.labelsByName);
    ASSERT_EQ(a.lines.size(), b.lines.size());
    for (std::size_t i = 0; i < a.lines.size(); ++i) {
        EXPECT_EQ(a.lines[i].address, b.lines[i].address);
        EXPECT_EQ(lineMnemonic(a, a.lines[i]), lineMnemonic(b, b.lines[i]));
        EXPECT_EQ(lineOperands(a, a.lines[i]), lineOperands(b, b.lines[i]));
        EXPECT_EQ(a.lines[i].rawLine, b.lines[i].rawLine);
        EXPECT_EQ(a.lines[i].bytesColumn, b.lines[i].bytesColumn);
        EXPECT_EQ(a.lines[i].bytesWidth, b.lines[i].bytesWidth);
        EXPECT_EQ(a.lines[i].byteCount, b.lines[i].byteCount);
    }
    // The index's internal vectors are compared directly, so two parses must build it identically
    // and not just answer lookups alike.
    EXPECT_EQ(a.lineIndex.lines, b.lineIndex.lines);
    EXPECT_EQ(a.lineIndex.buckets, b.lineIndex.buckets);
    EXPECT_EQ(a.lineAddresses, b.lineAddresses);
    EXPECT_EQ(a.banks, b.banks);
    EXPECT_EQ(a.banksInferred, b.banksInferred);
    ASSERT_EQ(a.rawLines.size(), b.rawLines.size());
    for (std::size_t i = 0; i < a.rawLines.size(); ++i) {
        EXPECT_EQ(a.rawLines[i].address, b.rawLines[i].address);
        EXPECT_EQ(a.rawLines[i].isLabel, b.rawLines[i].isLabel);
        EXPECT_EQ(rawLineText(a, i), rawLineText(b, i));
    }
    EXPECT_EQ(a.text, b.text);
    EXPECT_EQ(a.lineStarts, b.lineStarts);
    // The same checks for each of the three reference maps, through pairs of pointers.
    for (auto maps : {std::make_pair(&a.symbolRefs, &b.symbolRefs), std::make_pair(&a.bracketRefs, &b.bracketRefs),
                      std::make_pair(&a.immediateRefs, &b.immediateRefs)}) {
        EXPECT_EQ(maps.first->targets, maps.second->targets);
        EXPECT_EQ(maps.first->firsts, maps.second->firsts);
        ASSERT_EQ(maps.first->refs.size(), maps.second->refs.size());
        for (std::size_t i = 0; i < maps.first->refs.size(); ++i) {
            EXPECT_EQ(maps.first->refs[i].instruction, maps.second->refs[i].instruction);
            EXPECT_EQ(maps.first->refs[i].routine, maps.second->refs[i].routine);
        }
    }
}

// Flattens the references to one target into pairs so that EXPECT_EQ can compare and print them.
std::vector<std::pair<uint32_t, uint32_t>> refsOf(const XRefMap& map, uint32_t target) {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (const XRef& ref : refsTo(map, target)) out.emplace_back(ref.instruction, ref.routine);
    return out;
}

// A map without any target, boundary entry or reference.
bool noRefs(const XRefMap& map) { return map.targets.empty() && map.firsts.empty() && map.refs.empty(); }

// 13 raw lines: a comment at 0, the bank header at 1, a blank at 2, then labels and instructions.
// The ret at 0x103 is followed by an unlabelled instruction at 0x104.
const char* const kSample =
    "# Sample listing\n"
    "# Bank 1: 100 - 3FF\n"
    "\n"
    "   Sub_100:\n"
    "100: 12,34,56  ld  a,[1234]    R4a = [1234];\n"
    "103: 01        ret\n"
    "104: 02,03     call  Sub_200   Sub_200 ();\n"
    "106: 04        ret\n"
    "   Table_180:\n"
    "180: 00,01     word  1\n"
    "   Sub_200:\n"
    "200: 05,06     ldw  R30,#1234\n"
    "202: 07        ret\n";

} // namespace

// parseHex reads like a base-16 stoul: leading whitespace, an optional sign, an optional 0x
// prefix, digits up to the first non-hex character. A minus wraps modulo 2^32, so "-FFFFFFFF"
// gives 1. "0x" and "0xg" give 0 because only the "0" is read. Failures throw the standard
// exception types with the messages checked below.
TEST(ParseHex, Table) {
    const struct {
        const char* text;
        uint32_t value;
    } good[] = {
        {"0", 0},          {"1A2", 0x1A2},        {"ffffffff", 0xFFFFFFFFu}, {"FFFFFFFF", 0xFFFFFFFFu},
        {"-1", 0xFFFFFFFFu}, {"-FFFFFFFF", 1},    {"+10", 0x10},            {"0x", 0},
        {"0x1f", 0x1F},    {"0X1F", 0x1F},        {"0xg", 0},               {" \t\n\v\f\r12", 0x12},
        {"12zz", 0x12},    {"00000000000000001", 1}, {"-0x10", 0xFFFFFFF0u}, {"-0", 0},
    };
    for (const auto& c : good) EXPECT_EQ(parseHex(c.text), c.value) << c.text;

    const char* const invalid[] = {"", " ", "x", "-", "+", "g1", "- 1", "+-1", "\x80"};
    for (const char* text : invalid) {
        try {
            parseHex(text);
            ADD_FAILURE() << "no failure for '" << text << "'";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "invalid stoul argument") << text;
        }
    }
    // Nine significant hex digits must be out of range even though leading zeros, as in the good
    // table, are accepted.
    const char* const tooLarge[] = {"100000000", "-100000000", "fffffffff", "0x1ffffffff"};
    for (const char* text : tooLarge) {
        try {
            parseHex(text);
            ADD_FAILURE() << "no failure for '" << text << "'";
        } catch (const std::out_of_range& e) {
            EXPECT_STREQ(e.what(), "stoul argument out of range") << text;
        }
    }
}

// Both loaders must name the path they could not open.
TEST(ListingParser, MissingFileFailsWithPath) {
    testsupport::TempDir dir;
    const std::string path = dir.file("absent.lst");
    try {
        parseListing(path);
        FAIL() << "no failure";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), "cannot open listing: " + path);
    }
    try {
        loadBinFile(path);
        FAIL() << "no failure";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), "cannot open bin: " + path);
    }
}

TEST(ListingParser, FolderIsNoFile) {
    testsupport::TempDir dir;
    // The inner catch checks the message and then rethrows, so EXPECT_THROW still sees the
    // runtime_error.
    EXPECT_THROW(
        {
            try {
                parseListing(dir.path.string());
            } catch (const std::runtime_error& e) {
                EXPECT_EQ(std::string(e.what()), "cannot open listing: " + dir.path.string());
                throw;
            }
        },
        std::runtime_error);
    EXPECT_THROW(loadBinFile(dir.path.string()), std::runtime_error);
}

TEST(ListingParser, LoadBinFileKeepsEveryByte) {
    testsupport::TempDir dir;
    // The length is given because of the NUL byte; CR, LF and 0x1a must come through unchanged.
    const std::string bytes("\x00\x01\r\n\xff\x1a\n", 7);
    testsupport::writeFile(dir.file("a.bin"), bytes);
    testsupport::writeFile(dir.file("empty.bin"), "");
    const std::vector<uint8_t> data = loadBinFile(dir.file("a.bin"));
    EXPECT_EQ(std::string(data.begin(), data.end()), bytes);
    EXPECT_TRUE(loadBinFile(dir.file("empty.bin")).empty());
}

TEST(ListingParser, EmptyFile) {
    // Empty input gives empty containers, and every lookup answers "nothing".
    const Listing l = parseText("");
    EXPECT_TRUE(l.labels.empty());
    EXPECT_TRUE(l.labelsByName.empty());
    EXPECT_TRUE(l.lines.empty());
    EXPECT_TRUE(noRefs(l.symbolRefs) && noRefs(l.bracketRefs) && noRefs(l.immediateRefs));
    EXPECT_TRUE(l.banks.empty());
    EXPECT_FALSE(l.banksInferred);
    EXPECT_TRUE(l.rawLines.empty());
    EXPECT_TRUE(l.text.empty());
    EXPECT_TRUE(l.lineStarts.empty());
    EXPECT_TRUE(l.lineAddresses.empty() && l.lineIndex.lines.empty() && l.lineIndex.buckets.empty());
    EXPECT_EQ(lineIndexAt(l, 0), kNoLine);
    EXPECT_EQ(rawIndexAt(l, 0), kNoLine);
    EXPECT_TRUE(refsTo(l.symbolRefs, 0).empty());
}

TEST(ListingParser, SampleFields) {
    const Listing l = parseText(kSample);
    ASSERT_EQ(l.lines.size(), 7u);
    const ListingLine& first = l.lines[0];
    EXPECT_EQ(first.address, 0x100u);
    EXPECT_EQ(lineMnemonic(l, first), "ld");
    EXPECT_EQ(lineOperands(l, first), "a,[1234]    R4a = [1234];");
    // The byte column starts right after "100: ", at index 5, and "12,34,56" is 8 characters wide,
    // holding 3 bytes.
    EXPECT_EQ(first.bytesColumn, 5);
    EXPECT_EQ(first.bytesWidth, 8);
    EXPECT_EQ(first.byteCount, 3);
    EXPECT_EQ(lineOperands(l, l.lines[1]), "");
    EXPECT_EQ(first.rawLine, 4u);

    // The bank end is stored exclusive: 3FF becomes 0x400.
    EXPECT_EQ(l.banks, (std::vector<std::pair<uint32_t, uint32_t>>{{0x100, 0x400}}));
    EXPECT_FALSE(l.banksInferred);

    // The inner ret at 0x103 starts a routine at 0x104.
    std::vector<std::pair<uint32_t, std::string>> labels;
    for (const auto& e : l.labels) labels.emplace_back(e.first, e.second.name);
    EXPECT_EQ(labels, (std::vector<std::pair<uint32_t, std::string>>{
                          {0x100, "Sub"}, {0x104, "Sub"}, {0x180, "Table"}, {0x200, "Sub"}}));
    // The split routine ends where the split starts. The new one runs to the next label.
    EXPECT_EQ(l.labels.at(0x100).end, 0x104u);
    EXPECT_EQ(l.labels.at(0x104).end, 0x180u);
    EXPECT_TRUE(l.labels.at(0x180).hasEnd);
    // The last label has no following label to end it.
    EXPECT_FALSE(l.labels.at(0x200).hasEnd);
    EXPECT_EQ(l.labelsByName.at("Sub"), (std::vector<uint32_t>{0x100, 0x104, 0x200}));
    EXPECT_EQ(l.labelsByName.at("Table"), (std::vector<uint32_t>{0x180}));

    // The call after the inner ret now belongs to the new routine.
    EXPECT_EQ(refsOf(l.symbolRefs, 0x200), (std::vector<std::pair<uint32_t, uint32_t>>{{0x104, 0x104}}));
    EXPECT_EQ(refsOf(l.bracketRefs, 0x1234), (std::vector<std::pair<uint32_t, uint32_t>>{{0x100, 0x100}}));
    // "[1234]" is no immediate; "#1234" is.
    EXPECT_EQ(refsOf(l.immediateRefs, 0x1234), (std::vector<std::pair<uint32_t, uint32_t>>{{0x200, 0x200}}));

    // Raw lines: every line; labels added by the split have none.
    ASSERT_EQ(l.rawLines.size(), 13u);
    // The bank header is neither a label nor an instruction and carries address 0.
    EXPECT_EQ(l.rawLines[1].address, 0u);
    EXPECT_FALSE(l.rawLines[1].isLabel);
    EXPECT_EQ(l.rawLines[3].address, 0x100u);
    EXPECT_TRUE(l.rawLines[3].isLabel);
    // Instruction lines only: the label line of 0x100 is line 3, its instruction line 4.
    EXPECT_EQ(rawIndexAt(l, 0x100), 4u);
    EXPECT_EQ(rawIndexAt(l, 0x104), 6u);
    EXPECT_EQ(rawIndexAt(l, 0x180), 9u);
    // 0x101 falls inside the first instruction, 0x105 lies between instructions, and 0x300 is past
    // the last one.
    for (uint32_t none : {0x0u, 0x101u, 0x105u, 0x300u}) EXPECT_EQ(rawIndexAt(l, none), kNoLine) << none;

    std::string expectedText;
    std::vector<uint32_t> expectedStarts;
    // Rebuilds the expected text by joining every raw line with CRLF. Each start is the offset of
    // its line; for example, the second line starts at 18, after the 16 characters of "# Sample
    // listing" and the CRLF.
    for (std::size_t i = 0; i < l.rawLines.size(); ++i) {
        expectedStarts.push_back(static_cast<uint32_t>(expectedText.size()));
        expectedText += std::string(rawLineText(l, i)) + "\r\n";
    }
    EXPECT_EQ(rawLineText(l, 4), "100: 12,34,56  ld  a,[1234]    R4a = [1234];");
    EXPECT_EQ(rawLineText(l, 2), "");
    EXPECT_EQ(l.text, expectedText);
    EXPECT_EQ(l.lineStarts, expectedStarts);
}

TEST(ListingParser, CrLfAndLfGiveTheSameListing) {
    const std::string lf = kSample;
    const Listing a = parseText(lf);
    const Listing b = parseText(replaceAll(lf, "\n", "\r\n"));
    expectSameListing(a, b);
    // Only one CR is removed; a last line without LF is still a line.
    const Listing c = parseText("100: 01  nop\r\r\n101: 02  ret");
    ASSERT_EQ(c.rawLines.size(), 2u);
    // Of the two CRs before the LF, one is stripped and one stays in the raw text.
    EXPECT_EQ(rawLineText(c, 0), "100: 01  nop\r");
    EXPECT_EQ(c.lines.size(), 2u);
    // The leftover CR gives no operand text, and the line still counts as an instruction.
    EXPECT_EQ(lineOperands(c, c.lines[0]), "");
    EXPECT_EQ(rawLineText(c, 1), "101: 02  ret");
}

TEST(ListingParser, TextIsTheRawLinesJoinedWithCrLf) {
    // The parser makes the text from the file's own bytes; it must be exactly what
    // joining the raw lines gives, whatever the line ends.
    const char* const files[] = {
        "",
        "\n",
        "\r",
        "\r\n",
        "\n\n\r\n\r\r\n",
        "a",
        "a\r",
        "a\n",
        "a\r\n",
        "a\r\rb",
        "\ra\nb\r\nc",
        "100: 01  nop\r\r\n101: 02  ret",
        "   Sub_100:\n100: 01  nop\n\n# x\r\n101: 02  ret\r",
    };
    // Each odd ending must give the same text, line starts and every other field as the reference
    // parser.
    for (const char* file : files) {
        const Listing parsed = parseText(file);
        const reference::PlainListing joined = reference::plainParseListingBytes(file);
        EXPECT_EQ(parsed.text, joined.text) << testing::PrintToString(std::string(file));
        EXPECT_EQ(parsed.lineStarts, joined.lineStarts) << testing::PrintToString(std::string(file));
        EXPECT_EQ(listingtest::firstDifference(parsed, joined), "") << testing::PrintToString(std::string(file));
    }
    // Every LF becomes LF CR LF, which adds a blank line after each line. Doubling the text makes
    // a longer input.
    const std::string big = replaceAll(kSample, "\n", "\n\r\n");
    const Listing parsed = parseText(big + big);
    const reference::PlainListing joined = reference::plainParseListingBytes(big + big);
    EXPECT_EQ(parsed.text, joined.text);
    EXPECT_EQ(parsed.lineStarts, joined.lineStarts);
}

TEST(ListingParser, LineKinds) {
    const struct {
        const char* line;
        char kind;  // b bank, l label, i instruction, r raw
    } cases[] = {
        {"# Bank 1: 200 - 3FF", 'b'},
        {"# Bank 8: 22000 - 2ffff", 'b'},
        {"#Bank 200-3FF  ", 'b'},
        {"# Banks 1: 200 - 3FF", 'r'},
        {"# Bank 0x200 - 0x3FF", 'r'},
        {"# Bank_1 200 - 3FF", 'r'},
        {" # Bank 1: 200 - 3FF", 'r'},
        {"   Sub_1A0:", 'l'},
        {"\tFunc_12100:  ", 'l'},
        {"Sub_1A0:", 'r'},
        {"   My_Name_12:", 'r'},
        {"   Sub_123456789:", 'r'},
        {"   1Sub_12:", 'r'},
        {"1A2: 12,34,56  ld  a,[1234]", 'i'},
        {"1A2: 12 34 56  ld", 'i'},
        {"1A2: 12,34", 'r'},
        {"1A2:12  ld", 'r'},
        {"123456789: 12  ld", 'r'},
        {"1: 12  ld", 'r'},
        {"", 'r'},
        {"just a comment", 'r'},
    };
    for (const auto& c : cases) {
        const Listing l = parseText(std::string(c.line) + "\n");
        const char kind = !l.banks.empty() && !l.banksInferred ? 'b'
                          : l.rawLines.at(0).isLabel            ? 'l'
                          : !l.lines.empty()                    ? 'i'
                                                                : 'r';
        EXPECT_EQ(kind, c.kind) << c.line;
    }
    // Bytes separated by blanks: the second byte is taken as the mnemonic.
    const Listing spaced = parseText("1A2: 12 34 56  ld\n");
    ASSERT_EQ(spaced.lines.size(), 1u);
    EXPECT_EQ(lineMnemonic(spaced, spaced.lines[0]), "34");
    EXPECT_EQ(lineOperands(spaced, spaced.lines[0]), "56  ld");
    // Only the first blank-free run counts as bytes, so "12" alone is one byte.
    EXPECT_EQ(spaced.lines[0].byteCount, 1);
    // Trailing blanks stay in the operand text.
    const Listing trailing = parseText("10: 01  mov  R1,R2   \n");
    EXPECT_EQ(lineOperands(trailing, trailing.lines.at(0)), "R1,R2   ");
}

TEST(ListingParser, BankBounds) {
    const struct {
        const char* text;
        std::vector<std::pair<uint32_t, uint32_t>> banks;
        bool inferred;
    } cases[] = {
        {"# Bank 1: 200 - 3FF\n", {{0x200, 0x400}}, false},
        {"# Bank 1: 12345678901 - 400\n100: 01  nop\n", {{0x100, 0x101}}, true},  // 11 digits: low 45678901 > high
        {"# Bank 1: 1 - 400\n100: 01  nop\n", {{0x100, 0x101}}, true},  // single digit cannot be the low bound
        {"# Bank 1 2: 20 - 30\n", {{0x20, 0x31}}, false},  // the shortest skipped stretch
        {"# Bank 3FF - 200\n100: 01  nop\n180: 02  nop\n", {{0x100, 0x181}}, true},
        {"# Bank 3FF - 200\n", {}, false},
        {"# Bank A: 100 - 1FF\n# Bank B: 200 - 2FF\n", {{0x100, 0x200}, {0x200, 0x300}}, false},
        // FFFFFFFF cannot end a half-open 32-bit range: the range stops one short.
        {"# Bank 0: 80000000 - FFFFFFFF\n", {{0x80000000u, 0xFFFFFFFFu}}, false},
        {"# Bank 0: FFFFFFFE - FFFFFFFF\n", {{0xFFFFFFFEu, 0xFFFFFFFFu}}, false},
        // A range holding only FFFFFFFF holds nothing here and is not recorded.
        {"# Bank 0: FFFFFFFF - FFFFFFFF\n", {}, false},
        {"FFFFFFF0: 01  nop\nFFFFFFFF: 02  nop\n", {{0xFFFFFFF0u, 0xFFFFFFFFu}}, true},
        {"FFFFFFFF: 02  nop\n", {}, true},
    };
    // Inferred banks come from the instruction addresses, lowest to highest plus one: 0x100 and
    // 0x180 give 0x100 to 0x181.
    for (const auto& c : cases) {
        const Listing l = parseText(c.text);
        EXPECT_EQ(l.banks, c.banks) << c.text;
        EXPECT_EQ(l.banksInferred, c.inferred) << c.text;
        // Every recorded bank must be a non-empty half-open range.
        for (const auto& bank : l.banks) EXPECT_LT(bank.first, bank.second) << c.text;
    }
}

TEST(ListingParser, InstructionsBeforeAnyLabelBelongToRaw) {
    const Listing l = parseText(
        "120: 01  ld  R1,[300]\n"
        "122: 02  nop\n"
        "   Sub_130:\n"
        "130: 03  ld  R2,[300]\n");
    // The unlabelled instructions get a RAW routine starting at the first of them, 0x120, and
    // ending at the next label.
    ASSERT_EQ(l.labels.size(), 2u);
    EXPECT_EQ(l.labels.at(0x120).name, "RAW");
    EXPECT_EQ(l.labels.at(0x120).end, 0x130u);
    EXPECT_EQ(l.labelsByName.at("RAW"), (std::vector<uint32_t>{0x120}));
    EXPECT_EQ(refsOf(l.bracketRefs, 0x300), (std::vector<std::pair<uint32_t, uint32_t>>{{0x120, 0x120}, {0x130, 0x130}}));
    EXPECT_FALSE(l.rawLines[0].isLabel);
    // There is no bank header, so banks are inferred from 0x120 to 0x130 plus one.
    EXPECT_TRUE(l.banksInferred);
    EXPECT_EQ(l.banks, (std::vector<std::pair<uint32_t, uint32_t>>{{0x120, 0x131}}));
}

TEST(ListingParser, RepeatedAddresses) {
    const Listing l = parseText(
        "   Func_100:\n"
        "   Sub_100:\n"
        "100: 01  nop\n"
        "101: 02  inc  R1\n"
        "101: 03  dec  R1\n");
    // For two labels at one address, the later one (Sub) replaces the earlier one, and the
    // replaced name leaves labelsByName too.
    ASSERT_EQ(l.labels.size(), 1u);
    EXPECT_EQ(l.labels.at(0x100).name, "Sub");
    EXPECT_EQ(l.labelsByName.count("Func"), 0u);
    EXPECT_TRUE(l.rawLines[0].isLabel);
    EXPECT_TRUE(l.rawLines[1].isLabel);
    EXPECT_EQ(l.lines.size(), 3u);
    // Duplicate instruction addresses are all kept as lines and positions.
    EXPECT_EQ(l.lineAddresses, (std::vector<uint32_t>{0x100, 0x101, 0x101}));
    EXPECT_EQ(lineIndexAt(l, 0x101), 2u);
    EXPECT_EQ(rawIndexAt(l, 0x101), 4u);
    EXPECT_EQ(&lineAtPosition(l, 1), &l.lines[2]);
    EXPECT_EQ(&lineAtPosition(l, 2), &l.lines[2]);
}

TEST(ListingParser, InnerReturnSplits) {
    // A ret that ends its routine, or is followed by a labelled instruction, adds nothing.
    const Listing plain = parseText(
        "   Sub_100:\n"
        "100: 01  nop\n"
        "101: 02  ret\n"
        "   Sub_102:\n"
        "102: 03  ret\n"
        "   Func_103:\n"
        "103: 04  ret\n"
        "   Sub_104:\n"
        "104: 05  ret\n"
        "   Table_105:\n"
        "105: 06  byte  1\n");
    // Five labels in the file and five in the result: no ret here causes a split.
    EXPECT_EQ(plain.labels.size(), 5u);
    EXPECT_EQ(plain.labelsByName.at("Sub"), (std::vector<uint32_t>{0x100, 0x102, 0x104}));

    // Two inner returns in one routine give two new routines; "RET" is no return.
    const Listing split = parseText(
        "   Sub_200:\n"
        "200: 01  ret\n"
        "201: 02  ld  R1,[400]\n"
        "203: 03  ret\n"
        "204: 04  RET\n"
        "205: 05  ld  R2,[400]\n"
        "207: 06  ret\n");
    // The ret at 0x200 splits at 0x201, and the ret at 0x203 splits at 0x204. The uppercase RET at
    // 0x204 causes no split at 0x205, and the ret at 0x207 is last in its routine.
    EXPECT_EQ(split.labelsByName.at("Sub"), (std::vector<uint32_t>{0x200, 0x201, 0x204}));
    EXPECT_EQ(split.labels.at(0x200).end, 0x201u);
    EXPECT_EQ(split.labels.at(0x201).end, 0x204u);
    EXPECT_FALSE(split.labels.at(0x204).hasEnd);
    // The reference at 0x205 belongs to the routine started at 0x204.
    EXPECT_EQ(refsOf(split.bracketRefs, 0x400),
              (std::vector<std::pair<uint32_t, uint32_t>>{{0x201, 0x201}, {0x205, 0x204}}));
    EXPECT_EQ(split.rawLines.size(), 7u);
}

TEST(ReferenceExtractors, OperandTable) {
    std::string name = "unchanged";
    uint32_t address = 77;
    // The first name-and-digits match in the text is taken; #1234 and [2345] are no symbol.
    EXPECT_TRUE(findSymbolRef("A,#1234,[2345],Sub_3456", name, address));
    EXPECT_EQ(name, "Sub");
    EXPECT_EQ(address, 0x3456u);
    EXPECT_TRUE(findSymbolRef("xSSWFuncLU_123456789", name, address));  // inside a word; 8 digits at most
    EXPECT_EQ(name, "SSWFuncLU");
    EXPECT_EQ(address, 0x12345678u);
    EXPECT_TRUE(findSymbolRef("Sub_ Table_1f Func_2", name, address));  // first that fits
    EXPECT_EQ(name, "Table");
    EXPECT_EQ(address, 0x1Fu);
    name = "unchanged";
    address = 77;
    // A lowercase prefix, an unknown prefix and a prefix without digits are rejected, and on
    // failure both outputs keep their old values.
    EXPECT_FALSE(findSymbolRef("sub_12 Label_12 Sub_x", name, address));
    EXPECT_EQ(name, "unchanged");
    EXPECT_EQ(address, 77u);

    const struct {
        const char* text;
        bool found;
        uint32_t address;
    } brackets[] = {
        {"A,#1234,[2345],Sub_3456", true, 0x2345}, {"[1] [12]", true, 0x12},   {"[123456789] [abcdef01]", true, 0xABCDEF01},
        {"[R6c+3c]", false, 0},                    {"[ 12]", false, 0},        {"[12", false, 0},
    };
    // One digit or more than 8 in brackets, a register expression, a blank after "[" or a missing
    // "]" gives no bracket reference. In those cases found must stay 77.
    for (const auto& c : brackets) {
        uint32_t found = 77;
        EXPECT_EQ(findBracketRef(c.text, found), c.found) << c.text;
        EXPECT_EQ(found, c.found ? c.address : 77u) << c.text;
    }

    const struct {
        const char* text;
        std::vector<uint32_t> values;
    } immediates[] = {
        {"A,#1234,[2345],Sub_3456", {0x1234}},
        {"#0FF", {}},
        {"#FF", {}},
        {"#ABCDEF", {}},
        {"-1234", {0x1234}},
        {"0x1234", {}},
        {"1234h", {}},
        {"[1234]", {}},
        {"Sub_1234", {}},
        {"ACC", {0xACC}},
        {"12345,100,1234,1234", {0x12345, 0x100, 0x1234, 0x1234}},
        {"1234]", {}},
        {"1234_", {}},
        {"\xc3" "1234", {0x1234}},  // a byte above 127 is not alphanumeric
        {"R38,829b", {0x829B}},
    };
    // Values are appended after the existing 7, in text order, and repeats are kept.
    for (const auto& c : immediates) {
        std::vector<uint32_t> values = {7};
        findImmediateRefs(c.text, values);
        std::vector<uint32_t> expected = {7};
        expected.insert(expected.end(), c.values.begin(), c.values.end());
        EXPECT_EQ(values, expected) << c.text;
    }
}

TEST(ListingParser, NonTextInputParses) {
    // Binary bytes and NUL bytes: whatever fits a pattern is read, the rest is raw.
    std::string binary;
    // 131 is odd, so every run of 256 bytes holds each byte value once, LF and CR included; the
    // prefix therefore splits into many raw lines.
    for (int i = 0; i < 256 * 64; ++i) binary += static_cast<char>((i * 131 + 7) & 0xFF);
    // The length keeps the NUL byte that a plain literal would end at.
    binary += std::string("\n100: 01  nop \0x\n", 17);
    const Listing l = parseText(binary);
    EXPECT_FALSE(l.rawLines.empty());
    ASSERT_FALSE(l.lines.empty());
    EXPECT_EQ(lineMnemonic(l, l.lines.back()), "nop");
    EXPECT_EQ(lineOperands(l, l.lines.back()), std::string("\0x", 2));  // NUL is an ordinary byte
    // The text ends with the last raw line plus its CRLF.
    EXPECT_EQ(l.text.size(), l.lineStarts.back() + rawLineText(l, l.rawLines.size() - 1).size() + 2);
}

TEST(ListingParser, VeryLongLines) {
    // One line of 10 MB; the others at 1 MB, still far past what a recursive regex survives.
    const std::size_t big = 10u * 1024u * 1024u;
    const std::size_t mid = 1024u * 1024u;
    const std::string longOperand(big, 'a');
    std::string text;
    text += "   Sub_100:\n";
    text += "100: 01,02  ld  " + longOperand + "\n";            // an instruction that fits
    // The CR in the operand field makes the line fail the instruction pattern.
    text += "102: 01  ld  " + std::string(mid, ' ') + "x\r" + "y\n";  // a CR in the operands: no fit
    text += std::string(mid, ' ') + "Sub_200:\n";              // a label after 1 MB of blanks
    // The commas keep "[12" from closing into a bracket reference.
    text += "200: 01  jmp  [12" + std::string(mid, ',') + "]\n";
    // Only the last 8 of the many '1' digits count, giving 0x11111111. FFFFFFFF stays 0xFFFFFFFF
    // because the end cannot go past 32 bits.
    text += "# Bank " + std::string(mid, '1') + " - FFFFFFFF\n";  // the low bound is the last 8 digits
    text += std::string(mid, '\0') + "\n";
    const Listing l = parseText(text);
    ASSERT_EQ(l.lines.size(), 2u);
    EXPECT_EQ(lineOperands(l, l.lines[0]), longOperand);
    EXPECT_EQ(l.lines[1].address, 0x200u);
    EXPECT_EQ(l.labels.size(), 2u);
    EXPECT_EQ(l.labels.at(0x200).name, "Sub");
    EXPECT_TRUE(noRefs(l.bracketRefs));
    EXPECT_EQ(l.banks, (std::vector<std::pair<uint32_t, uint32_t>>{{0x11111111u, 0xFFFFFFFFu}}));
    EXPECT_FALSE(l.banksInferred);
    // Two labels, two instructions, the unmatched line, the bank header and the NUL line: seven
    // raw lines.
    EXPECT_EQ(l.rawLines.size(), 7u);

    // A bank header with no name and a megabyte of blanks around its bounds still reads as 20 to
    // 30.
    const Listing bank = parseText("# Bank :" + std::string(mid, ' ') + "20 -" + std::string(mid, ' ') + "30  \n");
    EXPECT_EQ(bank.banks, (std::vector<std::pair<uint32_t, uint32_t>>{{0x20, 0x31}}));
}
