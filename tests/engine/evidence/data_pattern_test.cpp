/*
 * Fixes the data-pattern evidence code to exact numbers and exact note texts. Small listings built
 * with the xreftest helpers feed contextSimilarity and codeShapeSimilarity, the three plausibility
 * checks on destination labels, and the two grading passes runDataPatternCheck and
 * runConflictPairTieBreak, which change an AddrResult in place. The grading tests share one
 * ShapeWorld whose destination regions have known shape scores against two source tables, so each
 * case can name candidates by address and predict whether they are reordered, re-graded or
 * annotated. Every table-driven case prints its name on failure, and candidate lists are compared
 * as strings of hex address and score rounded to two places.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/evidence/xref_test_listings.h"
#include "evidence/data_pattern.h"

namespace {

using xreftest::DataLine;
using xreftest::append;
using xreftest::dataRegion;
using xreftest::ins;
using xreftest::label;
using xreftest::listingOf;
using xreftest::repeatLine;

// Builds a one-byte context line that carries a value only when hasValue is set, so line("byte")
// and line("byte", true, 0) are different inputs below.
ContextLine line(const std::string& mnemonic, bool hasValue = false, double value = 0.0) {
    ContextLine c;
    c.mnemonic = mnemonic;
    c.byteCount = 1;
    c.hasValue = hasValue;
    c.value = value;
    return c;
}

std::vector<ContextLine> lines(size_t n, const ContextLine& l) { return std::vector<ContextLine>(n, l); }

TEST(DataPatternSimilarity, ContextSimilarity) {
    struct Case {
        const char* name;
        std::vector<ContextLine> a;
        std::vector<ContextLine> b;
        double expected;
    };
    // mixed8 and plain8 begin with the same four lines as the shorter side of the second and third
    // cases; the two differ only in having values.
    std::vector<ContextLine> mixed8 = lines(4, line("byte", true, 7));
    append(mixed8, lines(4, line("word", true, 9)));
    std::vector<ContextLine> plain8 = lines(4, line("byte"));
    append(plain8, lines(4, line("word")));
    // The expectations are written as a length factor, 0.5 + 0.5 x shorter/longer (0.75 for 4
    // lines against 8), times a line part of 0.55 for matching mnemonics plus 0.45 for value
    // closeness. In the values-only case, 1 - 16/64 equals the 0.75 used for 64 against 48.
    const std::vector<Case> cases = {
        {"identical valued", lines(5, line("byte", true, 42)), lines(5, line("byte", true, 42)), 1.0},
        {"4 of 8 agree, valued", lines(4, line("byte", true, 7)), mixed8, (0.5 * 0.5 + 0.5) * 1.0},
        {"4 of 8 agree, no values", lines(4, line("byte")), plain8, 0.75 * 0.55},
        {"empty side", {}, lines(3, line("byte", true, 1)), 0.0},
        {"both values zero match perfectly", {line("byte", true, 0)}, {line("byte", true, 0)}, 1.0},
        {"values both near zero but apart", {line("byte", true, -8e-10)}, {line("byte", true, 8e-10)},
         0.55 + 0.45 * 0.5},
        {"closeness is not below zero", {line("byte", true, 10)}, {line("byte", true, -10)}, 0.55},
        {"one side valued only: value part 0", {line("byte", true, 5)}, {line("byte")}, 0.55},
        {"values count without mnemonics", {line("ldb", true, 64)}, {line("stb", true, 48)}, 0.45 * 0.75},
        {"mnemonics are case-sensitive", {line("byte")}, {line("BYTE")}, 0.0},
    };
    // Each case also runs with its arguments swapped, so every expectation also asserts that the
    // similarity is symmetric.
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(contextSimilarity(c.a, c.b), c.expected) << c.name;
        EXPECT_DOUBLE_EQ(contextSimilarity(c.b, c.a), c.expected) << c.name << " (swapped)";
    }
}

TEST(DataPatternSimilarity, ShapeUsesLinesBeforeOnlyWhenBothSidesHaveThem) {
    // Both listings hold the same three lines at different bases, and each is closed by a second
    // label, so the regions end right after 0x2002 and 0x6002.
    const Listing src = listingOf({
        label("Table", "2000"),
        ins("2000", "40", "byte", "40"),
        ins("2001", "40", "byte", "40"),
        ins("2002", "40", "word", "40"),
        label("Table", "2100"),
    });
    const Listing dst = listingOf({
        label("Table", "6000"),
        ins("6000", "40", "byte", "40"),
        ins("6001", "40", "byte", "40"),
        ins("6002", "40", "word", "40"),
        label("Table", "6100"),
    });
    // At the label start only the lines after count: identical.
    EXPECT_DOUBLE_EQ(codeShapeSimilarity(src, 0x2000, dst, 0x6000, 8), 1.0);
    // Inside: after = [word] vs [word], before = [byte, byte] vs [byte, byte].
    EXPECT_DOUBLE_EQ(codeShapeSimilarity(src, 0x2002, dst, 0x6002, 8), 1.0);
    // One side at its start: after alone ([byte, byte, word] vs [word]: 2/3 length, no mnemonic match at 0).
    EXPECT_DOUBLE_EQ(codeShapeSimilarity(src, 0x2000, dst, 0x6002, 8), (1.0 / 3 * 0.5 + 0.5) * 0.45);
    // Both inside: after [byte, word] vs [word] -> 0.75 * 0.45; before [byte] vs [byte, byte] -> 0.75.
    EXPECT_DOUBLE_EQ(codeShapeSimilarity(src, 0x2001, dst, 0x6002, 8), 0.5 * (0.75 * 0.45) + 0.5 * 0.75);
}

// Destination regions used by the plausibility checks.
Listing plausibilityListing() {
    // The label gaps give the region sizes used below: Table 0x6100 to RAW 0x610c is 12 bytes,
    // 0x6200 to 0x620b is 11, 0x6300 to 0x6302 is 2, Func 0x6400 to Table 0x6464 is 100, and
    // 0x6464 has no label after it.
    return listingOf({
        label("Sub", "5000"),
        ins("5000", "b3,01", "ldb", "R30,[6000]"),
        ins("5002", "10,20", "byte", "10,20"),
        ins("5008", "f0", "ret"),
        label("Func", "6000"),
        ins("6000", "ff,ff", "func", "65535"),
        label("Table", "6100"),
        ins("6100", "00", "table", "0"),
        label("RAW", "610c"),
        label("Table", "6200"),
        label("Table", "620b"),
        label("Table", "6300"),
        label("Table", "6302"),
        label("Func", "6400"),
        label("Table", "6464"),
    });
}

TEST(DataPatternPlausibility, NotInCode) {
    const Listing dst = plausibilityListing();
    const std::string code =
        "candidate address falls inside a Sub_ (executable code) region in the destination - implausible for a "
        "data item";
    struct Case {
        uint32_t address;
        std::string expected;
    };
    // Inside the Sub, an address that no line covers still counts as code. The Func region at
    // 0x6000 and an address below every label give no text.
    const std::vector<Case> cases = {
        {0x5000, code},  // instruction
        {0x5001, code},  // inside the instruction's bytes
        {0x5002, ""},    // data directive in a Sub
        {0x5003, ""},    // covered by the directive
        {0x5005, code},  // no covering line
        {0x6000, ""},    // Func region
        {0x4fff, ""},    // below every label
    };
    for (const Case& c : cases) EXPECT_EQ(checkNotInCode(dst, c.address), c.expected) << std::hex << c.address;
}

TEST(DataPatternPlausibility, KindMismatch) {
    const Listing dst = plausibilityListing();
    struct Case {
        uint32_t address;
        const char* tag;
        std::string expected;
    };
    // In these cases XDFCONSTANT expects a Table region and XDFFUNCTION a Func region. Regions of
    // other kinds such as Sub or RAW, other tags, and addresses below every label give no text;
    // 0x6110 lies in the RAW region that starts at 0x610c.
    const std::vector<Case> cases = {
        {0x6000, "XDFCONSTANT",
         "kind mismatch: this XDFCONSTANT item's candidate lands inside a Func_ (destination) region, but a "
         "Table_ region was expected"},
        {0x6100, "XDFFUNCTION",
         "kind mismatch: this XDFFUNCTION item's candidate lands inside a Table_ (destination) region, but a "
         "Func_ region was expected"},
        {0x6000, "XDFFUNCTION", ""},
        {0x6100, "XDFTABLE", ""},
        {0x5002, "XDFCONSTANT", ""},  // Sub
        {0x6110, "XDFTABLE", ""},     // RAW
        {0x6000, "XDFHEADER", ""},    // no expected kind
        {0x6000, "", ""},
        {0x4000, "XDFTABLE", ""},     // no label
    };
    for (const Case& c : cases)
        EXPECT_EQ(checkKindMismatch(dst, c.address, c.tag), c.expected) << std::hex << c.address << " " << c.tag;
}

TEST(DataPatternPlausibility, SizeMismatch) {
    const Listing dst = plausibilityListing();
    struct Case {
        uint32_t address;
        int32_t expected;
        std::string text;
    };
    // The trailing figures are the smaller size over the larger: 4/12, 4/11 and 2/4. Only 0.333
    // and the Func's 1/100 give text, so a region smaller than expected, as at 0x6300, passes when
    // the ratio is high enough. Expected sizes of zero or below give no text.
    const std::vector<Case> cases = {
        {0x6100, 4, "size mismatch: destination region spans only 12 byte(s) but 4 were expected"},  // 0.333
        {0x6200, 4, ""},  // 11 bytes: 0.364
        {0x6300, 4, ""},  // 2 bytes: 0.5
        {0x6400, 1, "size mismatch: destination region spans only 100 byte(s) but 1 were expected"},
        {0x6400, 0, ""},
        {0x6400, -5, ""},
        {0x6464, 1, ""},  // highest label: size unknown
        {0x4000, 1, ""},  // no label
    };
    for (const Case& c : cases)
        EXPECT_EQ(checkSizeMismatch(dst, c.address, c.expected), c.text) << std::hex << c.address;
}

// Source data at 0x2000 (eight "byte" lines of 0x40) and at 0x2100 (eight "ldb" lines of 0x40),
// and destination regions whose shapes against 0x2000 are fixed:
//   0x6000 1.00   0x6100 0.83   0x6200 0.72   0x6300 0.66   0x6400 0.55
//   0x6500 0.48   0x6600 0.34   0x6700 0.21   0x6800 0.00 (no lines)   0x6900 0.56
//   0x7000 a Sub of "ldb" lines (1.00 against 0x2100, implausible)   0x9000 1.00
struct ShapeWorld {
    Listing src;
    Listing dst;
};

// A region of byte lines followed by word lines, all with operand 1.
std::vector<DataLine> mixedLines(size_t bytes, size_t words) {
    std::vector<DataLine> out = repeatLine({"byte", "1"}, bytes);
    append(out, repeatLine({"word", "1"}, words));
    return out;
}

// The extra labels at 0x2200, 0x6800, 0x7100 and 0x9100 close the regions before them, so each
// region has exactly eight lines and 0x6800 has none. 0x9000 lies 0x2800 (10240) bytes after
// 0x6800, which is the distance the label-conflict cases test.
ShapeWorld shapeWorld() {
    std::vector<std::string> src = dataRegion("Table", 0x2000, repeatLine({"byte", "40"}, 8));
    append(src, dataRegion("Table", 0x2100, repeatLine({"ldb", "40"}, 8)));
    src.push_back(label("Table", "2200"));
    std::vector<std::string> dst;
    append(dst, dataRegion("Table", 0x6000, repeatLine({"byte", "40"}, 8)));
    append(dst, dataRegion("Table", 0x6100, repeatLine({"byte", "28"}, 8)));
    append(dst, dataRegion("Table", 0x6200, repeatLine({"byte", "18"}, 8)));
    append(dst, dataRegion("Table", 0x6300, repeatLine({"byte", "10"}, 8)));
    append(dst, dataRegion("Table", 0x6400, repeatLine({"byte", "00"}, 8)));
    append(dst, dataRegion("Table", 0x6500, mixedLines(7, 1)));
    append(dst, dataRegion("Table", 0x6600, mixedLines(5, 3)));
    append(dst, dataRegion("Table", 0x6700, mixedLines(3, 5)));
    dst.push_back(label("Table", "6800"));
    append(dst, dataRegion("Table", 0x6900, repeatLine({"byte", "01"}, 8)));
    append(dst, dataRegion("Sub", 0x7000, repeatLine({"ldb", "40"}, 8)));
    dst.push_back(label("Table", "7100"));
    append(dst, dataRegion("Table", 0x9000, repeatLine({"byte", "40"}, 8)));
    dst.push_back(label("Table", "9100"));
    return {listingOf(src), listingOf(dst)};
}

// The mixed regions' figures equal 0.55 times the share of byte lines (7/8, 5/8, 3/8). 0x6100
// equals 0.55 + 0.45 x 0.625, where 1 - (0x40 - 0x28)/0x40 = 1 - 24/64 = 0.625.
TEST(DataPatternShapes, WorldHasTheIntendedShapes) {
    const ShapeWorld w = shapeWorld();
    const std::vector<std::pair<uint32_t, double>> expected = {
        {0x6000, 1.0},      {0x6100, 0.83125}, {0x6200, 0.71875}, {0x6300, 0.6625},    {0x6400, 0.55},
        {0x6500, 0.48125},  {0x6600, 0.34375}, {0x6700, 0.20625}, {0x6800, 0.0},       {0x6900, 0.55703125},
        {0x9000, 1.0},
    };
    for (const auto& e : expected)
        EXPECT_DOUBLE_EQ(codeShapeSimilarity(w.src, 0x2000, w.dst, e.first, 8), e.second) << std::hex << e.first;
    // The ldb table at 0x2100 matches the Sub at 0x7000 perfectly, which the grading cases use to
    // put the best shape inside code.
    EXPECT_DOUBLE_EQ(codeShapeSimilarity(w.src, 0x2100, w.dst, 0x7000, 8), 1.0);
}

// Candidates default to method xref-hard-trusted; in the tie-break ordering, a candidate with
// xref-weak is placed after them.
Candidate cand(uint32_t address, double score, const std::string& method = "xref-hard-trusted") {
    Candidate c;
    c.address = address;
    c.score = score;
    c.method = method;
    return c;
}

// When a pass leaves the list alone, order() reports candidates in the order given here.
AddrResult graded(uint32_t dst, ConfidenceCode code, std::vector<Candidate> candidates,
                  std::vector<std::string> notes = {}) {
    AddrResult r;
    r.dstAddress = dst;
    r.confidence = code;
    r.candidates = std::move(candidates);
    r.notes = std::move(notes);
    return r;
}

// Renders each candidate as its hex address and its score rounded to two places, so expected lists
// such as 6300:0.91 check adjusted scores without floating-point noise.
std::vector<std::string> order(const AddrResult& r) {
    std::vector<std::string> out;
    for (const Candidate& c : r.candidates) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%x:%.2f", c.address, c.score);
        out.push_back(buf);
    }
    return out;
}

// The checkNotInCode text; runDataPatternCheck prefixes it with NOTE: when it appends it.
const std::string kCodeText =
    "candidate address falls inside a Sub_ (executable code) region in the destination - implausible for a "
    "data item";

// The exact text runDataPatternCheck appends when it promotes a candidate. Addresses are given
// with 0x, and shape scores with two decimals.
std::string reorderedNote(const std::string& from, const std::string& fromShape, const std::string& to,
                          const std::string& toShape) {
    return "AUTO-REORDERED by data-pattern: previous top candidate " + from + " (shape score=" + fromShape +
           ") was demoted in favor of " + to + " (shape score=" + toShape +
           "), a substantially better data/content match among the existing candidates - promoted using the "
           "same content comparison a human reviewer would use to pick the obviously-correct one.";
}

// One grading case: the source address whose shape is compared, the result before the pass, the
// destination labels for runDataPatternCheck, and the expected address, code, notes and candidate
// strings afterwards.
struct CheckCase {
    const char* name;
    uint32_t srcAddress;
    AddrResult before;
    std::vector<uint32_t> labels;
    uint32_t dst;
    ConfidenceCode code;
    std::vector<std::string> notes;
    std::vector<std::string> candidates;
};

TEST(DataPatternCheck, GradesByShape) {
    const ShapeWorld w = shapeWorld();
    // The case names call codes 0, 1 and 2 HIGH and code 3 REVIEW, and 9 is the code the
    // AUTO-VERIFIED cases end with. Reordering happens where the best other shape leads the pick's
    // by 0.18125 or more. A lead of 0.1125 (0.6625 - 0.55), or a best other of only 0.34375,
    // leaves order and scores alone.
    const std::vector<CheckCase> cases = {
        {"lead 0.11 does not reorder",
         0x2000, graded(0x6400, 1, {cand(0x6400, 0.9), cand(0x6300, 0.3)}), {}, 0x6400, 1, {},
         {"6400:0.90", "6300:0.30"}},
        {"best other below 0.35 does not reorder",
         0x2000, graded(0x6800, 1, {cand(0x6800, 0.9), cand(0x6600, 0.3)}), {}, 0x6800, 1, {},
         {"6800:0.90", "6600:0.30"}},
        {"reordered HIGH, lead 0.18 below decisive: code stays",
         0x2000,
         graded(0x6500, 1, {cand(0x6500, 0.9), cand(0x6700, 0.5), cand(0x6600, 0.5), cand(0x6300, 0.3)}), {},
         0x6300, 1, {reorderedNote("0x6500", "0.48", "0x6300", "0.66")},
         // C1 first; the rest by score with ties kept in order; C1 takes B's score + 0.01.
         {"6300:0.91", "6500:0.89", "6700:0.50", "6600:0.50"}},
        {"reordered HIGH, decisive",
         0x2000, graded(0x6500, 2, {cand(0x6500, 0.2), cand(0x6000, 0.6)}), {}, 0x6000, 9,
         {reorderedNote("0x6500", "0.48", "0x6000", "1.00"),
          "AUTO-VERIFIED by data-pattern after reordering: candidate 0x6000 has a decisive data-shape match "
          "(score=1.00)."},
         {"6000:0.60", "6500:0.20"}},
        {"reordered HIGH into code: REVIEW",
         0x2100, graded(0x6000, 0, {cand(0x6000, 1.0), cand(0x7000, 0.5)}), {}, 0x7000, 3,
         {reorderedNote("0x6000", "0.45", "0x7000", "1.00"), "NOTE: " + kCodeText},
         {"7000:1.00", "6000:0.99"}},
        {"REVIEW, single candidate, decisive",
         0x2000, graded(0x6100, 3, {cand(0x6100, 0.4)}), {}, 0x6100, 9,
         {"AUTO-VERIFIED by data-pattern: candidate 0x6100 has a strong data-shape match (score=0.83) that "
          "decisively confirms the code-based evidence."},
         {"6100:0.40"}},
        {"REVIEW, decisive over another",
         0x2000, graded(0x6000, 3, {cand(0x6400, 0.9), cand(0x6000, 0.8)}), {}, 0x6000, 9,
         {"AUTO-VERIFIED by data-pattern: candidate 0x6000 has a strong data-shape match (score=1.00) that "
          "decisively confirms the code-based evidence, beating the next-best alternative 0x6400 (score=0.55) by "
          "a clear margin."},
         {"6400:0.90", "6000:0.80"}},
        {"REVIEW, shape favours the other",
         0x2000, graded(0x6400, 3, {cand(0x6400, 0.9), cand(0x6300, 0.8)}), {}, 0x6400, 3,
         {"Data-pattern check: current best candidate 0x6400 scores 0.55; best alternative 0x6300 scores 0.66 - "
          "shape actually favors a DIFFERENT candidate; consider reviewing this one closely."},
         {"6400:0.90", "6300:0.80"}},
        {"REVIEW, shape leans to the pick",
         0x2000, graded(0x6300, 3, {cand(0x6300, 0.9), cand(0x6400, 0.8)}), {}, 0x6300, 3,
         {"Data-pattern check: current best candidate 0x6300 scores 0.66; best alternative 0x6400 scores 0.55 - "
          "shape leans toward the current pick, but not decisively enough to auto-verify."},
         {"6300:0.90", "6400:0.80"}},
        {"REVIEW, nothing to compare",
         0x2000, graded(0x6500, 3, {cand(0x6500, 0.9)}), {}, 0x6500, 3,
         {"Data-pattern check: current best candidate 0x6500 scores 0.48 (no other candidate to compare "
          "against)."},
         {"6500:0.90"}},
        {"REVIEW reordered, not confirmed: only the reorder note",
         0x2000, graded(0x6500, 3, {cand(0x6500, 0.3), cand(0x6300, 0.6)}), {}, 0x6300, 3,
         {reorderedNote("0x6500", "0.48", "0x6300", "0.66")},
         {"6300:0.60", "6500:0.30"}},
        {"REVIEW in code keeps one plausibility note",
         0x2100, graded(0x7000, 3, {cand(0x7000, 0.9)}, {"NOTE: " + kCodeText + " (earlier)"}), {}, 0x7000, 3,
         {"NOTE: " + kCodeText + " (earlier)",
          "Data-pattern check: current best candidate 0x7000 scores 1.00 (no other candidate to compare "
          "against)."},
         {"7000:0.90"}},
        {"HIGH, data label 2048 bytes away: DATA-PATTERN CONFLICT",
         0x2000, graded(0x6800, 1, {cand(0x6800, 0.9)}), {0x6000, 0x6500, 0x6800}, 0x6800, 3,
         {"NOTE: DATA-PATTERN CONFLICT - code evidence points to 0x6800 (shape score=0.00), but 0x6000 has a "
          "much stronger data-pattern match (shape score=1.00). This is exactly the class of bug where "
          "code-structure coincidence points to the wrong candidate - please verify manually."},
         {"6800:0.90"}},
        {"HIGH, strong label 10240 bytes away is not looked at",
         0x2000, graded(0x6800, 1, {cand(0x6800, 0.9)}), {0x6500, 0x9000}, 0x6800, 1, {}, {"6800:0.90"}},
        {"sibling-propagated code 4 reordered, decisive",
         0x2000, graded(0x6800, 4, {cand(0x6800, 0.9), cand(0x6000, 0.1)}), {0x6000}, 0x6000, 9,
         {reorderedNote("0x6800", "0.00", "0x6000", "1.00"),
          "AUTO-VERIFIED by data-pattern after reordering: candidate 0x6000 has a decisive data-shape match "
          "(score=1.00)."},
         {"6000:0.91", "6800:0.89"}},
        {"HIGH, contender below 0.75 changes nothing",
         0x2000, graded(0x6800, 0, {cand(0x6800, 0.9)}), {0x6200}, 0x6800, 0, {}, {"6800:0.90"}},
    };
    // A promoted candidate that already outscored the old top, as in the decisive and
    // unconfirmed-REVIEW cases, leaves all scores as they were. Otherwise it is lifted over the
    // old top, which at a top score of 1.0 shows as 1.00 over 0.99. In REVIEW the pick is
    // dstAddress rather than the first candidate: 0x6000 stays chosen although 0x6400 is listed
    // first with 0.9.
    for (const CheckCase& c : cases) {
        // A promotion into the Sub at 0x7000 turns code 0 into 3 and appends the code plausibility
        // note after the reorder note.
        AddrResult r = c.before;
        // With the pick 0x6800 at shape 0 and the label 0x6000, 0x800 = 2048 bytes away, at shape
        // 1.0, a HIGH result drops to 3 with the conflict note. The label at 10240 bytes and the
        // 0x6200 label at 0.71875 change nothing. A REVIEW result whose notes already hold the
        // code text gets no second copy.
        runDataPatternCheck(r, w.src, w.dst, c.srcAddress, c.labels);
        EXPECT_EQ(r.dstAddress, c.dst) << c.name;
        EXPECT_EQ(r.confidence, c.code) << c.name;
        EXPECT_EQ(r.notes, c.notes) << c.name;
        EXPECT_EQ(order(r), c.candidates) << c.name;
    }
}

// Gives the candidate a plain hard trusted evidence item plus a conflicting copy of it that names
// alt as the other reading. Without such an item, as one case shows, the tie-break stops.
Candidate conflicted(uint32_t address, double score, uint32_t alt, const std::string& method = "xref-hard-trusted") {
    Candidate c = cand(address, score, method);
    EvidenceItem plain;
    plain.hard = true;
    plain.trusted = true;
    c.evidence.push_back(plain);
    EvidenceItem item = plain;
    item.conflict = true;
    item.altTarget = alt;
    c.evidence.push_back(item);
    return c;
}

// Exact note of a settled tie-break: w beats l, next is the best score outside the pair, and ws
// and ls are the two shapes.
std::string tieBreakNote(const std::string& w, const std::string& l, const std::string& next,
                         const std::string& ws, const std::string& ls) {
    return "AUTO-VERIFIED (conflict-pair tie-break): the ordinal-vs-position reading conflict on this reference "
           "narrowed the real candidates down to exactly two - " +
           w + " and " + l + " - which together overwhelmingly dominate every other alternate (next-best=" + next +
           "). Between just these two, data/content comparison favors " + w + " (shape score=" + ws + ") over " +
           l + " (shape score=" + ls +
           ") - a modest but genuine lead, sufficient here since there is no third possibility left to be "
           "cautious about.";
}

TEST(DataPatternTieBreak, SettlesTwoDominantReadings) {
    const ShapeWorld w = shapeWorld();
    // The case names measure the third candidate from the pair's lower score. 1.1 - 0.8 = 0.3 goes
    // on, while 1.1 - 0.95 = 0.15 stops. The shapes must also differ enough: 0.6625 against 0.55
    // settles the pair, but 0.55703125 against 0.55 does not. If either member lies in code, the
    // tie-break stops.
    const std::vector<CheckCase> cases = {
        {"third candidate 0.3 below: the other reading wins by shape",
         0x2000,
         graded(0x6400, 3,
                {conflicted(0x6400, 1.2, 0x6300), cand(0x6600, 0.8, "xref-weak"), cand(0x6300, 1.1),
                 cand(0x6700, 0.05)}),
         {}, 0x6300, 9, {tieBreakNote("0x6300", "0x6400", "0.80", "0.66", "0.55")},
         // the winner first, then method rank, then score
         {"6300:1.10", "6400:1.20", "6700:0.05", "6600:0.80"}},
        {"third candidate only 0.15 below: stops",
         0x2000, graded(0x6400, 3, {conflicted(0x6400, 1.2, 0x6300), cand(0x6300, 1.1), cand(0x6600, 0.95)}), {},
         0x6400, 3, {}, {"6400:1.20", "6300:1.10", "6600:0.95"}},
        {"only the two: no dominance test; the current pick wins",
         0x2000, graded(0x6300, 3, {conflicted(0x6300, 0.3, 0x6400), cand(0x6400, 0.3)}), {}, 0x6300, 9,
         {tieBreakNote("0x6300", "0x6400", "0.00", "0.66", "0.55")}, {"6300:0.30", "6400:0.30"}},
        {"shapes 0.01 apart (below 0.05): stops",
         0x2000, graded(0x6400, 3, {conflicted(0x6400, 1.0, 0x6900), cand(0x6900, 1.0)}), {}, 0x6400, 3, {},
         {"6400:1.00", "6900:1.00"}},
        {"alternate not a candidate: stops",
         0x2000, graded(0x6400, 3, {conflicted(0x6400, 1.0, 0x6300)}), {}, 0x6400, 3, {}, {"6400:1.00"}},
        {"no conflicting item: stops",
         0x2000, graded(0x6400, 3, {cand(0x6400, 1.0), cand(0x6300, 1.0)}), {}, 0x6400, 3, {},
         {"6400:1.00", "6300:1.00"}},
        {"winning alternate lies in code: stops",
         0x2100, graded(0x6000, 3, {conflicted(0x6000, 1.0, 0x7000), cand(0x7000, 1.0)}), {}, 0x6000, 3, {},
         {"6000:1.00", "7000:1.00"}},
        {"current pick lies in code: stops",
         0x2100, graded(0x7000, 3, {conflicted(0x7000, 1.0, 0x6000), cand(0x6000, 1.0)}), {}, 0x7000, 3, {},
         {"7000:1.00", "6000:1.00"}},
    };
    // A settled pair puts the winner first and sets code 9 without changing any score, so 0x6300
    // keeps 1.10 under 0x6400's 1.20. With only the pair, next-best shows as 0.00. Every stopped
    // case leaves address, code, notes and order untouched.
    for (const CheckCase& c : cases) {
        AddrResult r = c.before;
        runConflictPairTieBreak(r, w.src, w.dst, c.srcAddress);
        EXPECT_EQ(r.dstAddress, c.dst) << c.name;
        EXPECT_EQ(r.confidence, c.code) << c.name;
        EXPECT_EQ(r.notes, c.notes) << c.name;
        EXPECT_EQ(order(r), c.candidates) << c.name;
    }
}

TEST(DataPatternDecisive, Rule) {
    struct Case {
        double s;
        double o;
        bool decisive;
    };
    // Pairs of the pick's shape s and the best other shape o. Gaps of 0.15 at 0.70 and at 0.60 are
    // not decisive, while 0.16 at 0.75 and 0.21 at 0.55 are. With o at -1, 0.76 is decisive and
    // 0.54 is not.
    const std::vector<Case> cases = {
        {0.80, 0.60, true},   {0.70, 0.55, false}, {0.76, -1.0, true}, {0.74, 0.50, true},
        {0.54, -1.0, false},  {0.75, 0.59, true},  {0.55, 0.34, true}, {0.60, 0.45, false},
    };
    for (const Case& c : cases) EXPECT_EQ(isDecisiveShape(c.s, c.o), c.decisive) << c.s << " vs " << c.o;
}

}  // namespace
