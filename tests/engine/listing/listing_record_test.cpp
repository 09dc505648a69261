// The lean listing record against the plain record of the same file: generated
// listings and odd files must give the same value in every field.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "listing/listing.h"
#include "listing_against_plain.h"
#include "plain_listing.h"
#include "test_support.h"

namespace {

// Writes the bytes as they are to a file in dir and parses that file. Every call reuses the same
// file name, so each case overwrites the one before.
Listing parseBytes(const testsupport::TempDir& dir, const std::string& bytes) {
    const std::string path = dir.file("listing.lst");
    testsupport::writeFile(path, bytes);
    return parseListing(path);
}

// Builds random listing text from a seed. address is the running instruction address:
// instruction() and label() move it, and target() centres on it.
struct Generator {
    std::mt19937 random;
    uint32_t address = 0;

    // One seed in four starts at 0xFFFFFF00, so later unsigned steps may carry addresses past
    // 0xFFFFFFFF and wrap to small values. The others start anywhere from 0 to 0x3000.
    explicit Generator(uint32_t seed) : random(seed) { address = pick(0, 3) == 0 ? 0xFFFFFF00u : pick(0, 0x3000); }

    // Both bounds are inclusive: pick(0, 3) gives one of four values.
    uint32_t pick(uint32_t low, uint32_t high) { return std::uniform_int_distribution<uint32_t>(low, high)(random); }
    // True with the given percentage, since pick(1, 100) is at most percent in exactly percent of
    // its outcomes.
    bool chance(uint32_t percent) { return pick(1, 100) <= percent; }
    template <typename T, std::size_t N>
    const T& oneOf(const T (&items)[N]) {
        return items[pick(0, N - 1)];
    }

    // Writes exactly digits characters from the right and drops higher nibbles: hex(0x1A3, 2)
    // gives "A3". The letter case is chosen per call, so both cases appear.
    std::string hex(uint32_t value, uint32_t digits) {
        static const char kUpper[] = "0123456789ABCDEF";
        static const char kLower[] = "0123456789abcdef";
        const char* set = chance(50) ? kUpper : kLower;
        std::string out(digits, '0');
        for (uint32_t i = digits; i-- > 0; value >>= 4) out[i] = set[value & 15];
        return out;
    }
    // The count of hex digits needed, between 1 and 8: 0 gives 1 and 0x1A3 gives 3. Callers take
    // the larger of this and a random width, so values are padded with zeros but never cut.
    uint32_t digitsFor(uint32_t value) {
        uint32_t digits = 1;
        while (digits < 8 && (value >> (4 * digits)) != 0) ++digits;
        return digits;
    }
    std::string blanks(uint32_t low, uint32_t high) {
        // Spaces are three times as likely as each of tab, vertical tab and form feed, so the
        // parser meets every kind of blank.
        static const char kBlank[] = {' ', ' ', ' ', '\t', '\v', '\f'};
        std::string out;
        for (uint32_t n = pick(low, high); n > 0; --n) out += oneOf(kBlank);
        return out;
    }
    std::string oddBytes() {
        std::string out;
        // Any byte value may appear, NUL and bytes of 128 and above included.
        for (uint32_t n = pick(1, 6); n > 0; --n) out += static_cast<char>(pick(0, 255));
        return out;
    }
    // A nearby target, as a reference would name it.
    std::string target(uint32_t low, uint32_t high) {
        // One target in five may be any value up to 0xFFFFF. The others lie within 0x200 of the
        // current address, and the unsigned sum wraps near zero: address 0x100 with pick 0 gives
        // 0xFFFFFF00.
        const uint32_t value = chance(20) ? pick(0, 0xFFFFF) : address + pick(0, 0x400) - 0x200;
        return hex(value, std::max(digitsFor(value), pick(low, high)));
    }

    std::string operand() {
        static const char* const kRegisters[] = {"R1", "r2f", "psw", "SP", "R12345", "Rx", "A"};
        static const char* const kPrefixes[] = {"Sub", "Func", "Table", "UYTabLU", "SSWFuncLU", "sub", "Label"};
        // Twelve forms, from well-formed registers, memory operands, immediates and label names to
        // near misses. These include a wrong-case prefix, a trailing h or a stray ], raw bytes, an
        // empty operand and a leading minus.
        switch (pick(0, 11)) {
        case 0: return oneOf(kRegisters);
        case 1: return "[" + target(2, 8) + "]";
        case 2: return "#" + target(1, 6);
        case 3: return std::string(oneOf(kPrefixes)) + "_" + target(1, 9);
        case 4: return target(1, 6);
        case 5: return "[R6c+" + hex(pick(0, 255), 2) + "]";
        case 6: return "ACC";
        case 7: return "0x" + target(3, 4);
        case 8: return target(3, 5) + (chance(50) ? "h" : "]");
        case 9: return oddBytes();
        case 10: return "";
        default: return "-" + target(3, 5);
        }
    }

    std::string instruction() {
        // One step in ten repeats the address and one in ten goes back 1 to 40. The rest go
        // forward 1 to 4, so duplicate and out-of-order addresses occur.
        const uint32_t step = pick(0, 9);
        if (step == 0) {
            // the same address again
        } else if (step == 1) {
            address -= pick(1, 40);  // out of order
        } else {
            address += pick(1, 4);
        }
        // The address gets at least its own digit count, padded to a random width of 2 to 8.
        std::string line = hex(address, std::max<uint32_t>(digitsFor(address), pick(2, 8))) + ":" + blanks(1, 3);
        const uint32_t bytes = pick(1, 6);
        const bool spaced = chance(5);
        for (uint32_t i = 0; i < bytes; ++i) {
            // One line in twenty separates its bytes with spaces rather than commas. About one
            // byte in thirty-three is a one- to three-digit value rather than a two-digit pair.
            if (i > 0) line += spaced ? " " : ",";
            line += chance(3) ? hex(pick(0, 0xFFF), pick(1, 3)) : hex(pick(0, 255), 2);
        }
        // These lines end after the byte field, with no mnemonic.
        if (chance(3)) return line;  // no mnemonic
        line += blanks(1, 4);
        // ret appears twice to weigh returns up. RET tests case, the data directives test
        // isDataDirective, and the last entry carries non-ASCII bytes.
        static const char* const kMnemonics[] = {"ld", "ldw", "ret", "ret", "RET", "call", "lcall", "jmp", "sjmp",
                                                 "nop", "byte", "word", "Dword", "table", "st\xc3\xa9"};
        line += oneOf(kMnemonics);
        if (chance(15)) return line + (chance(30) ? blanks(1, 3) : "");
        line += blanks(1, 3);
        for (uint32_t n = pick(1, 4), i = 0; i < n; ++i) {
            if (i > 0) line += chance(90) ? "," : ", ";
            line += operand();
        }
        // Adds a trailing "x = y;" style annotation after a wider gap of blanks.
        if (chance(40)) line += blanks(2, 8) + operand() + " = " + operand() + ";";
        if (chance(10)) line += blanks(1, 3);  // trailing blanks stay in the operands
        return line;
    }

    std::string label() {
        static const char* const kNames[] = {"Sub", "Sub", "Sub", "Func", "Table", "RAW", "UUYFuncLU", "x1", "My_Name"};
        if (chance(60)) address += pick(0, 8);
        // One label in ten is placed up to 16 below the current address, so it can land among
        // instructions already written.
        const uint32_t at = chance(10) ? address - pick(0, 16) : address;
        std::string line = (chance(5) ? "" : blanks(1, 4)) + oneOf(kNames) + "_" + hex(at, std::max(digitsFor(at), pick(1, 9))) + ":";
        if (chance(20)) line += blanks(1, 3);
        return line;
    }

    std::string bankHeader() {
        const uint32_t low = pick(0, 0x40000);
        // One header in seven or so has its high bound below its low bound, and for a small low
        // bound the subtraction wraps. The words include near misses such as "Banks", "Bank_1" and
        // "bank".
        const uint32_t high = chance(15) ? low - pick(1, 100) : low + pick(0, 0x40000);
        static const char* const kWords[] = {"Bank", "Bank", "Banks", "Bank_1", "bank"};
        std::string line = "#" + blanks(0, 2) + oneOf(kWords) + " " + std::to_string(pick(0, 9)) + ":" + blanks(0, 2);
        const std::string prefix = chance(10) ? "0x" : "";
        return line + prefix + hex(low, pick(2, 8)) + blanks(0, 2) + "-" + blanks(0, 2) + prefix + hex(high, pick(2, 8)) +
               (chance(20) ? blanks(1, 2) : "");
    }

    std::string other() {
        switch (pick(0, 5)) {
        case 0: return "";
        case 1: return "; a comment";
        case 2: return oddBytes();
        // A CR with no LF after it, in the middle of a line.
        case 3: return std::string("x\r") + "y";  // a CR inside a line
        case 4: return std::string(pick(100, 5000), chance(50) ? 'a' : ' ');  // a long line
        default: return "# " + oddBytes();
        }
    }

    // Style 0 ends every line with LF and style 1 with CR LF. Other styles pick per line, CR CR LF
    // included.
    std::string lineEnd(uint32_t style) {
        switch (style) {
        case 0: return "\n";
        case 1: return "\r\n";
        default: {
            static const char* const kEnds[] = {"\n", "\r\n", "\r\r\n", "\n", "\r\n"};
            return oneOf(kEnds);
        }
        }
    }

    // Up to 160 lines: 60 percent instructions, 18 percent labels, 6 percent bank headers and 16
    // percent other lines. A count of zero gives an empty file.
    std::string listing() {
        const uint32_t style = pick(0, 2);
        std::string text;
        const uint32_t count = pick(0, 160);
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t kind = pick(0, 99);
            std::string line = kind < 60   ? instruction()
                               : kind < 78 ? label()
                               : kind < 84 ? bankHeader()
                                           : other();
            text += line;
            // Every line but the last gets an end. The last gets one 70 percent of the time;
            // otherwise it may end in a lone CR or in nothing.
            if (i + 1 < count || chance(70)) text += lineEnd(style);
            else if (chance(30)) text += "\r";  // a last line ending in a lone CR
        }
        return text;
    }
};

} // namespace

TEST(ListingRecord, GeneratedListingsGiveThePlainRecord) {
    testsupport::TempDir dir;
    // Fewer seeds are run when testsupport::kSanitized is set.
    const uint32_t count = testsupport::kSanitized ? 150 : 600;
    for (uint32_t seed = 1; seed <= count; ++seed) {
        Generator generator(seed);
        const std::string bytes = generator.listing();
        const reference::PlainListing plain = reference::plainParseListingBytes(bytes);
        Listing lean = parseBytes(dir, bytes);
        // ASSERT stops at the first failing seed and prints it. With the same standard library, a
        // seed rebuilds the same text for debugging.
        ASSERT_EQ(listingtest::firstDifference(lean, plain), "") << "seed " << seed;
        // Offsets, not pointers: a copy and a moved listing read the same.
        const Listing copy = lean;
        // lean is moved from here and is not read after this line.
        const Listing moved = std::move(lean);
        ASSERT_EQ(listingtest::firstDifference(copy, plain), "") << "copy, seed " << seed;
        ASSERT_EQ(listingtest::firstDifference(moved, plain), "") << "moved, seed " << seed;
    }
}

TEST(ListingRecord, OddFilesGiveThePlainRecord) {
    // 70000 bytes is longer than 65535, so the parse must handle a line length and offsets beyond
    // 16 bits.
    const std::string longLine(70000, 'a');
    // The explicit length 1 is needed: built from the literal alone, the string would stop at the
    // NUL and come out empty.
    const std::string nul("\0", 1);
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty file", ""},
        {"one LF", "\n"},
        {"one CR LF", "\r\n"},
        {"a lone CR", "\r"},
        {"CR CR LF", "100: 01  nop\r\r\n101: 02  ret\r\r\n"},
        {"no final LF", "   Sub_100:\n100: 01  nop\n101: 02  ret"},
        {"last line ends in CR", "100: 01  nop\n101: 02  ret\r"},
        {"last line ends in two CRs", "100: 01  nop\n101: 02  ret\r\r"},
        {"mixed line ends", "   Sub_10:\r\n10: 01  ret\n11: 02  ld  R1,[300]\r\r\n12: 03  ret\r\n"},
        {"many empty LF lines", std::string(5000, '\n')},
        {"empty CR LF lines", "\r\n\r\n\n\r\n"},
        {"short lines, each needing a CR", "a\nb\nc\nd\ne\nf\ng\nh\ni\nj\nk\n"},
        {"duplicate addresses", "   Func_100:\n   Sub_100:\n100: 01  nop\n101: 02  inc  R1\n101: 03  ret\n101: 04  ld  R1,#1234\n"},
        {"addresses out of order",
         "   Sub_200:\n200: 01  ld  R1,[300]\n100: 02  ret\n201: 03  ret\n150: 04  ld  R2,Sub_200\n150: 05  nop\n"},
        {"one address only", "50: 01  ret\n50: 02  ret\n50: 03  ld  R1,[50]\n"},
        {"the lowest and highest addresses", "00: 01  nop\nFFFFFFFF: 02  ld  [FFFFFFFF]\n"},
        {"far apart", "10: 01  nop\n11: 01  nop\n12: 01  nop\n80000000: 02  nop\nFFFFFFF0: 03  ret\n"},
        {"strided addresses",
         "   Sub_10000:\n10000: 01  ret\n20000: 01  ret\n30000: 01  ret\n40000: 01  ld  R1,#4000\n50000: 01  ret\n"},
        {"long lines", "   Sub_100:\n100: 01  ld  " + longLine + "\n101: 02  ret  [1234]" + longLine + "\n" + longLine + "\n"},
        {"bytes of 128 and above", "   Sub_100:\n100: 01  \xc3\xa9t\xff  \x80[1234]\n101: 02  ld  \xc3" "1234\n\xff\xfe\n"},
        {"NUL bytes", "100: 01  nop " + nul + "x\n" + nul + "\n101: 02  ld  #" + nul + "1234\n"},
        {"only labels", "   Sub_100:\n   Table_80:\n   Sub_100:\n"},
        {"instructions before any label", "120: 01  ld  R1,[300]\n122: 02  ret\n124: 03  nop\n   Sub_130:\n130: 03  ld  R2,[300]\n"},
        {"banks reversed and valid", "# Bank 3FF - 200\n# Bank 1: 100 - 1FF\n100: 01  nop\n"},
        {"inner returns", "   Sub_200:\n200: 01  ret\n201: 02  ld  R1,[400]\n203: 03  ret\n204: 04  RET\n205: 05  ld  R2,#0400\n207: 06  ret\n"},
    };
    // One directory serves all cases. EXPECT rather than ASSERT lets every case run and report its
    // own difference.
    testsupport::TempDir dir;
    for (const auto& c : cases) {
        const reference::PlainListing plain = reference::plainParseListingBytes(c.bytes);
        const Listing lean = parseBytes(dir, c.bytes);
        EXPECT_EQ(listingtest::firstDifference(lean, plain), "") << c.what;
    }
}
