#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "listing/listing.h"
#include "matching/sub_matching.h"
#include "test_support.h"
#include "engine/listing/listing_text.h"

namespace {

// One table for every profile of a test, as a port has one for both listings.
PatternTable& testPatterns() {
    static PatternTable table;
    return table;
}

uint32_t idOf(const std::string& pattern) { return internPattern(testPatterns(), pattern); }

SubProfile profile(uint32_t address, const std::vector<std::string>& patterns) {
    std::vector<uint32_t> ids;
    for (const std::string& pattern : patterns) ids.push_back(idOf(pattern));
    return makeSubProfile(address, address + static_cast<uint32_t>(patterns.size()), true, ids);
}


// n patterns: "a", "b", then fillers f0, f1, ... so that any two such routines share a and b.
std::vector<std::string> shaped(std::size_t n) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < n; ++i) out.push_back(i == 0 ? "a:NONE" : i == 1 ? "b:NONE" : "f" + std::to_string(i));
    return out;
}

std::vector<std::vector<SubCandidate>> score(const std::vector<SubProfile>& src, const std::vector<SubProfile>& dst,
                                             uint32_t K, double tolerance, int32_t minShared,
                                             const std::vector<uint8_t>* srcImage = nullptr,
                                             const std::vector<uint8_t>* dstImage = nullptr,
                                             const std::vector<bool>* skip = nullptr, uint32_t threads = 0) {
    const PatternIndex index = patternIndex(dst, nullptr);
    return scoreSubCandidates(src, dst, index, K, tolerance, minShared, srcImage, dstImage, skip, threads);
}

bool listed(const std::vector<SubCandidate>& list, uint32_t dstIndex) {
    return std::any_of(list.begin(), list.end(), [&](const SubCandidate& c) { return c.dstIndex == dstIndex; });
}

using listingtest::parseText;

} // namespace

TEST(SubMatching, LcsSimilarity) {
    using V = std::vector<std::string>;
    EXPECT_EQ(lcsSimilarity(V{}, V{"a"}), 0.0);
    EXPECT_EQ(lcsSimilarity(V{"a"}, V{}), 0.0);
    EXPECT_EQ(lcsSimilarity(V{"a", "b", "c"}, V{"a", "b", "c"}), 1.0);
    EXPECT_DOUBLE_EQ(lcsSimilarity(V{"a", "b", "c"}, V{"a", "c", "b"}), 4.0 / 6.0);
    EXPECT_DOUBLE_EQ(lcsSimilarity(V{"a", "b", "a", "c"}, V{"b", "a", "c", "a", "x"}), 6.0 / 9.0);
    EXPECT_EQ(lcsSimilarity(V{"a"}, V{"b"}), 0.0);
    EXPECT_DOUBLE_EQ(lcsSimilarity(V{"ab"}, V{"a", "b"}), 0.0);
    // Long routines cost time, not a full table of memory.
    V longA(6000, "x:NONE"), longB(6000, "x:NONE");
    longB[3000] = "y:NONE";
    EXPECT_DOUBLE_EQ(lcsSimilarity(longA, longB), 2.0 * 5999 / 12000);
}

TEST(SubMatching, LengthGate) {
    const struct {
        std::size_t ns, nd;
        double tolerance;
        bool passes;
    } cases[] = {
        {10, 16, 0.4, true}, {10, 17, 0.4, false}, {16, 10, 0.4, true}, {17, 10, 0.4, false},
        {2, 6, 0.4, true},   {2, 7, 0.4, false},   {2, 7, 0.7, false},  {10, 17, 0.7, true},
        {10, 10, 0.0, true}, {10, 14, 0.0, true},  {10, 15, 0.0, false},
    };
    for (const auto& c : cases) {
        const auto lists = score({profile(0x100, shaped(c.ns))}, {profile(0x200, shaped(c.nd))}, 5, c.tolerance, 2);
        EXPECT_EQ(listed(lists[0], 0), c.passes) << c.ns << " vs " << c.nd << " at " << c.tolerance;
    }
}

TEST(SubMatching, ByteWindow) {
    // One source and one destination routine; the score is 0.85 * sim + 0.15 * byteSim.
    auto scoreOf = [](const std::vector<uint8_t>& srcImage, uint32_t srcAt, std::size_t ns,
                      const std::vector<uint8_t>& dstImage, uint32_t dstAt, std::size_t nd) {
        const auto lists = score({profile(srcAt, shaped(ns))}, {profile(dstAt, shaped(nd))}, 5, 0.7, 1, &srcImage,
                                 &dstImage);
        EXPECT_EQ(lists[0].size(), 1u);
        return lists[0].empty() ? -1.0 : lists[0][0].score;
    };
    const double sim35 = lcsSimilarity(shaped(3), shaped(5));
    std::vector<uint8_t> src(0x200, 0xAA), dst(0x200, 0x55);
    // ns 3, nd 5: min(6, 10, 64) = 6 bytes.
    for (int k = 0; k < 6; ++k) dst[0x20 + k] = 0xAA;
    EXPECT_DOUBLE_EQ(scoreOf(src, 0x10, 3, dst, 0x20, 5), 0.85 * sim35 + 0.15);
    dst[0x20 + 6] = 0xAA;  // past the window: no effect
    EXPECT_DOUBLE_EQ(scoreOf(src, 0x10, 3, dst, 0x20, 5), 0.85 * sim35 + 0.15);
    dst[0x20 + 5] = 0x55;
    EXPECT_DOUBLE_EQ(scoreOf(src, 0x10, 3, dst, 0x20, 5), 0.85 * sim35 + 0.15 * 5.0 / 6.0);
    // ns = nd = 40: the window stops at 64 bytes.
    std::vector<uint8_t> same(0x200, 0x11);
    same[0x10 + 64] = 0x22;
    EXPECT_DOUBLE_EQ(scoreOf(src, 0x10, 40, src, 0x10, 40), 1.0);
    EXPECT_DOUBLE_EQ(scoreOf(same, 0x10, 40, src, 0x10, 40), 0.85);  // nothing equal within the window
    std::vector<uint8_t> almost = same;
    almost[0x10 + 63] = 0x22;
    EXPECT_DOUBLE_EQ(scoreOf(same, 0x10, 40, almost, 0x10, 40), 0.85 + 0.15 * 63.0 / 64.0);
    // A destination 3 bytes before the end of its image compares 3 bytes.
    std::vector<uint8_t> shortDst(0x23, 0x55);
    shortDst[0x20] = 0xAA;
    EXPECT_DOUBLE_EQ(scoreOf(src, 0x10, 3, shortDst, 0x20, 3), 0.85 + 0.15 / 3.0);
    // A start at or beyond the end of its image compares nothing.
    EXPECT_DOUBLE_EQ(scoreOf(src, 0x10, 3, shortDst, 0x23, 3), 0.85);
    EXPECT_DOUBLE_EQ(scoreOf(src, 0x10, 3, shortDst, 0x30, 3), 0.85);
    EXPECT_DOUBLE_EQ(scoreOf(src, 0x200, 3, dst, 0x20, 3), 0.85);
    const std::vector<uint8_t> empty;
    EXPECT_DOUBLE_EQ(scoreOf(empty, 0x10, 3, empty, 0x20, 3), 0.85);
    // Without images the score is the similarity alone.
    const auto noImages = score({profile(0x10, shaped(3))}, {profile(0x20, shaped(5))}, 5, 0.4, 2);
    EXPECT_DOUBLE_EQ(noImages[0].at(0).score, sim35);
}

TEST(SubMatching, CandidateListsOrderCutAndSkip) {
    // Four equal destinations and one weaker: equal scores keep ascending destination order.
    const std::vector<SubProfile> dst = {profile(0x500, shaped(6)), profile(0x600, shaped(6)),
                                         profile(0x700, {"a:NONE", "b:NONE", "z", "z", "z", "z"}),
                                         profile(0x800, shaped(6)), profile(0x900, shaped(6))};
    const std::vector<SubProfile> src = {profile(0x100, shaped(6)), profile(0x200, shaped(6))};
    const auto lists = score(src, dst, 3, 0.4, 2);
    ASSERT_EQ(lists.size(), 2u);
    ASSERT_EQ(lists[0].size(), 3u);
    EXPECT_EQ(lists[0][0].dstIndex, 0u);
    EXPECT_EQ(lists[0][1].dstIndex, 1u);
    EXPECT_EQ(lists[0][2].dstIndex, 3u);
    const std::vector<bool> skip = {false, true};
    const auto skipped = score(src, dst, 3, 0.4, 2, nullptr, nullptr, &skip);
    EXPECT_EQ(skipped[0].size(), 3u);
    EXPECT_TRUE(skipped[1].empty());
    // minShared: a routine sharing only "a" is dropped at 2, kept at 1.
    const std::vector<SubProfile> onlyA = {profile(0x100, {"a:NONE", "q", "r", "s"})};
    EXPECT_TRUE(score(onlyA, dst, 5, 0.4, 2)[0].empty());
    EXPECT_EQ(score(onlyA, dst, 5, 0.4, 1)[0].size(), 5u);
}

TEST(SubMatching, PatternIndexSkipsFlaggedProfiles) {
    const std::vector<SubProfile> profiles = {profile(1, {"a", "b", "a"}), profile(2, {"b"}), profile(3, {"a"})};
    const PatternIndex all = patternIndex(profiles, nullptr);
    EXPECT_EQ(all.at(idOf("a")), (std::vector<uint32_t>{0, 2}));
    EXPECT_EQ(all.at(idOf("b")), (std::vector<uint32_t>{0, 1}));
    const std::vector<bool> skip = {true, false, false};
    const PatternIndex some = patternIndex(profiles, &skip);
    EXPECT_EQ(some.at(idOf("a")), (std::vector<uint32_t>{2}));
    EXPECT_EQ(some.at(idOf("b")), (std::vector<uint32_t>{1}));
}

TEST(SubMatching, GreedyAssignTieOrder) {
    const std::vector<SubProfile> src = {profile(0x100, {"a"}), profile(0x200, {"a"})};
    const std::vector<SubProfile> dst = {profile(0x500, {"a"}), profile(0x600, {"a"})};
    // Listed in the "wrong" order on purpose: the sort decides.
    const std::vector<std::vector<SubCandidate>> lists = {{{0.5, 1}, {0.5, 0}}, {{0.5, 0}, {0.5, 1}}};
    std::vector<bool> srcUsed(2, false), dstUsed(2, false);
    std::unordered_map<uint32_t, SubMatch> matches;
    greedyAssign(src, dst, lists, 1, srcUsed, dstUsed, matches);
    ASSERT_EQ(matches.size(), 2u);
    EXPECT_EQ(matches.at(0x100).dstAddress, 0x500u);
    EXPECT_EQ(matches.at(0x200).dstAddress, 0x600u);
    EXPECT_EQ(matches.at(0x100).pass, 1);
    EXPECT_EQ(matches.at(0x100).margin, 0.0);
    // Used flags from before are respected.
    std::vector<bool> srcUsed2 = {false, false}, dstUsed2 = {true, false};
    std::unordered_map<uint32_t, SubMatch> matches2;
    greedyAssign(src, dst, lists, 2, srcUsed2, dstUsed2, matches2);
    ASSERT_EQ(matches2.size(), 1u);
    EXPECT_EQ(matches2.at(0x100).dstAddress, 0x600u);
    EXPECT_EQ(matches2.at(0x100).pass, 2);
}

TEST(SubMatching, TrustGateAndQualityText) {
    const struct {
        double score, margin;
        int32_t length;
        bool mutual, trusted;
    } cases[] = {
        {0.60, 0.10, 6, false, true}, {0.60, 0.10, 5, false, false}, {0.54, 0.50, 50, true, false},
        {0.54, 0.50, 50, false, false}, {0.55, 0.02, 1, true, true},  {0.55, 0.08, 6, false, true},
        {0.99, 0.07, 60, false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(passesTrustGate(c.score, c.margin, c.length, c.mutual), c.trusted)
            << c.score << " " << c.margin << " " << c.length << " " << c.mutual;
    EXPECT_EQ(matchQualityShort(0.9134, 0.12, 14, true, true), "score=0.91 margin=0.12 len=14 mutual=yes -> TRUSTED");
    EXPECT_EQ(matchQualityShort(0.5, 0.0, 3, false, false), "score=0.50 margin=0.00 len=3 mutual=no -> not trusted");
    EXPECT_EQ(matchQualityShort(1.0, 0.125, -1, false, true), "score=1.00 margin=0.12 len=-1 mutual=no -> TRUSTED");
}

TEST(SubMatching, PassRulesMarginsAndMutualBest) {
    // s0 and s1 both want d0; s0 scores higher there, so s1 takes its next candidate d1.
    // s2 shares only one pattern with d2 and is filled in pass 2.
    const std::vector<std::string> base = {"a", "b", "c", "d", "e", "f", "g", "h"};
    std::vector<std::string> s1 = base;
    s1[7] = "x";
    std::vector<std::string> d1 = base;
    d1[5] = "y";
    d1[6] = "w";
    d1[7] = "x";
    const std::vector<SubProfile> src = {profile(0x100, base), profile(0x200, s1),
                                         profile(0x300, {"p", "q", "r", "s"})};
    const std::vector<SubProfile> dst = {profile(0x1000, base), profile(0x2000, d1),
                                         profile(0x3000, {"p", "t", "u", "v"})};
    const std::vector<uint8_t> none;
    for (uint32_t threads : {1u, 2u, 8u}) {
        const auto matches = matchSubroutines(src, dst, none, none, threads);
        ASSERT_EQ(matches.size(), 3u);
        const SubMatch& m0 = matches.at(0x100);
        EXPECT_EQ(m0.dstAddress, 0x1000u);
        EXPECT_EQ(m0.pass, 1);
        EXPECT_DOUBLE_EQ(m0.score, 0.85);
        const double s0d1 = 0.85 * lcsSimilarity(base, d1);
        EXPECT_DOUBLE_EQ(m0.margin, 0.85 - s0d1);
        EXPECT_EQ(m0.length, 8);
        EXPECT_TRUE(m0.mutualBest);
        EXPECT_TRUE(m0.trusted);

        const SubMatch& m1 = matches.at(0x200);
        EXPECT_EQ(m1.dstAddress, 0x2000u);  // its best, d0, was taken
        EXPECT_EQ(m1.pass, 1);
        const double s1d0 = 0.85 * lcsSimilarity(s1, base);
        const double s1d1 = 0.85 * lcsSimilarity(s1, d1);
        EXPECT_DOUBLE_EQ(m1.score, s1d1);
        EXPECT_DOUBLE_EQ(m1.margin, s1d0 - s1d1);  // its own two best, not the one it got
        EXPECT_GT(m1.margin, 0.0);
        EXPECT_EQ(m1.length, 8);

        const SubMatch& m2 = matches.at(0x300);
        EXPECT_EQ(m2.dstAddress, 0x3000u);
        EXPECT_EQ(m2.pass, 2);
        EXPECT_DOUBLE_EQ(m2.score, 0.85 * 0.25);
        EXPECT_DOUBLE_EQ(m2.margin, m2.score);  // a single candidate
        EXPECT_EQ(m2.length, 4);
        EXPECT_FALSE(m2.mutualBest);  // one shared pattern is below the reverse pass's two
        EXPECT_FALSE(m2.trusted);
    }
}

TEST(SubMatching, PassTwoNeverOffersPassOneDestinations) {
    // s1 would fit d0 in pass 2, but d0 went to s0 in pass 1; only d1 is left for it.
    const std::vector<SubProfile> src = {profile(0x100, {"a", "b", "c"}), profile(0x200, {"a", "z"})};
    const std::vector<SubProfile> dst = {profile(0x1000, {"a", "b", "c"}), profile(0x2000, {"y", "z", "w", "v"})};
    const std::vector<uint8_t> none;
    const auto matches = matchSubroutines(src, dst, none, none, 0);
    ASSERT_EQ(matches.size(), 2u);
    EXPECT_EQ(matches.at(0x100).dstAddress, 0x1000u);
    EXPECT_EQ(matches.at(0x200).dstAddress, 0x2000u);
    EXPECT_EQ(matches.at(0x200).pass, 2);
    EXPECT_DOUBLE_EQ(matches.at(0x200).score, 0.85 * 2.0 / 6.0);
}

TEST(SubMatching, BuildProfilesFromListing) {
    const Listing l = parseText(
        "   Sub_100:\n"
        "100: 01  ld  R1,#12\n"
        "101: 02  ld  R1,#12\n"
        "102: 03  ret\n"
        "   Sub_110:\n"
        "   Func_120:\n"
        "120: 04  word  1\n"
        "   Sub_200:\n"
        "200: 05  call  Sub_100\n");
    PatternTable table;
    const std::vector<SubProfile> profiles = buildSubProfiles(l, "Sub", table);
    ASSERT_EQ(profiles.size(), 2u);  // Sub_110 holds no instruction
    EXPECT_EQ(profiles[0].address, 0x100u);
    EXPECT_EQ(profiles[0].end, 0x110u);
    EXPECT_TRUE(profiles[0].hasEnd);
    // Ids in order of first appearance.
    EXPECT_EQ(profiles[0].patterns, (std::vector<uint32_t>{0, 0, 1}));
    EXPECT_EQ(profiles[0].distinctPatterns, (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(profiles[1].address, 0x200u);
    EXPECT_FALSE(profiles[1].hasEnd);
    EXPECT_EQ(profiles[1].patterns, (std::vector<uint32_t>{2}));
    EXPECT_EQ(table.ids, (std::unordered_map<std::string, uint32_t>{{"ld:IMM2", 0}, {"ret:NONE", 1}, {"call:SYM_Sub", 2}}));
    EXPECT_TRUE(buildSubProfiles(l, "Table", table).empty());
    EXPECT_EQ(buildSubProfiles(l, "Func", table).size(), 1u);
    EXPECT_EQ(table.ids.at("word:IMM1"), 3u);
}

namespace {

// A listing pair made by construction: the destination holds the same routines as
// the source in another order at other addresses (the bytes move with them), a few
// routines with one instruction changed, and routines of its own.
struct Pair {
    std::string srcText, dstText;
    std::vector<uint8_t> srcImage, dstImage;
    std::unordered_map<uint32_t, uint32_t> expected;  // source start -> destination start
};

Pair makePair(uint32_t routines) {
    static const char* const forms[] = {"ld  R1,#12",  "ldw  R2,[R4+3]", "stb  R4a,[R6e+ae]", "call  Sub_1",
                                        "sjmp  12",    "an2b  R4a,fb",   "push  PSW",         "cmpb  R1,R2",
                                        "jnb  B2,R4a,3", "ldzbw  R3,R4", "orb  R1,#1",        "nop",
                                        "di",          "ad3w  R1,R2,R3", "scall  Sub_2",      "rombk  1"};
    std::mt19937 rng(7u);
    std::vector<std::vector<std::string>> bodies(routines);
    for (auto& body : bodies) {
        const uint32_t n = 8 + rng() % 24;
        for (uint32_t i = 0; i < n; ++i) {
                body.push_back(forms[rng() % 16]);
        }
        body.push_back("ret");
    }
    auto emit = [](std::string& text, std::vector<uint8_t>& image, uint32_t start,
                   const std::vector<std::string>& body, uint32_t seed) {
        char header[32];
        std::snprintf(header, sizeof header, "   Sub_%x:\n", start);
        text += header;
        uint32_t at = start;
        for (const std::string& instruction : body) {
            const std::size_t blank = instruction.find("  ");
            const std::string mnemonic = instruction.substr(0, blank);
            const std::string operands = blank == std::string::npos ? "" : instruction.substr(blank + 2);
            char line[96];
            std::snprintf(line, sizeof line, "%x: %02x,%02x  %s  %s\n", at, seed & 0xFF, (seed >> 8) & 0xFF,
                          mnemonic.c_str(), operands.c_str());
            text += line;
            if (image.size() < at + 2) image.resize(at + 2, 0);
            image[at] = static_cast<uint8_t>(seed & 0xFF);
            image[at + 1] = static_cast<uint8_t>((seed >> 8) & 0xFF);
            at += 2;
            seed = seed * 1103515245u + 12345u;
        }
    };
    Pair pair;
    std::vector<uint32_t> srcStart(routines);
    uint32_t at = 0x1000;
    for (uint32_t r = 0; r < routines; ++r) {
        srcStart[r] = at;
        emit(pair.srcText, pair.srcImage, at, bodies[r], 1000 + r);
        at += 0x100;
    }
    // Destination: reversed order, shifted, some routines edited, some extra ones.
    at = 0x20000;
    for (uint32_t k = 0; k < routines; ++k) {
        const uint32_t r = routines - 1 - k;
        std::vector<std::string> body = bodies[r];
        if (r % 7 == 3) body[2] = "xchb  R9,R8";  // one instruction changed
        emit(pair.dstText, pair.dstImage, at, body, 1000 + r);
        pair.expected[srcStart[r]] = at;
        at += 0x100;
        if (k % 50 == 10) {
            emit(pair.dstText, pair.dstImage, at, {"pushp", "popp", "ret"}, 9);
            at += 0x100;
        }
    }
    return pair;
}

std::string describe(const std::unordered_map<uint32_t, SubMatch>& matches) {
    std::vector<uint32_t> keys;
    for (const auto& e : matches) keys.push_back(e.first);
    std::sort(keys.begin(), keys.end());
    std::string out;
    for (uint32_t k : keys) {
        const SubMatch& m = matches.at(k);
        char line[160];
        std::snprintf(line, sizeof line, "%x>%x %.17g %d %.17g %d %d %d\n", k, m.dstAddress, m.score, m.pass, m.margin,
                      m.length, m.mutualBest, m.trusted);
        out += line;
    }
    return out;
}

} // namespace

TEST(SubMatching, ListingPairKnownByConstruction) {
    const Pair pair = makePair(150);
    const Listing src = parseText(pair.srcText);
    const Listing dst = parseText(pair.dstText);
    PatternTable table;
    const std::vector<SubProfile> srcProfiles = buildSubProfiles(src, "Sub", table);
    const std::vector<SubProfile> dstProfiles = buildSubProfiles(dst, "Sub", table);
    ASSERT_EQ(srcProfiles.size(), 150u);
    ASSERT_EQ(dstProfiles.size(), 153u);

    const auto matches = matchSubroutines(srcProfiles, dstProfiles, pair.srcImage, pair.dstImage, 0);
    ASSERT_EQ(matches.size(), 150u);
    std::unordered_map<uint32_t, std::size_t> patternCount;
    for (const SubProfile& p : srcProfiles) patternCount[p.address] = p.patterns.size();
    for (const auto& e : pair.expected) {
        const SubMatch& m = matches.at(e.first);
        EXPECT_EQ(m.dstAddress, e.second) << std::hex << e.first;
        EXPECT_EQ(m.pass, 1) << std::hex << e.first;
        EXPECT_TRUE(m.mutualBest) << std::hex << e.first;
        EXPECT_TRUE(m.trusted) << std::hex << e.first;
        EXPECT_EQ(m.length, static_cast<int32_t>(patternCount.at(e.first))) << std::hex << e.first;
    }
    // An unchanged routine with its bytes scores 1; an edited one less.
    EXPECT_EQ(matches.at(0x1000).score, 1.0);
    EXPECT_LT(matches.at(0x1000 + 3 * 0x100).score, 1.0);

    // The same result, field for field, whatever the thread count.
    const std::string reference = describe(matches);
    for (uint32_t threads : {1u, 2u, 8u})
        EXPECT_EQ(describe(matchSubroutines(srcProfiles, dstProfiles, pair.srcImage, pair.dstImage, threads)),
                  reference)
            << threads;
}

TEST(SubMatching, EqualRoutinesPairByTheTieRule) {
    // 130 identical routines on each side, no images: every score is 1. Each list keeps the
    // five (pass 1) or three (pass 2) lowest free destination indices, and the assignment
    // takes equal scores by ascending destination, then source: s0..s4 get d0..d4 in pass 1,
    // s5..s7 get d5..d7 in pass 2, and nobody else gets a partner.
    std::vector<SubProfile> src, dst;
    for (uint32_t i = 0; i < 130; ++i) {
        src.push_back(profile(0x100 + i * 0x10, shaped(8)));
        dst.push_back(profile(0x9000 + i * 0x10, shaped(8)));
    }
    const std::vector<uint8_t> none;
    for (uint32_t threads : {1u, 2u, 8u}) {
        const auto matches = matchSubroutines(src, dst, none, none, threads);
        ASSERT_EQ(matches.size(), 8u) << threads;
        for (uint32_t i = 0; i < 8; ++i) {
            const SubMatch& m = matches.at(0x100 + i * 0x10);
            EXPECT_EQ(m.dstAddress, 0x9000 + i * 0x10) << i;
            EXPECT_EQ(m.pass, i < 5 ? 1 : 2) << i;
            EXPECT_EQ(m.margin, 0.0) << i;
            // The reverse pass picks s0 for every destination, so only s0 is mutual, and trusted.
            EXPECT_EQ(m.mutualBest, i == 0) << i;
            EXPECT_EQ(m.trusted, i == 0) << i;
        }
    }
}
