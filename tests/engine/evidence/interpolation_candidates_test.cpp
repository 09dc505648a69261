/*
 * Checks interpolationCandidates. It places a source address between its nearest anchors below it
 * and at or above it to get a destination estimate. It then scores the destination data labels
 * within 300 bytes of that estimate, and may add a raw candidate at the estimate with a fixed
 * score of 0.05. The run helper parses the destination text into a listing, collects its data
 * labels the way the matching stage does, and passes in both byte images from Images.
 * expectCandidates then compares each result's address, score and method with the expected ones.
 * The cases fix the choice of neighbours, the snap score, the kind filter, and the cut to
 * maxSnapped with its effect on the raw candidate.
 */
#include <gtest/gtest.h>

#include "engine/evidence/neighbour_fixtures.h"
#include "evidence/interpolation_candidates.h"
#include "listing/listing_queries.h"

namespace {

// Every raw candidate carries this exact detail, even when labels do lie within 300 bytes, as the
// third result in DetailText shows.
const std::string kRawDetail = "raw linear estimate, no destination label within +/-300 bytes";
const AnchorList kAround5000 = {{0x1000, 0x4000}, {0x3000, 0x6000}};  // 0x2000 lands at 0x5000

struct Expected {
    uint32_t address;
    double score;
    const char* method;
};

// Source bytes 1, 2, 3, ... from 0x2000; the destination image is zero unless a test copies them.
struct Images {
    // copyTo writes into dst without bounds checks, so at + count must stay at or below 0x8000.
    std::vector<uint8_t> src = std::vector<uint8_t>(0x4000, 0);
    std::vector<uint8_t> dst = std::vector<uint8_t>(0x8000, 0);
    Images() {
        // Byte i is i + 1 truncated to 8 bits, so the byte at 0x20ff is 0.
        for (uint32_t i = 0; i < 0x100; ++i) src[0x2000 + i] = static_cast<uint8_t>(i + 1);
    }
    void copyTo(uint32_t at, uint32_t count) {
        // Always copies the run that starts at source 0x2000, whatever the destination offset. A
        // label placed anywhere therefore matches the first count bytes of the default address
        // under test.
        for (uint32_t i = 0; i < count; ++i) dst[at + i] = src[0x2000 + i];
    }
};

// Destination data labels as the matching stage collects them.
std::vector<uint32_t> dataLabelsOf(const Listing& listing) {
    std::vector<uint32_t> out;
    for (const auto& entry : listing.labels)
        if (!isCodeLabel(entry.second.name) && entry.second.name != "RAW") out.push_back(entry.first);
    return out;
}

void expectCandidates(const std::vector<Candidate>& got, const std::vector<Expected>& expected) {
    // The ASSERT stops the loop below from indexing past the end of the shorter vector.
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].address, expected[i].address);
        // Expected scores are sums of products such as 0.35 * 8.0 / 600, so they are compared
        // within a tolerance rather than exactly.
        EXPECT_NEAR(got[i].score, expected[i].score, 1e-12);
        EXPECT_EQ(got[i].method, expected[i].method);
        // No interpolation candidate carries evidence items or the sequence-consistent flag.
        EXPECT_TRUE(got[i].evidence.empty());
        EXPECT_FALSE(got[i].sequenceConsistent);
        if (got[i].method == std::string("interpolated-raw")) {
            EXPECT_EQ(got[i].detail, kRawDetail);
        }
    }
}

// The defaults give the usual case: address 0x2000, anchors around 0x5000, expected size 8, no
// kind filter, at most six snapped labels, and an empty source listing with no banks, so every
// anchor counts.
std::vector<Candidate> run(const std::string& dstText, const Images& images, const AnchorList& anchors = kAround5000,
                           uint32_t address = 0x2000, int32_t expectedSize = 8, const std::string& kind = "",
                           int32_t maxSnapped = 6, const Listing& src = Listing()) {
    const Listing dst = listingtest::parseText(dstText);
    return interpolationCandidates(src, dst, address, expectedSize, anchors, dataLabelsOf(dst), images.src,
                                   images.dst, kind, maxSnapped);
}

TEST(InterpolationCandidatesTest, NeighboursAndEstimate) {
    const Images images;
    const Listing banks = listingtest::parseText("# Bank 1: 1000 - 1fff\n# Bank 2: 2000 - 2fff\n");
    // Worked estimates: 0x1800 lies two thirds of the way from 0x1000->0x4000 to 0x1c00->0x5000,
    // and 0x4000 + 0xaaa.67 rounds to 0x4aab. 0x1001 lies halfway between the anchors, giving
    // 0x4000.5, which rounds away from zero to 0x4001. Banks come from the source listing: 0x1800
    // is in bank 1 but its upper anchor 0x2000 is in bank 2, so no estimate is made.
    const struct {
        const char* name;
        AnchorList anchors;
        uint32_t address;
        const Listing* src;
        std::vector<Expected> expected;
    } cases[] = {
        {"no anchor below", {{0x3000, 0x6000}}, 0x2000, nullptr, {}},
        {"no anchor at or above", {{0x1000, 0x4000}}, 0x2000, nullptr, {}},
        {"anchor at the address is the upper neighbour", {{0x1000, 0x4000}, {0x2000, 0x5555}}, 0x2000, nullptr,
         {{0x5555, 0.05, "interpolated-raw"}}},
        {"decreasing destinations", {{0x1000, 0x9000}, {0x3000, 0x7000}}, 0x2000, nullptr,
         {{0x8000, 0.05, "interpolated-raw"}}},
        {"half rounds away from zero", {{0x1000, 0x4000}, {0x1002, 0x4001}}, 0x1001, nullptr,
         {{0x4001, 0.05, "interpolated-raw"}}},
        {"upper neighbour in another bank", {{0x1000, 0x4000}, {0x2000, 0x6000}}, 0x1800, &banks, {}},
        {"both neighbours in the bank", {{0x1000, 0x4000}, {0x1c00, 0x5000}, {0x2000, 0x9000}}, 0x1800, &banks,
         {{0x4aab, 0.05, "interpolated-raw"}}},
        {"address in no bank: every anchor counts", {{0x2f00, 0x4000}, {0x5000, 0x6100}}, 0x4000, &banks,
         {{0x5100, 0.05, "interpolated-raw"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Candidate> got =
            run("   Table_100:\n", images, c.anchors, c.address, 8, "", 6, c.src ? *c.src : Listing());
        expectCandidates(got, c.expected);
    }
}

TEST(InterpolationCandidatesTest, SnappedLabelsAndTheRawCandidate) {
    Images matching;
    matching.copyTo(0x5000, 8);
    // The snap score is 0.35 * (smaller/larger of label size and expected size) + 0.25 * max(0, 1
    // - distance/256) + 0.4 * (share of equal bytes). At 0x4ed4, 300 bytes below 0x5000, the label
    // runs 600 bytes to 0x512c, which gives 0.35 * 8/600 and a position score of zero. The label
    // at 0x5000 with eight copied bytes scores 0.35 + 0.25 + 0.4 = 1.0 and keeps the raw candidate
    // out.
    const struct {
        const char* name;
        std::string dst;
        const Images* images;
        std::vector<Expected> expected;
    } cases[] = {
        {"no label within 300 bytes", "   Table_4000:\n   Table_4ed3:\n   Table_512d:\n   Table_6000:\n", nullptr,
         {{0x5000, 0.05, "interpolated-raw"}}},
        // 0x5008 is the highest label: no end, so its size is the expected size.
        {"label at the estimate holds the raw candidate back", "   Table_5000:\n   Table_5008:\n", &matching,
         {{0x5000, 1.0, "interpolated-snap"}, {0x5008, 0.35 + 0.25 * (1 - 8.0 / 256), "interpolated-snap"}}},
        {"window ends are inclusive", "   Table_4ed4:\n   Table_512c:\n", nullptr,
         {{0x512c, 0.35, "interpolated-snap"},
          {0x4ed4, 0.35 * 8.0 / 600, "interpolated-snap"},
          {0x5000, 0.05, "interpolated-raw"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectCandidates(run(c.dst, c.images ? *c.images : Images()), c.expected);
    }
}

TEST(InterpolationCandidatesTest, DetailText) {
    Images images;
    images.copyTo(0x5010, 4);
    const std::vector<Candidate> got = run("   Table_5010:\n   Table_5018:\n", images);
    // Results come in descending score order: 0x5010 (0.35 + 0.25 * 0.9375 + 0.4 * 0.5), then
    // 0x5018 (0.35 + 0.25 * 0.906), then the raw estimate at 0.05.
    ASSERT_EQ(got.size(), 3u);
    // Scores print rounded to two places: 1 - 16/256 = 0.9375 prints as 0.94, and four equal bytes
    // out of eight give content_sim 0.50.
    EXPECT_EQ(got[0].detail,
              "interpolated est=0x5000 (between 0x1000->0x4000 and 0x3000->0x6000); size_ratio=1.00 pos_score=0.94 "
              "content_sim=0.50");
    EXPECT_EQ(got[1].detail,
              "interpolated est=0x5000 (between 0x1000->0x4000 and 0x3000->0x6000); size_ratio=1.00 pos_score=0.91 "
              "content_sim=0.00");
    EXPECT_EQ(got[2].detail, kRawDetail);
}

TEST(InterpolationCandidatesTest, WindowStartsAtZeroForASmallEstimate) {
    const Images images;
    // 0x1000 -> 100 and 0x3000 -> 300 put 0x2000 at 200; a label at 0x10 is 184 bytes away.
    const std::vector<Candidate> got = run("   Table_10:\n", images, {{0x1000, 100}, {0x3000, 300}});
    // The raw candidate is still added here, since no label sits at the estimate 200.
    expectCandidates(got, {{0x10, 0.35 + 0.25 * (1 - 184.0 / 256), "interpolated-snap"}, {200, 0.05, "interpolated-raw"}});
}

TEST(InterpolationCandidatesTest, KindFilterAndRawSuppression) {
    const Images images;
    // Table_500a lies 10 bytes above the estimate. As the only label it has no end, so its size is
    // the expected 8 and only the size and position terms add to its score.
    const double at10 = 0.35 + 0.25 * (1 - 10.0 / 256);
    const struct {
        const char* name;
        std::string dst;
        std::string kind;
        std::vector<Expected> expected;
    } cases[] = {
        {"Func expected: Table label not scored", "   Table_500a:\n", "Func", {{0x5000, 0.05, "interpolated-raw"}}},
        {"no kind: Table label scored", "   Table_500a:\n", "", {{0x500a, at10, "interpolated-snap"},
                                                                {0x5000, 0.05, "interpolated-raw"}}},
        {"Table expected: Table label scored", "   Table_500a:\n", "Table",
         {{0x500a, at10, "interpolated-snap"}, {0x5000, 0.05, "interpolated-raw"}}},
        {"another name is always scored", "   Lbl_500a:\n", "Func",
         {{0x500a, at10, "interpolated-snap"}, {0x5000, 0.05, "interpolated-raw"}}},
        {"Table expected, estimate inside a Func: nothing", "   Func_4e00:\n", "Table", {}},
        {"Func expected, estimate inside a Func: raw", "   Func_4e00:\n", "Func", {{0x5000, 0.05, "interpolated-raw"}}},
        {"no kind, estimate inside a Func: raw", "   Func_4e00:\n", "", {{0x5000, 0.05, "interpolated-raw"}}},
        {"Table expected, estimate inside another name: raw", "   Sub_4e00:\n", "Table",
         {{0x5000, 0.05, "interpolated-raw"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The Func or Sub label at 0x4e00 is 512 bytes below the estimate, outside the window, so
        // it only decides whether the raw candidate survives. With kind Table and a Func label the
        // raw candidate is dropped; with kind Func, no kind, or a Sub label it stays.
        expectCandidates(run(c.dst, images, kAround5000, 0x2000, 8, c.kind), c.expected);
    }
}

TEST(InterpolationCandidatesTest, SizeAndContentScores) {
    Images eightEqual;
    eightEqual.copyTo(0x5000, 8);
    Images halfOf64;
    halfOf64.copyTo(0x5000, 32);
    Images shortImage;
    shortImage.copyTo(0x5000, 4);
    // The destination is cut at 0x5004, so the bytes from 0x5000 cannot all be read and the
    // content score is 0, although four bytes match.
    shortImage.dst.resize(0x5004);
    // Content compares as many bytes as the expected size, capped at 64, and an expected size of 0
    // counts as 8. With 16 expected and 8 equal the share is 0.5; with 4096 expected, 32 of the 64
    // compared bytes are equal, also 0.5.
    const struct {
        const char* name;
        std::string dst;
        int32_t expectedSize;
        const Images* images;
        double score;
    } cases[] = {
        // 512-byte label against 8 expected: 8 bytes compared, all equal.
        {"expected 0 means 8", "   Table_5000:\n   Table_5200:\n", 0, &eightEqual, 0.35 * 8.0 / 512 + 0.25 + 0.4},
        {"expected size 4096 compares 64 bytes", "   Table_5000:\n   Table_6000:\n", 4096, &halfOf64,
         0.35 + 0.25 + 0.4 * 0.5},
        {"label without end has the expected size", "   Table_5000:\n", 16, &eightEqual, 0.35 + 0.25 + 0.4 * 0.5},
        {"bytes past the image: content 0, still scored", "   Table_5000:\n   Table_5200:\n", 8, &shortImage,
         0.35 * 8.0 / 512 + 0.25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case yields exactly one candidate. The label at 0x5000 keeps the raw candidate out,
        // and the next label, when there is one, is 0x200 bytes away and outside the window.
        const std::vector<Candidate> got = run(c.dst, *c.images, kAround5000, 0x2000, c.expectedSize);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].address, 0x5000u);
        EXPECT_NEAR(got[0].score, c.score, 1e-12);
    }
}

TEST(InterpolationCandidatesTest, CutKeepsTheBestAndEqualScoresAscend) {
    // Eight labels below the estimate match the source bytes; the one at the estimate
    // (512 bytes long, no equal byte) scores lowest and is cut.
    Images images;
    std::string text;
    // Each label from 0x4f00 to 0x4f38 gets eight matching bytes. 0x4f00 is 256 bytes away, so its
    // position score is 0. 0x4f38 runs 200 bytes to 0x5000, so its size ratio is 8/200. Both score
    // below 0x4f08..0x4f30 and are cut along with the label at the estimate.
    for (uint32_t k = 0; k < 8; ++k) {
        const uint32_t at = 0x4f00 + 8 * k;
        text += "   Table_" + formatHex(at).substr(2) + ":\n";
        images.copyTo(at, 8);
    }
    text += "   Table_5000:\n   Table_5200:\n";
    const std::vector<Candidate> six = run(text, images, kAround5000, 0x2000, 8, "", 6);
    // Six snapped labels plus the raw candidate: the snapped label at the estimate was cut, so the
    // raw candidate comes back.
    ASSERT_EQ(six.size(), 7u);
    const std::vector<uint32_t> best = {0x4f30, 0x4f28, 0x4f20, 0x4f18, 0x4f10, 0x4f08};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(six[i].address, best[i]);
        EXPECT_EQ(six[i].method, "interpolated-snap");
    }
    EXPECT_EQ(six[6].address, 0x5000u);
    EXPECT_EQ(six[6].method, "interpolated-raw");

    const std::vector<Candidate> nine = run(text, images, kAround5000, 0x2000, 8, "", 9);
    // With room for nine, every label is kept, including 0x5000 as the last snap, so no raw
    // candidate is added.
    ASSERT_EQ(nine.size(), 9u);
    EXPECT_EQ(nine[8].address, 0x5000u);
    EXPECT_EQ(nine[8].method, "interpolated-snap");

    // A limit of 0 keeps no snapped label, which leaves only the raw candidate.
    EXPECT_EQ(run(text, images, kAround5000, 0x2000, 8, "", 0).size(), 1u);

    // Equal scores keep ascending label address.
    const std::vector<Candidate> tied = run("   Table_4ff0:\n   Table_5010:\n", Images(), kAround5000, 0x2000, 32);
    ASSERT_EQ(tied.size(), 3u);
    EXPECT_EQ(tied[0].address, 0x4ff0u);
    EXPECT_EQ(tied[1].address, 0x5010u);
    EXPECT_EQ(tied[0].score, tied[1].score);
}

} // namespace
