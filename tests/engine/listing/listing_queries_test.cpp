/*
 * Exercises the listing query functions on small parsed listings: exact and covering line lookup,
 * label and bank lookup, name and directive classes, reference searches by level, code references
 * with widening to a table's start, and the context lines and values built around an address. Most
 * tests share one sample listing, parsed once through sample(). It holds an unlabelled region at
 * 0x100, two Sub routines, a Table region and an open-ended Func region. Other tests build their
 * own small listings to reach edge cases such as an empty listing, the top of the address space
 * and a region that starts at zero.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "listing/listing.h"
#include "listing/listing_queries.h"
#include "test_support.h"
#include "engine/listing/listing_text.h"

namespace {

using listingtest::parseText;

// A code routine, a table referenced through its start, a RAW region and a data region.
const char* const kListing =
    "# Bank 1: 100 - 7FF\n"
    "# Bank 2: 800 - 8FF\n"
    "100: 01  ld  R1,[500]\n"  // RAW: no code reference
    "   Sub_200:\n"
    "200: 10,20,30  ld  R2,[500]\n"
    "203: 11  ldw  R3,Table_500\n"
    "204: 12,13  ldw  R4,#0504\n"
    "206: 14  ld  R5,[504]\n"
    "207: 15  ldw  R6,Table_500  #0500\n"
    "208: 16  ret\n"
    "   Sub_300:\n"
    "300: 17  ldw  R7,#0504\n"
    "301: 18  ld  R8,[0302]\n"
    "302: 19  ret\n"
    "   Table_500:\n"
    "500: 12,34,56,78,9a,bc  table  1\n"
    "506: 1,23,45  byte  2\n"
    "509: 123,4  byte  3\n"
    "   Func_600:\n"
    "600: 01  word  4\n";

// The static local parses kListing on the first call only, so every test reads the same Listing
// and none of them may change it.
const Listing& sample() {
    static const Listing listing = parseText(kListing);
    return listing;
}

// Flattens each CodeRef to an (instruction, routine, hard) tuple so that a whole result compares
// in one EXPECT_EQ and prints readably when it fails.
std::vector<std::tuple<uint32_t, uint32_t, bool>> asTuples(const std::vector<CodeRef>& refs) {
    std::vector<std::tuple<uint32_t, uint32_t, bool>> out;
    for (const CodeRef& r : refs) out.emplace_back(r.instruction, r.routine, r.hard);
    return out;
}

} // namespace

TEST(ListingQueries, LineLookups) {
    const Listing& l = sample();
    // lineAt matches a line's start address only: 0x201 lies inside the three-byte line at 0x200,
    // yet lineAt gives null there.
    ASSERT_NE(lineAt(l, 0x200), nullptr);
    EXPECT_EQ(lineMnemonic(l, *lineAt(l, 0x200)), "ld");
    EXPECT_EQ(lineAt(l, 0x201), nullptr);
    const struct {
        uint32_t address;
        int64_t line;  // -1 none
    } covering[] = {
        {0x200, 0x200}, {0x201, 0x200}, {0x202, 0x200}, {0x203, 0x203}, {0x209, -1},
        {0x0FF, -1},    {0x600, 0x600}, {0x601, -1},    {0x505, 0x500},  {0x506, 0x506},
    };
    for (const auto& c : covering) {
        const ListingLine* line = lineCovering(l, c.address);
        if (c.line < 0)
            EXPECT_EQ(line, nullptr) << std::hex << c.address;
        else
            EXPECT_TRUE(line != nullptr && line->address == static_cast<uint32_t>(c.line)) << std::hex << c.address;
    }
    // A default Listing has no lines, and the lookup must return null rather than read past an
    // empty store.
    const Listing empty;
    EXPECT_EQ(lineCovering(empty, 5), nullptr);
    // A line at the top of the address space covers its own bytes.
    const Listing top = parseText("FFFFFFFE: 01,02,03  nop\n");
    // Three bytes at 0xFFFFFFFE end beyond 2^32, so an end address computed as start plus count
    // wraps to a small value. The test expects 0xFFFFFFFF to be covered all the same.
    ASSERT_NE(lineCovering(top, 0xFFFFFFFFu), nullptr);
    EXPECT_NE(lineCovering(top, 0xFFFFFFFEu), nullptr);
}

TEST(ListingQueries, LabelsAndBanks) {
    const Listing& l = sample();
    // labelAt takes the nearest label at or below the address, and size is the distance to the
    // next label, -1 for the highest. 0x205 lies in Sub_200, which runs to Sub_300: 0x100. 0x300
    // runs to Table_500: 0x200. 0x100 has no label line, yet it is reported as RAW, reaching
    // 0x200. Below 0x100 nothing is found.
    const struct {
        uint32_t address;
        bool found;
        const char* name;
        int32_t size;
    } labels[] = {
        {0x0FF, false, "", -1},     {0x100, true, "RAW", 0x100}, {0x205, true, "Sub", 0x100},
        {0x300, true, "Sub", 0x200}, {0x5FF, true, "Table", 0x100}, {0x600, true, "Func", -1},
        {0xFFFFFFFFu, true, "Func", -1},
    };
    for (const auto& c : labels) {
        const LabelHit hit = labelAt(l, c.address);
        EXPECT_EQ(hit.found, c.found) << std::hex << c.address;
        EXPECT_EQ(hit.name, c.name) << std::hex << c.address;
        EXPECT_EQ(hit.size, c.size) << std::hex << c.address;
    }
    using Range = std::pair<uint32_t, uint32_t>;
    // The header "100 - 7FF" gives the half-open range [0x100, 0x800). An address outside every
    // bank gives (0, 0).
    EXPECT_EQ(bankRangeContaining(l, 0x100), Range(0x100, 0x800));
    EXPECT_EQ(bankRangeContaining(l, 0x7FF), Range(0x100, 0x800));
    EXPECT_EQ(bankRangeContaining(l, 0x800), Range(0x800, 0x900));  // the next bank starts at the high bound
    EXPECT_EQ(bankRangeContaining(l, 0x900), Range(0, 0));
    EXPECT_EQ(bankRangeContaining(l, 0x0FF), Range(0, 0));
}

TEST(ListingQueries, NameClasses) {
    // isCodeLabel needs an exact, case-sensitive match: "sub" and "Subs" fail. Func and Table are
    // labels of the listing, but not code labels.
    for (const char* name : {"Sub", "UYTabLU", "SYTabLU", "UUYFuncLU", "UUWFuncLU", "USYFuncLU", "USWFuncLU",
                             "SUYFuncLU", "SUWFuncLU", "SSYFuncLU", "SSWFuncLU"})
        EXPECT_TRUE(isCodeLabel(name)) << name;
    for (const char* name : {"sub", "Func", "Table", "RAW", "Subs", ""}) EXPECT_FALSE(isCodeLabel(name)) << name;
    // isDataDirective ignores case, as "BYTE" and "Dword" show, but needs the whole word: "bytes"
    // fails, and so does "byte" with a non-ASCII byte inside it.
    for (const char* m : {"byte", "BYTE", "Dword", "word", "table", "fill", "String"})
        EXPECT_TRUE(isDataDirective(m)) << m;
    for (const char* m : {"func", "bytes", "ld", "", "b\xc3yte"}) EXPECT_FALSE(isDataDirective(m)) << m;
}

// The level widens the kinds of operands that count. Levels 0 and 1 take only the symbolic
// Table_500 at 0x100. Level 2 adds the memory operand [500] at 0x101, and level 3 the immediate
// #0500 at 0x102. Each XRef also carries the start of its routine, here 0x100.
TEST(ListingQueries, LinesReferencingByLevel) {
    const Listing l = parseText(
        "   Sub_100:\n"
        "100: 01  ldw  R1,Table_500  #0500\n"
        "101: 02  ld  R2,[500]\n"
        "102: 03  ldw  R3,#0500\n");
    auto pairs = [](const std::vector<XRef>& refs) {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (const XRef& r : refs) out.emplace_back(r.instruction, r.routine);
        return out;
    };
    using P = std::vector<std::pair<uint32_t, uint32_t>>;
    EXPECT_EQ(pairs(linesReferencing(l, 0x500, 0)), (P{{0x100, 0x100}}));
    EXPECT_EQ(pairs(linesReferencing(l, 0x500, 1)), (P{{0x100, 0x100}}));
    EXPECT_EQ(pairs(linesReferencing(l, 0x500, 2)), (P{{0x100, 0x100}, {0x101, 0x100}}));
    // 0x100 refers symbolically and as an immediate: listed once.
    EXPECT_EQ(pairs(linesReferencing(l, 0x500, 3)), (P{{0x100, 0x100}, {0x101, 0x100}, {0x102, 0x100}}));
    EXPECT_TRUE(linesReferencing(l, 0x999, 3).empty());

    // appendUniqueRefs adds only pairs missing from the list and keeps first-seen order. {1,2} is
    // already present, and the second {1,3} is dropped.
    std::vector<XRef> list = {{1, 2}};
    appendUniqueRefs(list, {{1, 2}, {1, 3}, {2, 2}, {1, 3}});
    EXPECT_EQ(pairs(list), (P{{1, 2}, {1, 3}, {2, 2}}));
}

// Immediates give soft references: #0504 at 0x204 and at 0x300 come out with hard false. Memory
// and symbolic operands give hard ones.
TEST(ListingQueries, FindCodeRefs) {
    const Listing& l = sample();
    using T = std::vector<std::tuple<uint32_t, uint32_t, bool>>;
    // The table start: the RAW reference at 0x100 does not count; 0x207 is hard (symbol wins over its #0500).
    EXPECT_EQ(asTuples(findCodeRefs(l, 0x500)), (T{{0x200, 0x200, true}, {0x203, 0x200, true}, {0x207, 0x200, true}}));
    // Inside the table: direct references first, then those to the table's start, one per instruction.
    EXPECT_EQ(asTuples(findCodeRefs(l, 0x504)), (T{{0x200, 0x200, true},
                                                    {0x203, 0x200, true},
                                                    {0x204, 0x200, false},
                                                    {0x206, 0x200, true},
                                                    {0x207, 0x200, true},
                                                    {0x300, 0x300, false}}));
    // Inside a Sub routine: only direct references.
    EXPECT_EQ(asTuples(findCodeRefs(l, 0x302)), (T{{0x301, 0x300, true}}));
    // 0x301 is an instruction inside Sub_300 that no operand names, and lying in a code region
    // adds no widening, so the result is empty.
    EXPECT_TRUE(findCodeRefs(l, 0x301).empty());

    // A region starting at 0 is not widened to its start.
    const Listing zero = parseText(
        "   Table_0:\n"
        "00: 01  byte  1\n"
        "   Sub_100:\n"
        "100: 02  ld  R1,[00]\n"
        "101: 03  ld  R1,[04]\n");
    // Only the direct [04] at 0x101 is returned. The [00] at 0x100 names Table_0's start, but it
    // is not added.
    EXPECT_EQ(asTuples(findCodeRefs(zero, 0x4)), (T{{0x101, 0x100, true}}));
}

TEST(ListingQueries, ContextLines) {
    const Listing& l = sample();
    auto mnemonics = [](const std::vector<ContextLine>& lines) {
        std::vector<std::string> out;
        for (const ContextLine& c : lines) out.push_back(c.mnemonic);
        return out;
    };
    using S = std::vector<std::string>;
    // contextLinesBefore takes only lines strictly below the address and stops at the start of the
    // containing region. 0x200 opens Sub_200, so nothing comes before it.
    EXPECT_TRUE(contextLinesBefore(l, 0x200, 5).empty());  // first instruction of its routine
    // Lines come nearest first: 0x204 ldw, then 0x203 ldw. With a limit of 9, the list stops at
    // 0x200 ld, the start of the routine.
    EXPECT_EQ(mnemonics(contextLinesBefore(l, 0x206, 2)), (S{"ldw", "ldw"}));
    EXPECT_EQ(mnemonics(contextLinesBefore(l, 0x206, 9)), (S{"ldw", "ldw", "ld"}));
    EXPECT_EQ(mnemonics(contextLinesBefore(l, 0x205, 1)), (S{"ldw"}));  // between lines
    // contextLinesAfter includes the line at the address itself. Nothing follows ret before
    // Sub_300 begins, so only ret is returned.
    EXPECT_EQ(mnemonics(contextLinesAfter(l, 0x208, 5)), (S{"ret"}));   // last instruction of its routine
    EXPECT_EQ(mnemonics(contextLinesAfter(l, 0x205, 3)), (S{"ld", "ldw", "ret"}));
    // Func_600 has no next label, so the lines run to the end of the listing, which here is the
    // single word line.
    EXPECT_EQ(mnemonics(contextLinesAfter(l, 0x600, 3)), (S{"word"}));  // highest label has no end
    EXPECT_TRUE(contextLinesAfter(l, 0x200, 0).empty());
    // 0x50 lies below the first line at 0x100, so there is no region start to read back from.
    EXPECT_TRUE(contextLinesBefore(l, 0x50, 3).empty());
    // Below every label there is no region start.
    const Listing loose = parseText("# nothing\n");
    // Here the listing holds no label at all, only a comment line.
    EXPECT_TRUE(contextLinesBefore(loose, 0x50, 3).empty());
}

TEST(ListingQueries, ContextLineValues) {
    const Listing& l = sample();
    // The value is the first bytes of the line read little-endian, up to four of them. Six bytes
    // at 0x500 give 0x78563412, with byteCount 6. At 0x506 the single-digit "1" is skipped, so
    // 23,45 give 0x4523 while byteCount stays 3. At 0x509, "123,4" gives no value.
    const struct {
        uint32_t address;
        bool hasValue;
        double value;
        uint32_t byteCount;
    } cases[] = {
        {0x500, true, 0x12 + 0x34 * 256.0 + 0x56 * 65536.0 + 0x78 * 16777216.0, 6},  // first four of six
        {0x506, true, 0x23 + 0x45 * 256.0, 3},                                          // "1" skipped
        {0x509, false, 0.0, 2},
        {0x200, true, 0x10 + 0x20 * 256.0 + 0x30 * 65536.0, 3},
    };
    for (const auto& c : cases) {
        const ContextLine line = makeContextLine(l, c.address, *lineAt(l, c.address));
        EXPECT_EQ(line.hasValue, c.hasValue) << std::hex << c.address;
        EXPECT_EQ(line.value, c.value) << std::hex << c.address;
        EXPECT_EQ(line.byteCount, c.byteCount) << std::hex << c.address;
    }
    // A line with no raw line or no byte field gives only its mnemonic and count.
    ListingLine detached;
    detached.mnemonicStart = lineAt(l, 0x208)->mnemonicStart;  // "ret"
    detached.mnemonicLength = lineAt(l, 0x208)->mnemonicLength;
    detached.byteCount = 2;
    const ContextLine none = makeContextLine(l, 0x12345, detached);
    EXPECT_EQ(none.mnemonic, "ret");
    EXPECT_FALSE(none.hasValue);
    // A bytes column of 1000 lies past the end of the line at 0x500, so no value is read there.
    detached.bytesColumn = 1000;
    EXPECT_FALSE(makeContextLine(l, 0x500, detached).hasValue);
}
