/*
 * Tests the logic behind the review grid, kept apart from any window. rebuildDisplayedRows turns a
 * port result's items and entries into displayed rows, filtered by six confidence check boxes and
 * a search string. The other helpers read those rows for cell texts, totals, labels, selection
 * sets, focus lookups, row colouring and the context menu. Rows hold pointers into the result's
 * items and entries, so the result must outlive the rows built from it. The fixtures come from the
 * small_port_result helpers.
 */
#include "review_rows.h"

#include <gtest/gtest.h>

#include "layout.h"
#include "small_port_result.h"

using namespace smallport;

namespace {

// One table item per confidence code 0..9 (source 0x100 + code), one
// constant whose address has no result, and a function with an axis.
PortResult everyCodeResult() {
    PortResult r;
    for (uint32_t code = 0; code < 10; ++code) {
        r.items.push_back(itemOf("XDFTABLE", "Table " + std::to_string(code), "Fuel",
                                 {entryAt(0x100 + code)}));
        // UNRESOLVED code 8 gets destination 0; every other code gets 0x2000 plus the code.
        r.results[0x100 + code] = resultOf(code, code == 8 ? 0 : 0x2000 + code);
    }
    r.items.push_back(itemOf("XDFCONSTANT", "Orphan", "Misc", {entryAt(0x300)}));
    return r;
}

// Reduces rows to their entries' source addresses in display order.
std::vector<uint32_t> shownSources(const std::vector<DisplayedRow>& rows) {
    std::vector<uint32_t> out;
    for (const DisplayedRow& row : rows) out.push_back(row.entry->address);
    return out;
}

}  // namespace

// Clearing a box hides its codes: HIGH covers 0, 1, 2, 4 and 9, REVIEW 3, MEDIUM 5, LOW 6 and
// MANUAL 7. UNRESOLVED covers code 8 and also any entry with no result at all, such as the orphan
// at 0x300.
TEST(ReviewRowsFilter, EachBoxHidesItsCodes) {
    const PortResult r = everyCodeResult();
    struct Case {
        const char* box;
        // A pointer to a RowFilter member lets a single loop clear a different box in each case.
        bool RowFilter::*flag;
        std::vector<uint32_t> shown;
    };
    const std::vector<Case> cases = {
        {"HIGH", &RowFilter::high, {0x103, 0x105, 0x106, 0x107, 0x108, 0x300}},
        {"REVIEW", &RowFilter::review,
         {0x100, 0x101, 0x102, 0x104, 0x105, 0x106, 0x107, 0x108, 0x109, 0x300}},
        {"MEDIUM", &RowFilter::medium,
         {0x100, 0x101, 0x102, 0x103, 0x104, 0x106, 0x107, 0x108, 0x109, 0x300}},
        {"LOW", &RowFilter::low,
         {0x100, 0x101, 0x102, 0x103, 0x104, 0x105, 0x107, 0x108, 0x109, 0x300}},
        {"UNRESOLVED", &RowFilter::unresolved,
         {0x100, 0x101, 0x102, 0x103, 0x104, 0x105, 0x106, 0x107, 0x109}},
        {"MANUAL", &RowFilter::manual,
         {0x100, 0x101, 0x102, 0x103, 0x104, 0x105, 0x106, 0x108, 0x109, 0x300}},
    };
    for (const Case& c : cases) {
        RowFilter filter;
        // A default RowFilter has every box set, so exactly one box is off per case.
        filter.*(c.flag) = false;
        EXPECT_EQ(shownSources(rebuildDisplayedRows(&r, filter)), c.shown) << c.box << " cleared";
    }
}

// Totals come from the result map, not from the rows. Codes 0, 1, 2 and 4 make HIGH:4, code 9 goes
// to PATTERN, and the orphan with no result adds nothing to UNRES.
TEST(ReviewRowsFilter, AllBoxesClearedShowsNothingButTotalsCountEverything) {
    const PortResult r = everyCodeResult();
    RowFilter none{false, false, false, false, false, false, ""};
    const auto rows = rebuildDisplayedRows(&r, none);
    EXPECT_TRUE(rows.empty());
    EXPECT_EQ(totalsText(&r, rows.size()),
              "Totals - HIGH:4 PATTERN:1 REVIEW:1 MEDIUM:1 LOW:1 UNRES:1 MANUAL:1   |   Shown: 0");
}

// With no result, there are no rows and the totals line is empty instead of all zeros.
TEST(ReviewRowsFilter, NoResultGivesNoRowsAndEmptyTotals) {
    EXPECT_TRUE(rebuildDisplayedRows(nullptr, RowFilter{}).empty());
    EXPECT_EQ(totalsText(nullptr, 0), "");
}

// Rows follow item order, then entry order as stored, not address order. They point at the stored
// items and entries themselves, as the pointer checks show.
TEST(ReviewRowsFilter, RowsComeInItemOrderWithOwnDataBeforeAxes) {
    PortResult r;
    r.items.push_back(itemOf("XDFTABLE", "A", "", {entryAt(0x50), entryAt(0x10, "x"), entryAt(0x30, "y")}));
    r.items.push_back(itemOf("XDFCONSTANT", "B", "", {entryAt(0x20)}));
    for (uint32_t a : {0x50u, 0x10u, 0x30u, 0x20u}) r.results[a] = resultOf(0, a + 1);
    const auto rows = rebuildDisplayedRows(&r, RowFilter{});
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(shownSources(rows), (std::vector<uint32_t>{0x50, 0x10, 0x30, 0x20}));
    EXPECT_EQ(rows[0].item, &r.items[0]);
    EXPECT_EQ(rows[2].entry, &r.items[0].entries[2]);
    EXPECT_EQ(rows[3].item, &r.items[1]);
}

// The lowered search must occur as one substring of a string joining the row's lowered title, tag,
// category, source and destination with blanks, in the order the multi-word cases show. The
// destination is written in hex even for an UNRESOLVED result with destination 0, so "0x0" finds
// the N/A row. A row with no result matches neither "0x0" nor a search ending in its source.
TEST(ReviewRowsSearch, MatchesTheJoinedLoweredFields) {
    PortResult r;
    r.items.push_back(itemOf("XDFTABLE", "Spark Advance", "Ignition", {entryAt(0x1a2b)}));
    r.items.push_back(itemOf("XDFCONSTANT", "Idle RPM", "Idle", {entryAt(0x1a2b3)}));
    r.items.push_back(itemOf("XDFFUNCTION", "Scaler", "Maths", {entryAt(0x500)}));
    r.items.push_back(itemOf("XDFCONSTANT", "Rejected", "Misc", {entryAt(0x600)}));
    r.items.push_back(itemOf("XDFCONSTANT", "No result", "Misc", {entryAt(0x700)}));
    r.results[0x1a2b] = resultOf(0, 0x9000);
    r.results[0x1a2b3] = resultOf(5, 0x9100);
    r.results[0x500] = resultOf(3, 0x1a2b);  // destination alone is 0x1a2b
    r.results[0x600] = resultOf(8, 0);
    r.results[0x600].notApplicable = true;

    struct Case {
        std::string search;
        std::vector<uint32_t> shown;
    };
    const std::vector<Case> cases = {
        {"", {0x1a2b, 0x1a2b3, 0x500, 0x600, 0x700}},
        {"xdftable", {0x1a2b}},
        {"XdfTaBLE", {0x1a2b}},
        {"0x1a2b", {0x1a2b, 0x1a2b3, 0x500}},
        {"0X1A2B", {0x1a2b, 0x1a2b3, 0x500}},
        // The trailing blank needs a following field: the destination ends the haystack.
        {"0x1a2b ", {0x1a2b}},
        // Leading blanks take part as well.
        {" 0x9100", {0x1a2b3}},
        {"0x0", {0x600}},
        {"advance xdftable ignition", {0x1a2b}},
        {"rpm xdfconstant idle 0x1a2b3 0x9100", {0x1a2b3}},
        {"maths 0x500 0x1a2b", {0x500}},
        {"no result xdfconstant misc 0x700 ", {0x700}},
        {"nothing like this", {}},
    };
    for (const Case& c : cases) {
        RowFilter filter;
        filter.searchText = c.search;
        EXPECT_EQ(shownSources(rebuildDisplayedRows(&r, filter)), c.shown) << "'" << c.search << "'";
    }
}

// Only A-Z are lowered, so the 0xC4 byte in the title must be matched byte for byte.
TEST(ReviewRowsSearch, OnlyAsciiLettersAreFolded) {
    PortResult r;
    r.items.push_back(itemOf("XDFTABLE", "Z\xC4hler", "", {entryAt(0x10)}));
    r.results[0x10] = resultOf(0, 0x20);
    RowFilter filter;
    filter.searchText = "z\xC4h";
    EXPECT_EQ(rebuildDisplayedRows(&r, filter).size(), 1u);
    filter.searchText = "z\xE4h";  // a different byte, not a folded one
    EXPECT_TRUE(rebuildDisplayedRows(&r, filter).empty());
}

// A row must pass both the boxes and the search. "table 9" matches Table 9 alone, which stays
// hidden while HIGH is off.
TEST(ReviewRowsSearch, CombinesWithTheBoxes) {
    const PortResult r = everyCodeResult();
    RowFilter filter;
    filter.high = false;
    filter.searchText = "table 9";  // code 9 shows with HIGH
    EXPECT_TRUE(rebuildDisplayedRows(&r, filter).empty());
    filter.high = true;
    EXPECT_EQ(shownSources(rebuildDisplayedRows(&r, filter)), (std::vector<uint32_t>{0x109}));
}

// The label comes from the code, with "?" for an unknown code, and at most one suffix is added.
// The N/A mark takes precedence, then auto-promoted, instruction-pattern, code-context and wide
// search, so only the first flag set in that order shows.
TEST(ReviewRowsCells, ConfidenceSuffixFollowsFlagPrecedence) {
    struct Case {
        ConfidenceCode code;
        bool notApplicable, promoted, instructionPattern, codeContext, wideSearch;
        std::string text;
    };
    const std::vector<Case> cases = {
        {0, false, false, false, false, false, "HIGH (code-xref, multi-agree)"},
        {8, true, false, false, false, false, "UNRESOLVED (marked N/A by user)"},
        {1, false, true, false, false, true, "HIGH (code-xref, single-source) (auto-promoted)"},
        {8, true, true, true, true, true, "UNRESOLVED (marked N/A by user)"},
        {5, false, false, true, true, true, "MEDIUM (weak evidence + content/size match) (instruction-pattern)"},
        {3, false, false, false, true, true, "REVIEW (conflicting/weak evidence) (code-context)"},
        {6, false, false, false, false, true, "LOW (interpolated, unverified) (wide search)"},
        {9, false, false, false, false, false, "HIGH (data-pattern confirmed)"},
        {12, false, false, false, false, true, "? (wide search)"},
    };
    for (const Case& c : cases) {
        AddrResult a = resultOf(c.code, 0x10);
        a.notApplicable = c.notApplicable;
        a.promoted = c.promoted;
        a.instructionPattern = c.instructionPattern;
        a.codeContext = c.codeContext;
        a.wideSearch = c.wideSearch;
        a.inSequence = true;  // never a suffix
        EXPECT_EQ(confidenceCellText(&a), c.text);
    }
}

// Columns 0 to 6 are tag, title, category, axis, source, destination and confidence. The first
// entry has an empty axis cell, and an UNRESOLVED row shows "-" as its destination.
TEST(ReviewRowsCells, EveryColumnOfARow) {
    PortResult r;
    r.items.push_back(itemOf("XDFTABLE", "Boost Target", "Turbo",
                             {entryAt(0x1a2b0), entryAt(0x1c000, "x")}));
    r.results[0x1a2b0] = resultOf(2, 0x3f00);
    r.results[0x1c000] = resultOf(8, 0x1234);  // a stale destination never shows
    const auto rows = rebuildDisplayedRows(&r, RowFilter{});
    ASSERT_EQ(rows.size(), 2u);
    const std::vector<std::string> first = {"XDFTABLE", "Boost Target", "Turbo", "", "0x1a2b0",
                                            "0x3f00", "HIGH (code-xref, majority)"};
    const std::vector<std::string> second = {"XDFTABLE", "Boost Target", "Turbo", "x", "0x1c000",
                                             "-", "UNRESOLVED"};
    for (int32_t c = 0; c < 7; ++c) {
        EXPECT_EQ(gridCellText(r, rows[0], c), first[static_cast<size_t>(c)]) << c;
        EXPECT_EQ(gridCellText(r, rows[1], c), second[static_cast<size_t>(c)]) << c;
    }
    // A resolved row whose destination is 0 still shows it.
    r.results[0x1a2b0].dstAddress = 0;
    EXPECT_EQ(gridCellText(r, rows[0], 5), "0x0");
}

// Widths are scaled from the base widths in gridColumns; at 1.5 every width is exact, for example
// 90 x 1.5 = 135.
TEST(ReviewRowsCells, ColumnsAndScaledWidths) {
    std::vector<std::string> titles;
    std::vector<int32_t> at1, at125, at15;
    for (const GridColumn& c : gridColumns()) {
        titles.push_back(c.title);
        at1.push_back(scaledLength(static_cast<float>(c.width), 1.0f));
        at125.push_back(scaledLength(static_cast<float>(c.width), 1.25f));
        at15.push_back(scaledLength(static_cast<float>(c.width), 1.5f));
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"Tag", "Title", "Category", "Axis", "Src Addr",
                                                "Dst Addr", "Confidence"}));
    EXPECT_EQ(at1, (std::vector<int32_t>{90, 300, 150, 40, 90, 90, 260}));
    // 112.5 and 187.5 round away from zero.
    EXPECT_EQ(at125, (std::vector<int32_t>{113, 375, 188, 50, 113, 113, 325}));
    EXPECT_EQ(at15, (std::vector<int32_t>{135, 450, 225, 60, 135, 135, 390}));
}

// Totals walk the result map, so 0x10, shown by two rows, counts once as HIGH, and 0x60, shown by
// none, still counts. Six entries give five rows because the entry with unknown code 11 is in no
// box.
TEST(ReviewRowsTotals, BucketsCountAddressesAndShownCountsRows) {
    PortResult r;
    // Two entries share 0x10; code 9 goes to PATTERN, code 7 to MANUAL, an unknown code nowhere.
    r.items.push_back(itemOf("XDFTABLE", "A", "", {entryAt(0x10), entryAt(0x20, "x")}));
    r.items.push_back(itemOf("XDFCONSTANT", "B", "", {entryAt(0x10)}));
    r.items.push_back(itemOf("XDFCONSTANT", "C", "", {entryAt(0x30)}));
    r.items.push_back(itemOf("XDFCONSTANT", "D", "", {entryAt(0x40)}));
    r.items.push_back(itemOf("XDFCONSTANT", "E", "", {entryAt(0x50)}));
    r.results[0x10] = resultOf(4, 0x1);
    r.results[0x20] = resultOf(9, 0x2);
    r.results[0x30] = resultOf(7, 0x3);
    r.results[0x40] = resultOf(8, 0x0);
    r.results[0x50] = resultOf(11, 0x5);
    r.results[0x60] = resultOf(9, 0x6);  // no entry shows it, still counted
    const auto rows = rebuildDisplayedRows(&r, RowFilter{});
    EXPECT_EQ(totalsText(&r, rows.size()),
              "Totals - HIGH:1 PATTERN:2 REVIEW:0 MEDIUM:0 LOW:0 UNRES:1 MANUAL:1   |   Shown: 5");
}

// Only a count of exactly 1 takes the singular.
TEST(ReviewRowsLabels, SelectionCount) {
    EXPECT_EQ(selectionCountText(0), "0 rows selected");
    EXPECT_EQ(selectionCountText(1), "1 row selected");
    EXPECT_EQ(selectionCountText(2), "2 rows selected");
    EXPECT_EQ(selectionCountText(11), "11 rows selected");
}

// The label needs a row index inside the rows and a non-null focused result. The axis appears only
// for axis rows, and the destination only for the resolved row. A previewed candidate replaces or
// adds the destination with its own address, marked as previewing. Quotes inside the title are
// printed as they are.
TEST(ReviewRowsLabels, FocusedRowLine) {
    PortResult r;
    r.items.push_back(itemOf("XDFTABLE", "Main \"Fuel\"", "Fuel", {entryAt(0x1000), entryAt(0x1100, "y")}));
    r.results[0x1000] = resultOf(1, 0x2000);
    r.results[0x1100] = resultOf(8, 0x0);
    const auto rows = rebuildDisplayedRows(&r, RowFilter{});
    const Candidate preview = candidateOf(0x2abc, 0.5, "xref-weak");
    AddrResult* first = &r.results[0x1000];
    AddrResult* second = &r.results[0x1100];

    struct Case {
        int32_t row;
        const AddrResult* focused;
        const Candidate* previewed;
        std::string text;
    };
    const std::vector<Case> cases = {
        {0, first, nullptr, "Selected: [XDFTABLE] \"Main \"Fuel\"\"   src=0x1000   dst=0x2000"},
        {0, first, &preview, "Selected: [XDFTABLE] \"Main \"Fuel\"\"   src=0x1000   dst(previewing)=0x2abc"},
        {1, second, nullptr, "Selected: [XDFTABLE] \"Main \"Fuel\"\"  axis=y   src=0x1100"},
        {1, second, &preview, "Selected: [XDFTABLE] \"Main \"Fuel\"\"  axis=y   src=0x1100   dst(previewing)=0x2abc"},
        {-1, first, nullptr, "Selected: (none - choose a row above)"},
        {2, first, nullptr, "Selected: (none - choose a row above)"},
        {0, nullptr, &preview, "Selected: (none - choose a row above)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(selectedLabelText(rows, c.row, c.focused, c.previewed), c.text) << c.row;
}

// rowAddresses collapses row indices to a set of source addresses. rowsWithAddresses maps that set
// back to every row index carrying one of those addresses, in ascending order, so rows sharing an
// address are selected together.
TEST(ReviewRowsSelection, AddressesCollapseAndReselectCoversSharedRows) {
    PortResult r;
    r.items.push_back(itemOf("XDFTABLE", "A", "", {entryAt(0x10), entryAt(0x20, "x")}));
    r.items.push_back(itemOf("XDFCONSTANT", "B", "", {entryAt(0x10)}));
    r.items.push_back(itemOf("XDFCONSTANT", "C", "", {entryAt(0x30)}));
    for (uint32_t a : {0x10u, 0x20u, 0x30u}) r.results[a] = resultOf(0, a);
    const auto rows = rebuildDisplayedRows(&r, RowFilter{});
    ASSERT_EQ(rows.size(), 4u);

    // Index 2 shares 0x10 with index 0; indices outside the rows are ignored.
    const std::set<uint32_t> picked = rowAddresses(rows, {0, 2, 3, 9, -1});
    EXPECT_EQ(picked, (std::set<uint32_t>{0x10, 0x30}));
    // Selecting only row 0 re-selects row 2 as well.
    EXPECT_EQ(rowsWithAddresses(rows, rowAddresses(rows, {0})), (std::vector<int32_t>{0, 2}));
    EXPECT_TRUE(rowsWithAddresses(rows, {}).empty());
}

// findDisplayedRow compares item and entry pointers, not addresses. With REVIEW off, row 1 (0x20)
// drops out and B moves to index 1. With HIGH off, both 0x10 rows are hidden, so B is not found.
TEST(ReviewRowsFocus, FocusedRowIsFoundAgainByItemAndEntry) {
    PortResult r;
    r.items.push_back(itemOf("XDFTABLE", "A", "", {entryAt(0x10), entryAt(0x20, "x")}));
    r.items.push_back(itemOf("XDFCONSTANT", "B", "", {entryAt(0x10)}));
    r.results[0x10] = resultOf(0, 0x1);
    r.results[0x20] = resultOf(3, 0x2);
    const auto all = rebuildDisplayedRows(&r, RowFilter{});
    // Focus the constant B (index 2), which shares its address with row 0.
    const DisplayedRow focused = all[2];
    RowFilter noReview;
    noReview.review = false;
    const auto fewer = rebuildDisplayedRows(&r, noReview);
    EXPECT_EQ(findDisplayedRow(fewer, focused.item, focused.entry), 1);
    RowFilter noHigh;
    noHigh.high = false;
    EXPECT_EQ(findDisplayedRow(rebuildDisplayedRows(&r, noHigh), focused.item, focused.entry), -1);
    EXPECT_EQ(findDisplayedRow(all, nullptr, nullptr), -1);
}

// A row is green only when its entry's result exists and has inSequence. A row index outside the
// rows, or a null result, gives false.
TEST(ReviewRowsDraw, OnlyDisplayedInSequenceRowsAreGreen) {
    PortResult r;
    r.items.push_back(itemOf("XDFTABLE", "A", "", {entryAt(0x10), entryAt(0x20, "x")}));
    r.items.push_back(itemOf("XDFCONSTANT", "B", "", {entryAt(0x30)}));
    r.results[0x10] = resultOf(0, 0x1);
    r.results[0x10].inSequence = true;
    r.results[0x20] = resultOf(0, 0x2);
    const auto rows = rebuildDisplayedRows(&r, RowFilter{});
    EXPECT_TRUE(rowDrawnInSequence(&r, rows, 0));
    EXPECT_FALSE(rowDrawnInSequence(&r, rows, 1));
    EXPECT_FALSE(rowDrawnInSequence(&r, rows, 2));  // no result
    EXPECT_FALSE(rowDrawnInSequence(&r, rows, 3));
    EXPECT_FALSE(rowDrawnInSequence(&r, rows, -1));
    EXPECT_FALSE(rowDrawnInSequence(nullptr, rows, 0));
}

// In these cases, Use Selected Alternate is enabled exactly when a candidate is previewed, and
// Mark Verified As-Is exactly when the focused result is resolved. Both batch items need at least
// one selected row, and the count ending uses the singular only for 1.
TEST(ReviewRowsMenu, TextsAndGreyedItems) {
    AddrResult resolved = resultOf(0, 0x10);
    AddrResult unresolved = resultOf(8, 0);
    const Candidate preview = candidateOf(0x10, 1.0, "manual");
    struct Case {
        const Candidate* previewed;
        const AddrResult* focused;
        size_t selected;
        std::vector<bool> enabled;  // 5001, 5002, 5003, 5004
        std::string ending;
    };
    const std::vector<Case> cases = {
        {nullptr, nullptr, 0, {false, false, false, false}, "(0 rows)"},
        {&preview, &resolved, 1, {true, true, true, true}, "(1 row)"},
        {nullptr, &unresolved, 7, {false, false, true, true}, "(7 rows)"},
        {&preview, &unresolved, 2, {true, false, true, true}, "(2 rows)"},
    };
    for (const Case& c : cases) {
        const auto items = gridContextMenuItems(c.previewed, c.focused, c.selected);
        ASSERT_EQ(items.size(), 5u);
        EXPECT_EQ(items[0].id, 5001u);
        EXPECT_EQ(items[0].text, "Use Selected Alternate");
        EXPECT_EQ(items[1].id, 5002u);
        EXPECT_EQ(items[1].text, "Mark Verified As-Is (this row)");
        EXPECT_TRUE(items[2].separator);
        EXPECT_EQ(items[3].id, 5003u);
        EXPECT_EQ(items[3].text, "Mark Selected Verified As-Is " + c.ending);
        EXPECT_EQ(items[4].id, 5004u);
        EXPECT_EQ(items[4].text, "Mark Selected as Not Applicable / Remove from Port " + c.ending);
        EXPECT_EQ((std::vector<bool>{items[0].enabled, items[1].enabled, items[3].enabled,
                                     items[4].enabled}),
                  c.enabled)
            << c.ending;
    }
}

// Only the point (-1, -1) means the menu came from the keyboard; any other negative point is a
// real screen position. clientCentre takes the middle of the rectangle from (0, 0) to (801, 301)
// with integer division, giving 400 and 150.
TEST(ReviewRowsMenu, KeyboardMenuOpensAtTheClientCentre) {
    EXPECT_TRUE(contextMenuFromKeyboard(-1, -1));
    EXPECT_FALSE(contextMenuFromKeyboard(-1, 0));
    EXPECT_FALSE(contextMenuFromKeyboard(-2, -1));  // a point left of a second screen
    const ClientCentre c = clientCentre(0, 0, 801, 301);
    EXPECT_EQ(c.x, 400);
    EXPECT_EQ(c.y, 150);
}
