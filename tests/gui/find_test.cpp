/*
 * Tests the text search used in the source and destination panes, and the pane context menu.
 * Matching runs on text lowered once by toLowerCopy. rebuildFindMatches keeps the match offsets in
 * a FindCache keyed by the exact term, and stepFind and findStatusLabels read and move its current
 * index. Both return label updates that the window applies only for the fields they mark as set.
 * Search needs a port result, and rebuilding without one clears the cache.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "find_logic.h"
#include "mapping_memory.h"

namespace {

// Five occurrences of "mov" in mixed case, offsets 0, 10, 20, 30, 40.
const std::string kText = "MOV r1,r2\nmov r3,r4\nMoV r5,r6\nmov r7,r8\nmOv r9,ra\nldb r1,[r2]\n";

// Holds the status and hint texts as the window would show them, so label updates can be followed
// across several calls.
struct Labels {
    std::string status;
    std::string hint;
};

// Applies label updates the way the window does: an unset flag keeps the label.
void apply(Labels& shown, const FindLabels& update) {
    if (update.setStatus) shown.status = update.status;
    if (update.setHint) shown.hint = update.hint;
}

TEST(FindMatching, NonOverlappingOccurrences) {
    struct Case {
        std::string haystack;
        std::string needle;
        std::vector<uint32_t> offsets;
    };
    // After a match the scan resumes past its end. In aaaaa the matches are 0 and 2 and the
    // trailing a is left over; in abcabcab the abcab at 3 is skipped because it overlaps the one
    // at 0. An empty needle or haystack gives no offsets, and CR LF is matched as two ordinary
    // bytes.
    const Case cases[] = {
        {"aaaa", "aa", {0, 2}},
        {"aaaaa", "aa", {0, 2}},
        {"abcabcab", "abcab", {0}},
        {"xyz", "q", {}},
        {"xyz", "", {}},
        {"", "a", {}},
        {"ab\r\ncd", "b\r\nc", {1}},
    };
    for (const Case& c : cases) EXPECT_EQ(findAllOccurrences(c.haystack, c.needle), c.offsets) << c.needle;
}

TEST(FindMatching, FoldsOnlyAsciiLetters) {
    // The lowered text is stb r4a,[ then two non-ASCII bytes at offsets 9 and 10, then ]  stb,
    // with the second stb at 14. Each of those two bytes matches only at its own offset, so
    // neither the lowering nor the term folds them into each other.
    const std::string text = toLowerCopy("Stb R4A,[\xC4\xE4]  STB");
    FindCache cache;
    ASSERT_TRUE(rebuildFindMatches(cache, true, "sTb", text));
    EXPECT_EQ(cache.matches, (std::vector<uint32_t>{0, 14}));
    ASSERT_TRUE(rebuildFindMatches(cache, true, "\xC4", text));
    EXPECT_EQ(cache.matches, std::vector<uint32_t>{9});
    ASSERT_TRUE(rebuildFindMatches(cache, true, "\xE4", text));
    EXPECT_EQ(cache.matches, std::vector<uint32_t>{10});
}

TEST(FindMatching, RebuildOnlyWhenTermOrResultChanged) {
    const std::string lowered = toLowerCopy(kText);
    FindCache cache;
    EXPECT_TRUE(rebuildFindMatches(cache, true, "mov", lowered));
    cache.current = 3;
    // The return value says whether the matches were recomputed. The same term on the same result
    // returns false and keeps current, so a walk through the matches is not lost.
    EXPECT_FALSE(rebuildFindMatches(cache, true, "mov", lowered));
    EXPECT_EQ(cache.current, 3);
    // Case counts for the term: the same matches, the current one forgotten.
    EXPECT_TRUE(rebuildFindMatches(cache, true, "MOV", lowered));
    EXPECT_EQ(cache.matches, (std::vector<uint32_t>{0, 10, 20, 30, 40}));
    EXPECT_EQ(cache.current, -1);
    EXPECT_EQ(cache.term, "MOV");
    // A new result invalidates the cache; the term stays.
    cache.current = 1;
    invalidateFindCache(cache);
    EXPECT_TRUE(cache.matches.empty());
    EXPECT_EQ(cache.current, -1);
    EXPECT_EQ(cache.term, "MOV");
    EXPECT_TRUE(rebuildFindMatches(cache, true, "MOV", lowered));
    EXPECT_EQ(cache.matches.size(), 5u);
    // Without a result nothing is kept.
    EXPECT_FALSE(rebuildFindMatches(cache, false, "MOV", lowered));
    EXPECT_TRUE(cache.matches.empty());
    EXPECT_FALSE(cache.valid);
    // An empty term counts as computed, with no match.
    EXPECT_TRUE(rebuildFindMatches(cache, true, "", lowered));
    EXPECT_TRUE(cache.valid);
    EXPECT_TRUE(cache.matches.empty());
}

TEST(FindStepping, CyclicStepsAndStatus) {
    const std::string lowered = toLowerCopy(kText);
    struct Step {
        bool next;
        uint32_t offset;
        const char* status;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
    };
    // Before any step current is -1, so next lands on the first match, prev lands on the last, and
    // stepping past either end wraps around. The status shows the 1-based position, e.g. offset 40
    // is 5 of 5.
    const Case cases[] = {
        {"next right after typing", {{true, 0, "1 of 5"}, {true, 10, "2 of 5"}}},
        {"prev right after typing", {{false, 40, "5 of 5"}, {false, 30, "4 of 5"}}},
        {"next on the fifth wraps",
         {{false, 40, "5 of 5"}, {true, 0, "1 of 5"}, {false, 40, "5 of 5"}}},
    };
    for (const Case& c : cases) {
        FindCache cache;
        Labels shown;
        // The trailing false asks for the status as after typing, which reports the total and the
        // jump hint rather than a position.
        apply(shown, findStatusLabels(cache, true, "mov", lowered, false));
        EXPECT_EQ(shown.status, "5 results") << c.what;
        EXPECT_EQ(shown.hint, "Next/Prev to jump.") << c.what;
        for (const Step& step : c.steps) {
            const FindStepOutcome outcome = stepFind(cache, true, "mov", lowered, step.next);
            ASSERT_TRUE(outcome.moved) << c.what;
            EXPECT_EQ(outcome.offset, step.offset) << c.what;
            EXPECT_EQ(outcome.length, 3u) << c.what;
            apply(shown, outcome.labels);
            EXPECT_EQ(shown.status, step.status) << c.what;
            EXPECT_EQ(shown.hint, "Next/Prev to step through.") << c.what;
        }
    }
}

TEST(FindStepping, SingleMatchStaysPut) {
    const std::string lowered = toLowerCopy(kText);
    FindCache cache;
    Labels shown;
    // ldb occurs once, at offset 50 after five 10-byte lines. With one match both directions stay
    // there and the count is singular.
    apply(shown, findStatusLabels(cache, true, "LDB", lowered, false));
    EXPECT_EQ(shown.status, "1 result");
    for (bool next : {true, false, true}) {
        const FindStepOutcome outcome = stepFind(cache, true, "LDB", lowered, next);
        ASSERT_TRUE(outcome.moved);
        EXPECT_EQ(outcome.offset, 50u);
        apply(shown, outcome.labels);
        EXPECT_EQ(shown.status, "1 of 1");
    }
}

TEST(FindStepping, CaseChangeForgetsCurrentMatch) {
    const std::string lowered = toLowerCopy(kText);
    FindCache cache;
    stepFind(cache, true, "mov", lowered, true);
    stepFind(cache, true, "mov", lowered, true);
    Labels shown;
    // A focus change with the same term keeps the place.
    apply(shown, findStatusLabels(cache, true, "mov", lowered, false));
    EXPECT_EQ(shown.status, "5 results");
    EXPECT_EQ(cache.current, 1);
    apply(shown, findStatusLabels(cache, true, "MOV", lowered, false));
    EXPECT_EQ(shown.status, "5 results");
    EXPECT_EQ(shown.hint, "Next/Prev to jump.");
    EXPECT_EQ(cache.current, -1);
    // A status asked for as after a step, with no current match, still counts.
    apply(shown, findStatusLabels(cache, true, "MOV", lowered, true));
    EXPECT_EQ(shown.status, "5 results");
    // With current back at -1, next starts again from the first match at offset 0.
    const FindStepOutcome outcome = stepFind(cache, true, "MOV", lowered, true);
    EXPECT_EQ(outcome.offset, 0u);
}

TEST(FindStepping, NoMatchEmptyTermAndNoResult) {
    const std::string lowered = toLowerCopy(kText);
    FindCache cache;
    Labels shown{"Ready", "Click a pane, then type to search."};

    // A term with no match sets both labels, and a step leaves them as they were.
    apply(shown, findStatusLabels(cache, true, "zzz", lowered, false));
    EXPECT_EQ(shown.status, "0 results");
    EXPECT_EQ(shown.hint, "Try another term.");
    FindStepOutcome outcome = stepFind(cache, true, "zzz", lowered, true);
    EXPECT_FALSE(outcome.moved);
    apply(shown, outcome.labels);
    EXPECT_EQ(shown.status, "0 results");
    EXPECT_EQ(shown.hint, "Try another term.");

    // An empty term resets the status to Ready. Stepping with it changes only the hint and leaves
    // setStatus unset.
    apply(shown, findStatusLabels(cache, true, "", lowered, false));
    EXPECT_EQ(shown.status, "Ready");
    EXPECT_EQ(shown.hint, "Type to search.");
    outcome = stepFind(cache, true, "", lowered, false);
    EXPECT_FALSE(outcome.moved);
    EXPECT_FALSE(outcome.labels.setStatus);
    apply(shown, outcome.labels);
    EXPECT_EQ(shown.status, "Ready");
    EXPECT_EQ(shown.hint, "Type something to find first.");

    // Old matches are planted in the cache to show that, without a port result, both calls ignore
    // them. The status asks for a port, the hint flag stays unset so the previous hint remains,
    // and nothing moves.
    cache.valid = true;
    cache.matches = {1, 2};
    for (bool stepped : {false, true}) {
        Labels before{"3 of 5", "Next/Prev to step through."};
        apply(before, findStatusLabels(cache, false, "mov", lowered, stepped));
        EXPECT_EQ(before.status, "Run a port first");
        EXPECT_EQ(before.hint, "Next/Prev to step through.");
    }
    cache.valid = true;
    cache.matches = {1, 2};
    outcome = stepFind(cache, false, "mov", lowered, true);
    EXPECT_FALSE(outcome.moved);
    EXPECT_EQ(outcome.labels.status, "Run a port first");
    EXPECT_FALSE(outcome.labels.setHint);
}

TEST(PaneMenu, SelectionAndLabels) {
    const std::string text = "0123456789";
    struct Case {
        uint32_t start;
        uint32_t end;
        bool selected;
        std::string selection;
    };
    // A selection is the half-open range from start to end. An empty or reversed range, or one
    // ending past the text, returns false and leaves the output untouched.
    const Case cases[] = {
        {2, 5, true, "234"},
        {0, 10, true, "0123456789"},
        {5, 5, false, ""},
        {6, 5, false, ""},
        {8, 11, false, ""},  // past the end of the text
    };
    for (const Case& c : cases) {
        std::string selection = "unchanged";
        ASSERT_EQ(paneSelectionText(text, c.start, c.end, selection), c.selected) << c.start << "-" << c.end;
        EXPECT_EQ(selection, c.selected ? c.selection : "unchanged");
    }

    // 50 characters across a line break: 40 shown, the break as blanks.
    const std::string fifty = std::string(20, 'a') + "\r\n" + std::string(28, 'b');
    ASSERT_EQ(fifty.size(), 50u);
    // The label keeps the first 40 characters, turns each CR and LF into a blank, and adds ...
    // only when text was cut; exactly 40 characters come back whole.
    EXPECT_EQ(paneMenuLabel(fifty), std::string(20, 'a') + "  " + std::string(18, 'b') + "...");
    EXPECT_EQ(paneMenuLabel(std::string(40, 'x')), std::string(40, 'x'));
    EXPECT_EQ(paneMenuLabel("a\nb\rc"), "a b c");

    // The first argument picks Source or Destination, and the pane title follows the quoted
    // selection in parentheses.
    EXPECT_EQ(paneSearchItemText(true, "ldb R4a", "Source Calling Code"),
              "Search in Source for \"ldb R4a\" (Source Calling Code)");
    EXPECT_EQ(paneSearchItemText(false, "ldb R4a", "Destination Calling Code"),
              "Search in Destination for \"ldb R4a\" (Destination Calling Code)");
}

} // namespace
