// The fast subroutine matching held to the plain one of the tests: the same common
// lengths, candidate lists, reverse pass and matches, on many generated inputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "listing/listing.h"
#include "matching/sub_matching.h"
#include "plain_sub_matching.h"
#include "scenario.h"
#include "test_support.h"
#include "engine/listing/listing_text.h"

namespace {

using reference::PlainProfile;

// A sequence of n patterns drawn from an alphabet of the given size, with runs
// copied from a second sequence now and then so that long common stretches occur.
std::vector<std::string> randomSequence(std::mt19937& rng, std::size_t n, uint32_t alphabet,
                                        const std::vector<std::string>* like = nullptr) {
    // If like is given and not empty, one step in three copies a run of 1 to 12 consecutive
    // entries from a random index of like. The run is cut at like's end or at n. Otherwise the
    // step appends "p" and a number below alphabet. An n of zero gives an empty sequence.
    std::vector<std::string> out;
    out.reserve(n);
    while (out.size() < n) {
        if (like != nullptr && !like->empty() && rng() % 3 == 0) {
            const std::size_t from = rng() % like->size();
            const std::size_t run = 1 + rng() % 12;
            for (std::size_t k = from; k < like->size() && k < from + run && out.size() < n; ++k) out.push_back((*like)[k]);
        } else {
            out.push_back("p" + std::to_string(rng() % alphabet));
        }
    }
    return out;
}

// Both sides of a comparison are interned through one PatternTable, so equal strings get equal
// ids. Ids from separate tables would not be comparable.
struct Interned {
    PatternTable table;
    std::vector<uint32_t> ids(const std::vector<std::string>& patterns) {
        std::vector<uint32_t> out;
        for (const std::string& p : patterns) out.push_back(internPattern(table, p));
        return out;
    }
};

// The lengths straddle each multiple of 64 up to 192. Zero, one and two cover the tiny cases, and
// 300 and 517 the longer, uneven ones.
const std::size_t kLengths[] = {0, 1, 2, 63, 64, 65, 127, 128, 129, 191, 192, 193, 300, 517};

// Every alphabet and pair of lengths is checked. The doubles are compared exactly, so the fast
// results on ids and on strings must equal the plain value bit for bit.
TEST(FastMatchingOracle, CommonLengthEqualsTheTableOnEveryLength) {
    std::mt19937 rng(7u);
    for (uint32_t alphabet : {2u, 5u, 40u, 1000u}) {
        for (std::size_t n : kLengths) {
            for (std::size_t m : kLengths) {
                Interned interned;
                const std::vector<std::string> a = randomSequence(rng, n, alphabet);
                // b copies runs from a, so long common stretches occur even with a large alphabet.
                const std::vector<std::string> b = randomSequence(rng, m, alphabet, &a);
                const double plain = reference::plainLcsSimilarity(a, b);
                EXPECT_EQ(lcsSimilarity(interned.ids(a), interned.ids(b)), plain) << n << " x " << m << ", " << alphabet;
                EXPECT_EQ(lcsSimilarity(a, b), plain) << n << " x " << m << ", " << alphabet;
            }
        }
    }
}

// Profiles of random routines on both sides, some of them edited copies of each other.
struct RandomProfiles {
    // The plain and fast vectors are parallel: index i of plainSrc and of src come from the same
    // pattern list, and the same holds for the destinations.
    std::vector<PlainProfile> plainSrc, plainDst;
    std::vector<SubProfile> src, dst;
    std::vector<uint8_t> srcImage, dstImage;
};

// Builds count sources from 0x100 and count + 3 destinations from 0x200, each 0x40 long with gaps
// of 0 to 0x30. After the first source, each source copies runs from an earlier one, and every
// destination copies runs from a random source. This gives near-duplicates across the two sides.
RandomProfiles randomProfiles(uint32_t seed, std::size_t count, uint32_t alphabet, std::size_t maxLength) {
    std::mt19937 rng(seed);
    RandomProfiles r;
    Interned interned;
    std::vector<std::vector<std::string>> sources;
    uint32_t address = 0x100;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t n = 1 + rng() % maxLength;
        sources.push_back(randomSequence(rng, n, alphabet, sources.empty() ? nullptr : &sources[rng() % sources.size()]));
        r.plainSrc.push_back(reference::plainProfile(address, address + 0x40, true, sources.back()));
        r.src.push_back(makeSubProfile(address, address + 0x40, true, interned.ids(sources.back())));
        address += 0x40 + (rng() % 4) * 0x10;
    }
    address = 0x200;
    for (std::size_t i = 0; i < count + 3; ++i) {
        const std::size_t n = 1 + rng() % maxLength;
        const std::vector<std::string> patterns = randomSequence(rng, n, alphabet, &sources[rng() % sources.size()]);
        r.plainDst.push_back(reference::plainProfile(address, address + 0x40, true, patterns));
        r.dst.push_back(makeSubProfile(address, address + 0x40, true, interned.ids(patterns)));
        address += 0x40 + (rng() % 4) * 0x10;
    }
    // Images with runs of equal bytes, shorter than the routines' reach now and then.
    r.srcImage.resize(address / 2 + rng() % address);
    r.dstImage.resize(address / 2 + rng() % address);
    for (uint8_t& b : r.srcImage) b = static_cast<uint8_t>(rng() % 4);
    for (uint8_t& b : r.dstImage) b = static_cast<uint8_t>(rng() % 4);
    return r;
}

// The lists are compared source by source, in order, with destination index and score exact. A
// size mismatch stops the helper before it indexes out of range.
void expectSameLists(const std::vector<std::vector<SubCandidate>>& fast,
                     const std::vector<std::vector<SubCandidate>>& plain, const std::string& what) {
    ASSERT_EQ(fast.size(), plain.size()) << what;
    for (std::size_t s = 0; s < fast.size(); ++s) {
        ASSERT_EQ(fast[s].size(), plain[s].size()) << what << " source " << s;
        for (std::size_t k = 0; k < fast[s].size(); ++k) {
            EXPECT_EQ(fast[s][k].dstIndex, plain[s][k].dstIndex) << what << " source " << s << " #" << k;
            EXPECT_EQ(fast[s][k].score, plain[s][k].score) << what << " source " << s << " #" << k;
        }
    }
}

struct ScoringCase {
    uint32_t K;
    double tolerance;
    int32_t minShared;
    bool images;
    bool skipSome;
};

TEST(FastMatchingOracle, CandidateListsEqualThePlainScoring) {
    // The cases include K of 0, 1 and 40, minShared of 0, and runs with and without images and
    // skip masks.
    const ScoringCase cases[] = {
        {5, 0.4, 2, true, false}, {3, 0.7, 1, true, true},  {1, 0.4, 2, true, false},  {5, 0.4, 2, false, false},
        {3, 0.7, 3, true, false}, {40, 0.9, 1, true, true}, {0, 0.4, 2, true, false},  {5, 0.4, 0, false, true},
    };
    for (uint32_t seed : {1u, 2u}) {
        for (uint32_t alphabet : {3u, 12u, 300u}) {
            for (std::size_t maxLength : {8u, 70u, 200u}) {
                // Fewer routines where they are long: the plain scoring is quadratic in both.
                const RandomProfiles r = randomProfiles(seed * 1000 + alphabet, maxLength > 100 ? 40 : 80, alphabet, maxLength);
                std::vector<bool> skipSrc(r.src.size()), skipDst(r.dst.size());
                // Every third source from index 1 and every fourth destination from index 2 are
                // skipped when a case asks for it.
                for (std::size_t i = 0; i < skipSrc.size(); ++i) skipSrc[i] = i % 3 == 1;
                for (std::size_t i = 0; i < skipDst.size(); ++i) skipDst[i] = i % 4 == 2;
                for (const ScoringCase& c : cases) {
                    const std::vector<bool>* srcSkip = c.skipSome ? &skipSrc : nullptr;
                    const std::vector<bool>* dstSkip = c.skipSome ? &skipDst : nullptr;
                    // The plain scoring runs once, single-threaded. The fast scoring with 1 and 3
                    // threads must give the same lists, so the thread count may change neither the
                    // order nor the scores.
                    const auto plain = reference::plainScoreSubCandidates(
                        r.plainSrc, r.plainDst, reference::plainPatternIndex(r.plainDst, dstSkip), c.K, c.tolerance,
                        c.minShared, c.images ? &r.srcImage : nullptr, c.images ? &r.dstImage : nullptr, srcSkip, 1);
                    for (uint32_t threads : {1u, 3u}) {
                        const auto fast = scoreSubCandidates(r.src, r.dst, patternIndex(r.dst, dstSkip), c.K,
                                                             c.tolerance, c.minShared, c.images ? &r.srcImage : nullptr,
                                                             c.images ? &r.dstImage : nullptr, srcSkip, threads);
                        expectSameLists(fast, plain,
                                        "seed " + std::to_string(seed) + " alphabet " + std::to_string(alphabet) +
                                            " length " + std::to_string(maxLength) + " K " + std::to_string(c.K) +
                                            " shared " + std::to_string(c.minShared));
                        // An ASSERT failure inside expectSameLists only returns from the helper,
                        // so this check ends the whole test after the first fatal failure.
                        if (HasFatalFailure()) return;
                    }
                }
            }
        }
    }
}

TEST(FastMatchingOracle, ReverseBestOfPassOneEqualsASeparateReversePass) {
    for (uint32_t seed : {4u, 5u}) {
        for (uint32_t alphabet : {3u, 20u}) {
            const RandomProfiles r = randomProfiles(seed * 77 + alphabet, 120, alphabet, 90);
            // The reverse pass scored on its own: destinations as sources, K = 1.
            const auto separate = scoreSubCandidates(r.dst, r.src, patternIndex(r.src, nullptr), 1, 0.4, 2,
                                                     &r.dstImage, &r.srcImage, nullptr, 1);
            for (uint32_t threads : {1u, 2u, 8u}) {
                const std::vector<uint32_t> collected = reverseBestSources(r.src, r.dst, r.srcImage, r.dstImage, threads);
                ASSERT_EQ(collected.size(), separate.size());
                for (std::size_t d = 0; d < separate.size(); ++d)
                    EXPECT_EQ(collected[d], separate[d].empty() ? kNoReverse : separate[d][0].dstIndex)
                        << "destination " << d << ", " << threads << " workers";
            }
        }
    }
}

void expectSameMatches(const std::unordered_map<uint32_t, SubMatch>& fast,
                       const std::unordered_map<uint32_t, SubMatch>& plain, const std::string& what) {
    // Equal sizes plus every plain key being found in fast means both maps hold the same source
    // addresses.
    ASSERT_EQ(fast.size(), plain.size()) << what;
    for (const auto& entry : plain) {
        auto it = fast.find(entry.first);
        ASSERT_NE(it, fast.end()) << what << " " << formatHex(entry.first);
        const SubMatch& f = it->second;
        const SubMatch& p = entry.second;
        EXPECT_EQ(f.dstAddress, p.dstAddress) << what << " " << formatHex(entry.first);
        EXPECT_EQ(f.score, p.score) << what << " " << formatHex(entry.first);
        EXPECT_EQ(f.pass, p.pass) << what << " " << formatHex(entry.first);
        EXPECT_EQ(f.margin, p.margin) << what << " " << formatHex(entry.first);
        EXPECT_EQ(f.length, p.length) << what << " " << formatHex(entry.first);
        EXPECT_EQ(f.mutualBest, p.mutualBest) << what << " " << formatHex(entry.first);
        EXPECT_EQ(f.trusted, p.trusted) << what << " " << formatHex(entry.first);
    }
}

TEST(FastMatchingOracle, RandomProfilesMatchAsThePlainMatching) {
    for (uint32_t seed : {6u, 7u, 8u}) {
        for (uint32_t alphabet : {2u, 9u, 150u}) {
            const RandomProfiles r = randomProfiles(seed * 31 + alphabet, 100, alphabet, 140);
            // The plain matching is run once with one thread. The fast matching must equal it for
            // 1, 2 and 8 threads.
            const auto plain = reference::plainMatchSubroutines(r.plainSrc, r.plainDst, r.srcImage, r.dstImage, 1);
            for (uint32_t threads : {1u, 2u, 8u})
                expectSameMatches(matchSubroutines(r.src, r.dst, r.srcImage, r.dstImage, threads), plain,
                                  "seed " + std::to_string(seed) + " alphabet " + std::to_string(alphabet));
        }
    }
}

using listingtest::parseText;

// Runs the whole path from text: each scenario's listings are parsed through a file, profiled from
// the Sub routines, and matched against the scenario's binaries.
TEST(FastMatchingOracle, GeneratedListingPairsMatchAsThePlainMatching) {
    std::vector<scenario::ScenarioConfig> configs = {scenario::sampleConfig(), scenario::scaledBenchConfig(0.05)};
    for (uint64_t seed : {2u, 5u, 13u}) configs.push_back(scenario::smallConfig(seed));
    for (const scenario::ScenarioConfig& config : configs) {
        const scenario::Scenario made = scenario::makeScenario(config);
        const Listing src = parseText(made.srcListing);
        const Listing dst = parseText(made.dstListing);
        // One table serves both listings, so a pattern shared by source and destination gets the
        // same id on each side.
        PatternTable table;
        const auto fastSrc = buildSubProfiles(src, "Sub", table);
        const auto fastDst = buildSubProfiles(dst, "Sub", table);
        const auto plainSrc = reference::plainSubProfiles(src, "Sub");
        const auto plainDst = reference::plainSubProfiles(dst, "Sub");
        ASSERT_EQ(fastSrc.size(), plainSrc.size());
        for (std::size_t i = 0; i < fastSrc.size(); ++i) {
            ASSERT_EQ(fastSrc[i].address, plainSrc[i].address);
            ASSERT_EQ(fastSrc[i].patterns.size(), plainSrc[i].patterns.size());
            for (std::size_t k = 0; k < fastSrc[i].patterns.size(); ++k)
                EXPECT_EQ(fastSrc[i].patterns[k], table.ids.at(plainSrc[i].patterns[k]));
        }
        const auto plain = reference::plainMatchSubroutines(plainSrc, plainDst, made.srcBin, made.dstBin, 2);
        // The plain matching must find something, or the comparison that follows would pass
        // without checking anything.
        EXPECT_FALSE(plain.empty()) << config.name;
        for (uint32_t threads : {1u, 2u, 8u})
            expectSameMatches(matchSubroutines(fastSrc, fastDst, made.srcBin, made.dstBin, threads), plain, config.name);
    }
}

} // namespace
