/*
 * Tests wideContentSearch, the last-resort search that scores each destination label against the
 * source bytes at 0x2000 and returns the best few as low-weight candidates. Fixture builds a
 * source image holding 1..16 at 0x2000 and a destination image of 0xee. Each label() call adds a
 * label line to the listing text and copies a chosen number of those source bytes to the label's
 * address. run() parses the text, sorts the label addresses and calls the search, optionally with
 * a kind filter, top count and expected size. The tests read back order, capped weights, detail
 * text, filters and the label limit.
 */
#include <gtest/gtest.h>

#include "engine/evidence/neighbour_fixtures.h"
#include "evidence/data_pattern.h"
#include "fallback/wide_content_search.h"

namespace {

// `combined` is the raw content+shape score before capping and `weight` the score the candidate
// carries, both as two-decimal text, e.g. "0.53" for 0.525.
std::string detail(const std::string& combined, const std::string& weight) {
    return "wide content/shape search (no positional anchor available on either side in this bank): raw combined "
           "content+shape score=" + combined + ", capped to " + weight +
           " - this signal is inherently weaker than a positionally-anchored match and should be treated as a "
           "starting point for manual review, not a confident answer.";
}

// Source bytes 1..16 at 0x2000. Each destination label gets `equal` of those 16 bytes.
struct Fixture {
    std::vector<uint8_t> src = std::vector<uint8_t>(0x3000, 0);
    // 0xee differs from every source byte 1..16, so only the bytes label() copies can count as
    // equal.
    std::vector<uint8_t> dst = std::vector<uint8_t>(0x8000, 0xee);
    std::string text;
    std::vector<uint32_t> labels;
    Fixture() {
        for (uint32_t i = 0; i < 16; ++i) src[0x2000 + i] = static_cast<uint8_t>(i + 1);
    }
    void label(const std::string& name, uint32_t at, uint32_t equal) {
        text += "   " + name + "_" + formatHex(at).substr(2) + ":\n";
        labels.push_back(at);
        // Grows the image so labels far past 0x8000 still have 32 readable bytes, such as the one
        // at 0x5000+16*6000 in the label-limit test.
        if (dst.size() < at + 32) dst.resize(at + 32, 0xee);
        for (uint32_t i = 0; i < equal; ++i) dst[at + i] = src[0x2000 + i];
    }
    std::vector<Candidate> run(const std::string& kind = "", int32_t topCount = 3, int32_t expectedSize = 16) const {
        // With an empty source listing only bytes are compared. Across these tests the raw score
        // is then 0.6 times the share of equal bytes.
        const Listing srcListing;
        const Listing dstListing = listingtest::parseText(text);
        std::vector<uint32_t> sorted = labels;
        std::sort(sorted.begin(), sorted.end());
        return wideContentSearch(srcListing, dstListing, 0x2000, expectedSize, sorted, src, dst, kind, topCount);
    }
};

std::vector<uint32_t> addresses(const std::vector<Candidate>& list) {
    std::vector<uint32_t> out;
    for (const Candidate& c : list) out.push_back(c.address);
    return out;
}

TEST(WideSearchTest, BestThreeInDescendingScoreWithCappedWeights) {
    Fixture f;  // labels 16 bytes apart, so each is 16 bytes long
    f.label("Table", 0x5000, 10);
    f.label("Table", 0x5010, 16);
    f.label("Table", 0x5020, 8);
    f.label("Table", 0x5030, 14);
    f.label("Table", 0x5040, 12);
    f.label("Table", 0x5050, 0);
    const std::vector<Candidate> got = f.run();
    // The raw scores are 16/16 -> 0.60, 14/16 -> 0.525, 12/16 -> 0.45, 10/16 -> 0.375 and 8/16 ->
    // 0.30. The top three all exceed the 0.35 cap, so their order comes from the raw score, not
    // the equal capped weight.
    EXPECT_EQ(addresses(got), (std::vector<uint32_t>{0x5010, 0x5030, 0x5040}));
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].score, 0.35);
    EXPECT_EQ(got[0].method, "content-search-wide");
    EXPECT_EQ(got[0].detail, detail("0.60", "0.35"));
    EXPECT_EQ(got[1].detail, detail("0.53", "0.35"));
    EXPECT_EQ(got[2].detail, detail("0.45", "0.35"));
    EXPECT_TRUE(got[0].evidence.empty());
    EXPECT_FALSE(got[0].sequenceConsistent);
}

// Each row lays out labels 16 bytes apart from 0x5000 and expects addresses in order with weights
// min(raw, 0.35). Equal scores keep ascending address. Kind "Table" drops Func labels but keeps
// Lbl, and kind "Func" drops Table. A source image cut to 0x2008 cannot supply the 16 compared
// bytes, so nothing is returned.
TEST(WideSearchTest, ThresholdTiesKindAndImageBounds) {
    const struct {
        const char* name;
        std::vector<std::pair<std::string, uint32_t>> labels;  // name and equal bytes, 16 bytes apart from 0x5000
        std::string kind;
        size_t srcSize;
        std::vector<uint32_t> expected;
        std::vector<double> weights;
    } cases[] = {
        // 1/16 gives 0.0375, 3/16 gives 0.1125.
        {"combined must be above 0.1", {{"Table", 1}, {"Table", 3}}, "", 0x3000, {0x5010}, {0.6 * 3 / 16}},
        {"equal scores keep ascending address", {{"Table", 8}, {"Table", 4}, {"Table", 8}}, "", 0x3000,
         {0x5000, 0x5020, 0x5010}, {0.3, 0.3, 0.15}},
        {"Table expected: Func skipped, other names stay", {{"Func", 16}, {"Lbl", 8}, {"Table", 4}}, "Table", 0x3000,
         {0x5010, 0x5020}, {0.3, 0.15}},
        {"Func expected: Table skipped", {{"Func", 4}, {"Table", 16}}, "Func", 0x3000, {0x5000}, {0.15}},
        {"no kind: every name", {{"Func", 4}, {"Table", 16}}, "", 0x3000, {0x5010, 0x5000}, {0.35, 0.15}},
        {"source bytes past the image: nothing", {{"Table", 16}}, "", 0x2008, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        // Resizing after construction keeps bytes 1..16 where they fit; 0x2008 cuts the run after
        // its eighth byte.
        f.src.resize(c.srcSize);
        uint32_t at = 0x5000;
        for (const auto& l : c.labels) {
            f.label(l.first, at, l.second);
            at += 16;
        }
        const std::vector<Candidate> got = f.run(c.kind);
        EXPECT_EQ(addresses(got), c.expected);
        for (size_t i = 0; i < got.size() && i < c.weights.size(); ++i) EXPECT_NEAR(got[i].score, c.weights[i], 1e-12);
    }
}

TEST(WideSearchTest, ExpectedSizeZeroComparesEightBytes) {
    Fixture f;
    f.label("Table", 0x5000, 8);  // first 8 of 16 equal
    f.label("Table", 0x5010, 0);
    // With expectedSize 0 only 8 bytes are compared, so 8 equal bytes give the full 0.60. The
    // label with none equal falls below the threshold.
    const std::vector<Candidate> got = f.run("", 3, 0);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].detail, detail("0.60", "0.35"));
}

TEST(WideSearchTest, OnlyTheFirst6000LabelsAreExamined) {
    Fixture f;
    f.label("Table", 0x5000, 8);
    for (uint32_t i = 1; i < 6000; ++i) f.label("Table", 0x5000 + 16 * i, 0);
    // The 6001st label lies past the limit and is never scored, and the 5999 empty labels score 0.
    // That leaves only 0x5000, at 8/16.
    f.label("Table", 0x5000 + 16 * 6000, 16);  // the perfect match is the 6001st
    const std::vector<Candidate> got = f.run();
    EXPECT_EQ(addresses(got), (std::vector<uint32_t>{0x5000}));
}

TEST(WideSearchTest, MatchingBytesAndLinesScoreOne) {
    const std::string lines =
        ": 01,02,03,04       byte  1,2,3,4\n"
        ": 05,06,07,08       byte  5,6,7,8\n"
        ": 09,0a,0b,0c       byte  9,10,11,12\n"
        ": 0d,0e,0f,10       byte  13,14,15,16\n";
    // Builds a label, four 4-byte lines at base+4*i, then a closing label at base+16 that gives
    // the first label a 16-byte extent in the listing.
    auto block = [&](uint32_t base) {
        std::string out = "   Table_" + formatHex(base).substr(2) + ":\n";
        size_t pos = 0;
        for (uint32_t i = 0; i < 4; ++i) {
            const size_t next = lines.find('\n', pos);
            // Prefixes the template line with its address and keeps its newline, since next-pos+1
            // includes the '\n'.
            out += formatHex(base + 4 * i).substr(2) + lines.substr(pos, next - pos + 1);
            pos = next + 1;
        }
        return out + "   Table_" + formatHex(base + 16).substr(2) + ":\n";
    };
    const Listing src = listingtest::parseText(block(0x2000));
    const Listing dst = listingtest::parseText(block(0x5000));
    Fixture f;
    f.label("Table", 0x5000, 16);
    // Both listings now hold the same lines, and the destination bytes equal the source, so the
    // raw score reaches 1.00 while the weight stays capped at 0.35.
    const std::vector<Candidate> got =
        wideContentSearch(src, dst, 0x2000, 16, {0x5000, 0x5010}, f.src, f.dst, "Table", 3);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].address, 0x5000u);
    EXPECT_EQ(got[0].score, 0.35);
    EXPECT_EQ(got[0].detail, detail("1.00", "0.35"));

    // The labels' lines read once beforehand give the same shape.
    const std::vector<uint32_t> labels{0x5000, 0x5010};
    // dataLabelShapeLines reads the destination lines per label once. Passing them as the last
    // argument must give a result identical to reading them inside the search.
    const std::vector<ShapeLines> labelLines = dataLabelShapeLines(dst, labels);
    const std::vector<Candidate> again = wideContentSearch(src, dst, 0x2000, 16, labels, f.src, f.dst, "Table", 3, &labelLines);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].address, got[0].address);
    EXPECT_EQ(again[0].score, got[0].score);
    EXPECT_EQ(again[0].detail, got[0].detail);
}

} // namespace
