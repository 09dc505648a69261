#include <gtest/gtest.h>

#include "engine/evidence/neighbour_fixtures.h"
#include "evidence/sibling_axes.h"

namespace {

// Two banks, [0x1000, 0x2000) and [0x2000, 0x3000); nothing above 0x3000 is in a bank.
const char* kTwoBanks =
    "# Bank 1: 1000 - 1fff\n"
    "# Bank 2: 2000 - 2fff\n";

struct MedianCase {
    const char* name;
    AnchorMap anchors;
    uint32_t address;
    int32_t perSide;
    bool found;
    uint32_t estimate;
};

// dst = 0x8000 + (s - 0x1060) from 0x1060 on, ten times steeper below it.
AnchorMap nineBelowOneAbove() {
    AnchorMap anchors;
    for (uint32_t s = 0x1010; s <= 0x1090; s += 0x10) {
        anchors[s] = s >= 0x1060 ? 0x8000 + (s - 0x1060) : 0x8000 - 10 * (0x1060 - s);
    }
    anchors[0x10a0] = 0x8040;
    return anchors;
}

TEST(SiblingMedianTest, EstimatesFromBankAnchors) {
    const Listing listing = listingtest::parseText(kTwoBanks);
    ASSERT_EQ(listing.banks.size(), 2u);
    const std::vector<MedianCase> cases = {
        {"only anchors below", {{0x1100, 0x5100}, {0x1200, 0x5200}}, 0x1300, 4, false, 0},
        {"only anchors above", {{0x1400, 0x5400}, {0x1500, 0x5500}}, 0x1300, 4, false, 0},
        {"only anchors in the other bank", {{0x2100, 0x6100}, {0x2200, 0x6200}}, 0x1300, 4, false, 0},
        {"in-bank below, nearer out-of-bank above", {{0x1000, 0x5000}, {0x2000, 0x6000}}, 0x1f80, 4, false, 0},
        {"one on each side: straight line", {{0x1100, 0x5100}, {0x1300, 0x5500}}, 0x1240, 4, true, 0x5380},
        {"anchor at the address is ignored", {{0x1100, 0x5100}, {0x1200, 0x9999}, {0x1300, 0x5300}}, 0x1200, 4,
         true, 0x5200},
        // Slopes 1, 2, 1: median 1. Halfway takes the lower anchor (0x5180, not 0x5280).
        {"halfway takes the lower anchor",
         {{0x1000, 0x5000}, {0x1100, 0x5100}, {0x1200, 0x5300}, {0x1300, 0x5400}}, 0x1180, 4, true, 0x5180},
        // Nearer the upper anchor: placed below it, a negative source offset.
        {"nearer the upper anchor",
         {{0x1000, 0x5000}, {0x1100, 0x5100}, {0x1200, 0x5300}, {0x1300, 0x5400}}, 0x11c0, 4, true, 0x52c0},
        // With all nine below the median slope would be 10.
        {"only the four nearest below count", nineBelowOneAbove(), 0x1098, 4, true, 0x8038},
        {"perSide 0 takes nothing", {{0x1100, 0x5100}, {0x1300, 0x5300}}, 0x1200, 0, false, 0},
        // Out-of-bank anchor 0x2000 -> 0x1000 would pull the median down.
        {"in a bank: outside anchors ignored", {{0x1000, 0x5000}, {0x1100, 0x5100}, {0x2000, 0x1000}}, 0x1080, 4,
         true, 0x5080},
        {"in no bank: every anchor counts", {{0x2f00, 0x6f00}, {0x4000, 0x8000}}, 0x3500, 4, true, 0x7500},
        // Slopes 1, 1, 2, 3: median 1.5, from the lower anchor 8 bytes away.
        {"even count: mean of the middle slopes",
         {{0x1000, 0x5000}, {0x1010, 0x5010}, {0x1020, 0x5020}, {0x1030, 0x5040}, {0x1040, 0x5070}}, 0x1028, 4,
         true, 0x502c},
        {"decreasing destinations: negative slope", {{0x1000, 0x9000}, {0x1100, 0x8f00}}, 0x1040, 4, true, 0x8fc0},
        // 4096.5 rounds away from zero.
        {"half rounds up", {{0x1000, 4096}, {0x1002, 4097}}, 0x1001, 4, true, 4097},
        // Slopes 0.25, 3.5, 3.5 from the upper anchor at 1: 1 - 3.5 = -2.5 -> -3, wrapped.
        {"negative estimate wraps", {{0x1000, 0}, {0x1004, 1}, {0x1006, 8}, {0x1008, 15}}, 0x1003, 4, true,
         0xfffffffdu},
    };
    for (const MedianCase& c : cases) {
        const MedianEstimate got = interpolateMedian(listing, c.address, c.anchors, c.perSide);
        EXPECT_EQ(got.found, c.found) << c.name;
        EXPECT_EQ(got.estimate, c.estimate) << c.name;
    }
}

TEST(SiblingMedianTest, ListingWithoutBanksUsesEveryAnchor) {
    const Listing listing;  // no bank at all
    AnchorMap anchors = {{0x0100, 0x1100}, {0x9000, 0xa000}};
    const MedianEstimate got = interpolateMedian(listing, 0x4880, anchors, 4);
    EXPECT_TRUE(got.found);
    EXPECT_EQ(got.estimate, 0x5880u);
}

} // namespace
