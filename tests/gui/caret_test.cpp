/*
 * Tests addressAtCaret, which turns a caret's text offset in a listing into the byte address under
 * it, and the pane description table with its header texts. ListingBuilder appends lines and
 * returns each line's start offset, so that cases can name offsets relative to a line. An offset
 * inside an instruction's hex-byte field names the byte under it. Any other offset on an
 * instruction or label line names the line's address, and other lines give 0.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "caret_logic.h"

namespace {

// A listing built line by line the way the parser lays it out: raw lines
// joined by CR LF, instruction lines indexed by address.
struct ListingBuilder {
    // The text holds every line joined by CR LF, lineStarts the offset of each line, and rawLines
    // one entry per line.
    Listing listing;

    uint32_t add(const std::string& text, uint32_t address, bool isLabel) {
        // Read before the text is appended, so the value returned is the offset of the line's
        // first character.
        const uint32_t start = static_cast<uint32_t>(listing.text.size());
        listing.lineStarts.push_back(start);
        listing.rawLines.push_back(RawLine{address, isLabel});
        listing.text += text + "\r\n";
        return start;
    }
    uint32_t other(const std::string& text) { return add(text, 0, false); }
    uint32_t label(const std::string& text, uint32_t address) { return add(text, address, true); }
    uint32_t instruction(const std::string& text, uint32_t address, int32_t bytesColumn, int32_t bytesWidth,
                         int32_t byteCount) {
        ListingLine line;
        line.address = address;
        line.bytesColumn = bytesColumn;
        line.bytesWidth = bytesWidth;
        line.byteCount = byteCount;
        // The raw-line index is read before add pushes this line, so it points at the raw line
        // about to be added.
        line.rawLine = static_cast<uint32_t>(listing.rawLines.size());
        listing.lines.push_back(line);
        // Called after each instruction is added, so lookups see every instruction added so far.
        buildLineIndex(listing);
        return add(text, address, false);
    }
};

TEST(AddressAtCaret, MapsCaretToByteAddress) {
    ListingBuilder b;
    const uint32_t bank = b.other("# Bank 8: 1000 - 2fff");
    const uint32_t blank = b.other("");
    const uint32_t label = b.label("   Sub_0ff0:", 0x0ff0);
    // Hex-byte field "b3,6c,3c,4a" at column 8, 11 characters wide, 4 bytes.
    const uint32_t ldb = b.instruction("1000:   b3,6c,3c,4a  ldb   R4a,[R6c+3c]", 0x1000, 8, 11, 4);
    // A field wider than its bytes need: the caret past the last byte's three
    // characters still names the last byte.
    const uint32_t wide = b.instruction("2000: 1234,56  func", 0x2000, 6, 7, 2);
    // An instruction whose byte field was not located.
    const uint32_t noField = b.instruction("2100: 12  nop", 0x2100, -1, 0, 1);
    // A raw instruction line whose address the instruction index does not hold.
    const uint32_t unindexed = b.add("2200: 34  nop", 0x2200, false);
    const uint32_t last = b.other("; end");

    struct Case {
        const char* what;
        uint32_t offset;
        uint32_t address;
    };
    const Case cases[] = {
        {"bank header", bank + 3, 0},
        {"blank line", blank, 0},
        {"label line", label + 5, 0x0ff0},
        {"address column", ldb + 2, 0x1000},
        {"blank before the field", ldb + 7, 0x1000},
        {"first digit of byte 0", ldb + 8, 0x1000},
        {"comma after byte 0", ldb + 10, 0x1000},
        {"first digit of byte 1", ldb + 11, 0x1001},
        {"second digit of byte 2", ldb + 15, 0x1002},
        {"last character of the field", ldb + 18, 0x1003},
        {"end of the field", ldb + 19, 0x1000},
        {"inside the mnemonic", ldb + 22, 0x1000},
        {"on the line's CR", ldb + 40, 0x1000},
        {"wide field, first byte", wide + 8, 0x2000},
        {"wide field, past the last byte", wide + 12, 0x2001},
        {"no byte field", noField + 6, 0x2100},
        {"not in the instruction index", unindexed + 6, 0x2200},
        {"trailing text line", last + 1, 0},
        {"past the end of the text", 100000, 0},
    };
    // Offset 12 of the wide field gives (12 - 6) / 3 = 2, one past the last byte, and still names
    // byte 1. Every offset past the whole text, as in the last case, gives 0.
    for (const Case& c : cases) EXPECT_EQ(addressAtCaret(b.listing, c.offset), c.address) << c.what;
}

TEST(AddressAtCaret, EmptyListingAndZeroByteCount) {
    // An empty listing gives 0 for any offset.
    EXPECT_EQ(addressAtCaret(Listing{}, 0), 0u);
    ListingBuilder b;
    // A byte field with no bytes counted names the instruction's own address.
    const uint32_t start = b.instruction("3000: 12  nop", 0x3000, 6, 2, 0);
    EXPECT_EQ(addressAtCaret(b.listing, start + 6), 0x3000u);
    // The last line of a listing without a trailing text line.
    EXPECT_EQ(addressAtCaret(b.listing, start + 200), 0x3000u);
}

// The cursor suffix appears only for a nonzero address, written in lowercase hex without padding
// after three blanks. The active prefix names the side that the pane description marks.
TEST(PaneHeaders, HeaderTexts) {
    struct Case {
        int pane;
        uint32_t address;
        bool active;
        std::string text;
    };
    const Case cases[] = {
        {1037, 0, false, "Source data (raw bytes at source address):"},
        {1037, 0x1002, true, ">>> ACTIVE (Source find searches here) >>> Source data (raw bytes at source address):   [cursor: 0x1002]"},
        {1038, 0xabc, false, "Destination data (raw bytes at candidate address):   [cursor: 0xabc]"},
        {1040, 0, true, ">>> ACTIVE (Destination find searches here) >>> Destination calling code (aligned instruction):"},
        {1039, 0, true, ">>> ACTIVE (Source find searches here) >>> Source calling code (instruction that references it):"},
    };
    for (const Case& c : cases) {
        // Unknown ids give null, and the ASSERT stops the case before it is dereferenced.
        const PaneDescription* pane = findPaneDescription(c.pane);
        ASSERT_NE(pane, nullptr);
        EXPECT_EQ(paneHeaderText(pane->caption, c.address, c.active, pane->sourceSide), c.text);
    }
}

// The table holds four panes in id order. Each header id is its pane id plus 26, and both data
// panes name 1037 and 1038 as their pair, both code panes 1039 and 1040.
TEST(PaneHeaders, PanesHeadersAndPairs) {
    struct Case {
        int pane;
        int header;
        bool sourceSide;
        const char* name;
        int sourceMember;
        int destinationMember;
    };
    const Case cases[] = {
        {1037, 1063, true, "Source Data", 1037, 1038},
        {1038, 1064, false, "Destination Data", 1037, 1038},
        {1039, 1065, true, "Source Calling Code", 1039, 1040},
        {1040, 1066, false, "Destination Calling Code", 1039, 1040},
    };
    ASSERT_EQ(paneDescriptionCount(), 4);
    for (int i = 0; i < 4; ++i) {
        const Case& c = cases[i];
        const PaneDescription& pane = paneDescriptions()[i];
        EXPECT_EQ(pane.paneId, c.pane);
        EXPECT_EQ(pane.headerId, c.header);
        EXPECT_EQ(pane.sourceSide, c.sourceSide);
        EXPECT_STREQ(pane.displayName, c.name);
        EXPECT_EQ(pane.sourceMember, c.sourceMember);
        EXPECT_EQ(pane.destinationMember, c.destinationMember);
    }
    // The ids on either side of the range give null.
    EXPECT_EQ(findPaneDescription(1036), nullptr);
    EXPECT_EQ(findPaneDescription(1041), nullptr);
}

} // namespace
