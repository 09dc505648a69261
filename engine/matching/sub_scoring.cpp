#include "matching/sub_scoring.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "matching/lcs_bits.h"
#include "support/parallel_for.h"

namespace {

// Candidate order: score descending; equal scores by ascending destination index,
// so that the cut to K and every later step are the same on every run.
bool candidateBefore(const SubCandidate& a, const SubCandidate& b) {
    if (a.score != b.score) return a.score > b.score;
    return a.dstIndex < b.dstIndex;
}

bool passesLengthGate(std::size_t ns, std::size_t nd, double tolerance) {
    const double longer = static_cast<double>(std::max(ns, nd));
    const int64_t allowed = std::max<int64_t>(static_cast<int64_t>(std::trunc(longer * tolerance)), 4);
    const int64_t gap = std::llabs(static_cast<int64_t>(nd) - static_cast<int64_t>(ns));
    return gap <= allowed;
}

// The first bytes of a routine: into window, and how many the image holds from
// the start (0 at or beyond its end), at most kByteWindow.
uint8_t readWindow(const std::vector<uint8_t>& image, uint32_t start, uint8_t* window) {
    const std::size_t held = start < image.size() ? image.size() - start : 0;
    const std::size_t n = std::min(held, kByteWindow);
    if (n > 0) std::memcpy(window, image.data() + start, n);
    std::memset(window + n, 0, kByteWindow - n);
    return static_cast<uint8_t>(n);
}

// Zero bytes of a word: the high bit of each byte is set exactly where the byte is 0
// (the addition cannot carry from one byte into the next), then those bits are
// summed by one multiplication.
uint32_t zeroBytes(uint64_t x) {
    constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
    const uint64_t t = ~(((x & kLow7) + kLow7) | x | kLow7);
    return static_cast<uint32_t>(((t >> 7) * 0x0101010101010101ull) >> 56);
}

// The byte comparison at the two routine starts: n = min(2 ns, 2 nd, 64) bytes, or
// the smaller of what the two images hold from the starts where either holds
// fewer. The held counts are capped at the window, which changes nothing: n only
// falls to them when one is below it.
double byteSimilarity(const uint8_t* a, std::size_t aHeld, const uint8_t* b, std::size_t bHeld, std::size_t ns,
                      std::size_t nd) {
    std::size_t n = std::min<std::size_t>({2 * ns, 2 * nd, kByteWindow});
    if (n > aHeld || n > bHeld) n = std::min(aHeld, bHeld);
    if (n == 0) return 0.0;
    // Equal bytes eight at a time: an equal byte is a zero byte of the exclusive or.
    std::size_t same = 0;
    std::size_t k = 0;
    for (; k + 8 <= n; k += 8) {
        uint64_t x;
        uint64_t y;
        std::memcpy(&x, a + k, 8);
        std::memcpy(&y, b + k, 8);
        same += zeroBytes(x ^ y);
    }
    for (; k < n; ++k) same += a[k] == b[k];
    return static_cast<double>(same) / static_cast<double>(n);
}

// Lists up to this long are kept sorted while they fill.
constexpr std::size_t kSortedListLimit = 16;

// The score of a pair from its common length, computed as the plain similarity
// computes it, so that the same double comes out.
double candidateScore(uint32_t common, std::size_t ns, std::size_t nd, bool withBytes, double byteSim) {
    const double sim = 2.0 * static_cast<double>(common) / static_cast<double>(ns + nd);
    return withBytes ? 0.85 * sim + 0.15 * byteSim : sim;
}

// Sets up the masks of a profile in the scratch; clearMasks undoes the slots.
void buildMasks(const SubProfile& profile, SubScoringScratch& scratch) {
    const uint32_t words = wordsFor(profile.patterns.size());
    const std::size_t rows = profile.distinctPatterns.size() + 1;
    scratch.masks.assign(rows * words, 0);
    for (std::size_t k = 0; k < profile.distinctPatterns.size(); ++k)
        scratch.slotOf[profile.distinctPatterns[k]] = static_cast<uint32_t>(k + 1);
    for (std::size_t pos = 0; pos < profile.patterns.size(); ++pos) {
        const std::size_t row = scratch.slotOf[profile.patterns[pos]];
        scratch.masks[row * words + pos / 64] |= 1ull << (pos % 64);
    }
    if (scratch.vector.size() < words) scratch.vector.resize(words);
}

void clearMasks(const SubProfile& profile, SubScoringScratch& scratch) {
    for (uint32_t id : profile.distinctPatterns) scratch.slotOf[id] = 0;
}

// Common lengths of the source, whose masks of W words the scratch holds, with
// every gathered destination, P destinations at a time.
template <uint32_t W, uint32_t P>
void commonLengths(SubScoringScratch& scratch, std::size_t n) {
    const std::size_t count = scratch.ranks.size();
    const uint64_t* masks = scratch.masks.data();
    const uint32_t* slotOf = scratch.slotOf.data();
    std::size_t k = 0;
    for (; k + P <= count; k += P)
        lcsBatch<W, P>(masks, n, slotOf, scratch.sequences.data() + k, scratch.lengths.data() + k,
                       scratch.common.data() + k);
    for (; k < count; ++k)
        lcsBatch<W, 1>(masks, n, slotOf, scratch.sequences.data() + k, scratch.lengths.data() + k,
                       scratch.common.data() + k);
}

// A is the better reverse candidate: higher score, equal scores by the lower source index.
bool reverseBetter(double score, uint32_t source, double bestScore, uint32_t bestSource) {
    if (bestSource == kNoReverse) return true;
    if (score != bestScore) return score > bestScore;
    return source < bestSource;
}

void prepareScratch(SubScoringScratch& scratch, std::size_t dstCount, uint32_t limit, bool trackReverse) {
    scratch.shared.assign(dstCount, 0);
    scratch.slotOf.assign(limit, 0);
    scratch.trackReverse = trackReverse;
    if (trackReverse) {
        scratch.reverseScore.assign(dstCount, 0.0);
        scratch.reverseSource.assign(dstCount, kNoReverse);
    }
    scratch.counts = SubScoringCounts();
}

// The run of ranks whose lengths pass the gate for a source of ns patterns, as
// [lo, hi); false when the lengths that pass are not adjacent (then every rank
// has to be gated on its own).
bool gatedRanks(const DestinationTable& table, std::size_t ns, double tolerance, uint32_t& lo, uint32_t& hi) {
    std::size_t first = table.lengths.size();
    std::size_t last = 0;
    std::size_t passing = 0;
    for (std::size_t k = 0; k < table.lengths.size(); ++k) {
        if (!passesLengthGate(ns, table.lengths[k], tolerance)) continue;
        first = std::min(first, k);
        last = k;
        ++passing;
    }
    if (passing == 0) {
        lo = hi = 0;
        return true;
    }
    if (last - first + 1 != passing) return false;
    lo = table.firstRank[first];
    hi = table.firstRank[last + 1];
    return true;
}

// Lists in scratch.ranks every destination that shares at least minShared of the
// source's distinct patterns through the index and passes the length gate. With a
// threshold of one or two the counts are kept as two bit planes (at least once, at
// least twice), a word of ranks at a time, over the ranks the gate lets through;
// with a higher one they are counted.
void gatherCandidates(const SubScoringContext& context, SubScoringScratch& scratch, const SubProfile& src) {
    const DestinationTable& table = context.table;
    const PatternIndex& index = context.index;
    const std::size_t ns = src.patterns.size();
    std::vector<uint32_t>& ranks = scratch.ranks;
    ranks.clear();
    const auto passes = [&](uint32_t rank) {
        const uint32_t length = table.patternStart[rank + 1] - table.patternStart[rank];
        return passesLengthGate(ns, length, context.tolerance);
    };
    if (context.minShared <= 2) {
        uint32_t lo = 0;
        uint32_t hi = static_cast<uint32_t>(table.byRank.size());
        const bool run = gatedRanks(table, ns, context.tolerance, lo, hi);
        if (!run) {
            lo = 0;
            hi = static_cast<uint32_t>(table.byRank.size());
        }
        if (lo >= hi) return;
        const uint32_t firstWord = lo / 64;
        const uint32_t endWord = (hi + 63) / 64;
        scratch.once.assign(table.words, 0);
        scratch.twice.assign(table.words, 0);
        uint64_t* once = scratch.once.data();
        uint64_t* twice = scratch.twice.data();
        for (uint32_t pattern : src.distinctPatterns) {
            if (pattern >= index.size()) continue;
            const int32_t row = table.rowOf[pattern];
            if (row >= 0) {
                const uint64_t* holders = table.rows.data() + static_cast<std::size_t>(row) * table.words;
                for (uint32_t w = firstWord; w < endWord; ++w) {
                    twice[w] |= once[w] & holders[w];
                    once[w] |= holders[w];
                }
            } else {
                for (uint32_t d : index[pattern]) {
                    const uint32_t r = table.rankOf[d];
                    const uint64_t bit = 1ull << (r % 64);
                    twice[r / 64] |= once[r / 64] & bit;
                    once[r / 64] |= bit;
                }
            }
        }
        const uint64_t* chosen = context.minShared <= 1 ? once : twice;
        for (uint32_t w = firstWord; w < endWord; ++w) {
            uint64_t x = chosen[w];
            if (w == firstWord && lo % 64 != 0) x &= ~0ull << (lo % 64);
            if (w == endWord - 1 && hi % 64 != 0) x &= (1ull << (hi % 64)) - 1;
            for (; x != 0; x &= x - 1) {
                const uint32_t rank = w * 64 + static_cast<uint32_t>(__builtin_ctzll(x));
                if (run || passes(rank)) ranks.push_back(rank);
            }
        }
        return;
    }
    // Counts in a flat array, with the counted destinations listed so that only
    // they are read and cleared.
    std::vector<int32_t>& shared = scratch.shared;
    std::vector<uint32_t>& counted = scratch.counted;
    counted.clear();
    for (uint32_t pattern : src.distinctPatterns) {
        if (pattern >= index.size()) continue;
        for (uint32_t d : index[pattern])
            if (shared[d]++ == 0) counted.push_back(d);
    }
    for (uint32_t d : counted) {
        if (shared[d] >= context.minShared && passes(table.rankOf[d])) ranks.push_back(table.rankOf[d]);
        shared[d] = 0;
    }
}

} // namespace

DestinationTable destinationTable(const PatternIndex& index, const std::vector<SubProfile>& dstProfiles,
                                  const std::vector<uint8_t>* dstImage) {
    DestinationTable table;
    const std::size_t count = dstProfiles.size();
    table.byRank.resize(count);
    for (std::size_t d = 0; d < count; ++d) table.byRank[d] = static_cast<uint32_t>(d);
    std::stable_sort(table.byRank.begin(), table.byRank.end(), [&dstProfiles](uint32_t a, uint32_t b) {
        return dstProfiles[a].patterns.size() < dstProfiles[b].patterns.size();
    });
    table.rankOf.resize(count);
    table.patternStart.reserve(count + 1);
    table.window.assign(count * kByteWindow, 0);
    table.windowBytes.assign(count, 0);
    std::size_t total = 0;
    for (const SubProfile& p : dstProfiles) total += p.patterns.size();
    table.patterns.reserve(total);
    for (std::size_t r = 0; r < count; ++r) {
        const SubProfile& profile = dstProfiles[table.byRank[r]];
        table.rankOf[table.byRank[r]] = static_cast<uint32_t>(r);
        const uint32_t length = static_cast<uint32_t>(profile.patterns.size());
        if (table.lengths.empty() || table.lengths.back() != length) {
            table.lengths.push_back(length);
            table.firstRank.push_back(static_cast<uint32_t>(r));
        }
        table.patternStart.push_back(static_cast<uint32_t>(table.patterns.size()));
        table.patterns.insert(table.patterns.end(), profile.patterns.begin(), profile.patterns.end());
        if (dstImage != nullptr)
            table.windowBytes[r] = readWindow(*dstImage, profile.address, &table.window[r * kByteWindow]);
    }
    table.patternStart.push_back(static_cast<uint32_t>(table.patterns.size()));
    table.firstRank.push_back(static_cast<uint32_t>(count));

    table.words = static_cast<uint32_t>((count + 63) / 64);
    table.rowOf.assign(index.size(), -1);
    // A row costs a word per 64 destinations, a list an element per holder: a row
    // pays only for patterns held by more destinations than it has words.
    int32_t rows = 0;
    for (const std::vector<uint32_t>& holders : index)
        if (holders.size() > table.words) ++rows;
    table.rows.assign(static_cast<std::size_t>(rows) * table.words, 0);
    int32_t next = 0;
    for (std::size_t p = 0; p < index.size(); ++p) {
        if (index[p].size() <= table.words) continue;
        table.rowOf[p] = next;
        uint64_t* row = table.rows.data() + static_cast<std::size_t>(next) * table.words;
        for (uint32_t d : index[p]) row[table.rankOf[d] / 64] |= 1ull << (table.rankOf[d] % 64);
        ++next;
    }
    return table;
}

void scoreOneSubroutine(const SubScoringContext& context, SubScoringScratch& scratch, uint32_t i) {
    std::vector<SubCandidate>& list = context.lists[i];
    list.clear();
    if (flaggedProfile(context.skip, i)) return;
    const SubProfile& src = context.srcProfiles[i];
    const std::size_t ns = src.patterns.size();
    const DestinationTable& table = context.table;

    gatherCandidates(context, scratch, src);
    const std::size_t count = scratch.ranks.size();
    scratch.counts.examined += count;
    scratch.counts.compared += count;
    if (count == 0) return;

    scratch.sequences.resize(count);
    scratch.lengths.resize(count);
    scratch.common.resize(count);
    for (std::size_t k = 0; k < count; ++k) {
        const uint32_t rank = scratch.ranks[k];
        scratch.sequences[k] = table.patterns.data() + table.patternStart[rank];
        scratch.lengths[k] = table.patternStart[rank + 1] - table.patternStart[rank];
    }
    const uint32_t words = wordsFor(ns);
    buildMasks(src, scratch);
    switch (words) {
    case 1: commonLengths<1, 4>(scratch, ns); break;
    case 2: commonLengths<2, 2>(scratch, ns); break;
    case 3: commonLengths<3, 2>(scratch, ns); break;
    default:
        for (std::size_t k = 0; k < count; ++k)
            scratch.common[k] = lcsFromMasks(scratch.masks.data(), words, ns, scratch.sequences[k], scratch.lengths[k],
                                             scratch.slotOf.data(), scratch.vector.data());
    }
    clearMasks(src, scratch);

    const bool withBytes = context.srcImage != nullptr && context.dstImage != nullptr;
    const uint8_t srcHeld = withBytes ? readWindow(*context.srcImage, src.address, scratch.sourceWindow) : 0;
    const std::size_t K = context.K;
    // Small lists are kept sorted as they fill, so that a candidate is compared with
    // the K-th kept one instead of sorting every candidate at the end.
    const bool keepSorted = K <= kSortedListLimit;
    for (std::size_t k = 0; k < count; ++k) {
        const uint32_t rank = scratch.ranks[k];
        const uint32_t d = table.byRank[rank];
        const std::size_t nd = scratch.lengths[k];
        const double byteSim = withBytes ? byteSimilarity(scratch.sourceWindow, srcHeld,
                                                          &table.window[rank * kByteWindow], table.windowBytes[rank],
                                                          ns, nd)
                                         : 0.0;
        const double score = candidateScore(scratch.common[k], ns, nd, withBytes, byteSim);
        const SubCandidate candidate{score, d};
        if (!keepSorted) {
            list.push_back(candidate);
        } else if (list.size() < K || (K > 0 && candidateBefore(candidate, list.back()))) {
            if (list.size() == K) list.pop_back();
            list.insert(std::upper_bound(list.begin(), list.end(), candidate, candidateBefore), candidate);
        }
        if (scratch.trackReverse && reverseBetter(score, i, scratch.reverseScore[d], scratch.reverseSource[d])) {
            scratch.reverseScore[d] = score;
            scratch.reverseSource[d] = i;
        }
    }
    if (!keepSorted) {
        // Score descending, ties by ascending destination index: a total order, so the
        // order in which the destinations came does not matter.
        std::sort(list.begin(), list.end(), candidateBefore);
        if (list.size() > K) list.resize(K);
    }
}

void runSubScoring(const std::vector<SubProfile>& srcProfiles, const std::vector<SubProfile>& dstProfiles,
                   const PatternIndex& index, uint32_t K, double tolerance, int32_t minShared,
                   const std::vector<uint8_t>* srcImage, const std::vector<uint8_t>* dstImage,
                   const std::vector<bool>* skip, uint32_t threads, std::vector<std::vector<SubCandidate>>& lists,
                   std::vector<uint32_t>* reverse, SubScoringCounts* counts) {
    lists.assign(srcProfiles.size(), std::vector<SubCandidate>());
    const DestinationTable table = destinationTable(index, dstProfiles, srcImage != nullptr ? dstImage : nullptr);
    const SubScoringContext context{srcProfiles, dstProfiles, index, K,     tolerance, minShared,
                                    srcImage,    dstImage,    skip,  table, lists};
    const uint32_t count = static_cast<uint32_t>(srcProfiles.size());
    const uint32_t workers = parallelWorkerCount(count, threads);
    const uint32_t limit = std::max(patternLimit(srcProfiles), patternLimit(dstProfiles));
    const bool trackReverse = reverse != nullptr;
    std::vector<SubScoringScratch> scratch(workers);
    for (SubScoringScratch& one : scratch) prepareScratch(one, dstProfiles.size(), limit, trackReverse);
    parallelForWorkers(
        count, [&context, &scratch](uint32_t worker, uint32_t i) { scoreOneSubroutine(context, scratch[worker], i); },
        threads);
    if (counts != nullptr) {
        *counts = SubScoringCounts();
        for (const SubScoringScratch& one : scratch) {
            counts->examined += one.counts.examined;
            counts->compared += one.counts.compared;
        }
    }
    if (!trackReverse) return;
    reverse->assign(dstProfiles.size(), kNoReverse);
    std::vector<double> best(dstProfiles.size(), 0.0);
    // The order of the workers does not matter: the better candidate is a total order.
    for (const SubScoringScratch& one : scratch)
        for (std::size_t d = 0; d < dstProfiles.size(); ++d) {
            const uint32_t source = one.reverseSource[d];
            if (source != kNoReverse && reverseBetter(one.reverseScore[d], source, best[d], (*reverse)[d])) {
                best[d] = one.reverseScore[d];
                (*reverse)[d] = source;
            }
        }
}
