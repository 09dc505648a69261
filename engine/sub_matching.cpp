#include "sub_matching.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "instruction_patterns.h"
#include "number_text.h"
#include "parallel_for.h"

namespace {

bool flagged(const std::vector<bool>* flags, std::size_t i) { return flags != nullptr && i < flags->size() && (*flags)[i]; }

// Candidate order: score descending; equal scores by ascending destination index,
// so that the cut to K and every later step are the same on every run.
bool candidateBefore(const SubCandidate& a, const SubCandidate& b) {
    if (a.score != b.score) return a.score > b.score;
    return a.dstIndex < b.dstIndex;
}

// Bytes an image holds from a start, 0 at or beyond its end.
std::size_t bytesFrom(const std::vector<uint8_t>& image, uint32_t start) {
    return start < image.size() ? image.size() - start : 0;
}

// Bits of a 64-bit word, without relying on a processor instruction.
uint32_t bitCount(uint64_t x) {
    x = x - ((x >> 1) & 0x5555555555555555ull);
    x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return static_cast<uint32_t>((x * 0x0101010101010101ull) >> 56);
}

// Zero bytes of a word: the high bit of each byte is set exactly where the byte is 0
// (the addition cannot carry from one byte into the next).
uint32_t zeroBytes(uint64_t x) {
    constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
    const uint64_t t = ~(((x & kLow7) + kLow7) | x | kLow7);
    // One bit per byte, in its top place: summed by a multiplication.
    return static_cast<uint32_t>(((t >> 7) * 0x0101010101010101ull) >> 56);
}

double byteSimilarity(const std::vector<uint8_t>& src, uint32_t srcStart, const std::vector<uint8_t>& dst,
                      uint32_t dstStart, std::size_t ns, std::size_t nd) {
    std::size_t n = std::min<std::size_t>({2 * ns, 2 * nd, 64});
    const std::size_t srcAvail = bytesFrom(src, srcStart);
    const std::size_t dstAvail = bytesFrom(dst, dstStart);
    if (n > srcAvail || n > dstAvail) n = std::min(srcAvail, dstAvail);
    if (n == 0) return 0.0;
    const uint8_t* a = src.data() + srcStart;
    const uint8_t* b = dst.data() + dstStart;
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

bool passesLengthGate(std::size_t ns, std::size_t nd, double tolerance) {
    const double longer = static_cast<double>(std::max(ns, nd));
    const int64_t allowed = std::max<int64_t>(static_cast<int64_t>(std::trunc(longer * tolerance)), 4);
    const int64_t gap = std::llabs(static_cast<int64_t>(nd) - static_cast<int64_t>(ns));
    return gap <= allowed;
}

std::size_t profileIndexOf(const std::vector<SubProfile>& profiles, uint32_t address) {
    auto it = std::lower_bound(profiles.begin(), profiles.end(), address,
                               [](const SubProfile& p, uint32_t a) { return p.address < a; });
    if (it == profiles.end() || it->address != address) return profiles.size();
    return static_cast<std::size_t>(it - profiles.begin());
}

void fillMarginsAndLengths(const std::vector<SubProfile>& srcProfiles,
                           const std::vector<std::vector<SubCandidate>>& lists, int32_t pass,
                           std::unordered_map<uint32_t, SubMatch>& matches) {
    for (std::size_t s = 0; s < srcProfiles.size(); ++s) {
        auto it = matches.find(srcProfiles[s].address);
        if (it == matches.end() || it->second.pass != pass) continue;
        const std::vector<SubCandidate>& list = lists[s];
        if (list.empty()) continue;  // cannot happen for a pair this pass made
        // The gap between the source's own two best, whichever one it was given.
        it->second.margin = list.size() >= 2 ? list[0].score - list[1].score : list[0].score;
        it->second.length = static_cast<int32_t>(srcProfiles[s].patterns.size());
    }
}


// Zero bits among the first n of a bit vector: the common length.
uint32_t commonLength(const uint64_t* vector, std::size_t n) {
    uint32_t ones = 0;
    const std::size_t full = n / 64;
    for (std::size_t w = 0; w < full; ++w) ones += bitCount(vector[w]);
    if (n % 64 != 0) ones += bitCount(vector[full] & ((1ull << (n % 64)) - 1));
    return static_cast<uint32_t>(n) - ones;
}

// One step of the recurrence over the words of the vector, the addition carried
// from word to word.
inline void lcsStep(uint64_t* v, const uint64_t* row, uint32_t words) {
    uint64_t carry = 0;
    for (uint32_t w = 0; w < words; ++w) {
        const uint64_t x = v[w];
        const uint64_t u = x & row[w];
        const uint64_t partial = x + u;
        const uint64_t sum = partial + carry;
        carry = (partial < x) | (sum < partial);
        v[w] = sum | (x - u);
    }
}

// Masks of one sequence a: for each distinct element a row of words with bit k
// set where a[k] is that element; row 0 stays zero for elements a lacks.
// slotOf maps an element to its row and must hold every element of b.
//
// The length of the longest common subsequence of a and b then follows from the
// bit-vector recurrence V = (V + U) | (V - U), U = V & masks[b[j]], over the
// elements of b: the zero bits of V among the first |a| are the length. It gives
// exactly what the table recurrence gives, in |b| * ceil(|a| / 64) word steps.
uint32_t lcsFromMasks(const uint64_t* masks, uint32_t words, std::size_t n, const uint32_t* b, std::size_t m,
                      const uint32_t* slotOf, uint64_t* vector) {
    if (n == 0 || m == 0) return 0;
    for (uint32_t w = 0; w < words; ++w) vector[w] = ~0ull;
    for (std::size_t j = 0; j < m; ++j) lcsStep(vector, masks + static_cast<std::size_t>(slotOf[b[j]]) * words, words);
    return commonLength(vector, n);
}

// lcsFromMasks for P destinations against the same source masks of W words at once:
// the steps of different destinations do not depend on each other, so the
// processor overlaps them, where one alone would wait on every step.
template <uint32_t W, uint32_t P>
void lcsBatch(const uint64_t* masks, std::size_t n, const uint32_t* slotOf, const SubProfile* const* dst,
              uint32_t* out) {
    uint64_t v[P][W];
    std::size_t shortest = dst[0]->patterns.size();
    for (uint32_t p = 0; p < P; ++p) {
        for (uint32_t w = 0; w < W; ++w) v[p][w] = ~0ull;
        shortest = std::min(shortest, dst[p]->patterns.size());
    }
    for (std::size_t j = 0; j < shortest; ++j)
        for (uint32_t p = 0; p < P; ++p)
            lcsStep(v[p], masks + static_cast<std::size_t>(slotOf[dst[p]->patterns[j]]) * W, W);
    for (uint32_t p = 0; p < P; ++p) {
        const std::vector<uint32_t>& b = dst[p]->patterns;
        for (std::size_t j = shortest; j < b.size(); ++j)
            lcsStep(v[p], masks + static_cast<std::size_t>(slotOf[b[j]]) * W, W);
        out[p] = commonLength(v[p], n);
    }
}

// Common lengths of the source, whose masks of W words the scratch holds, with each
// of count destinations.
template <uint32_t W, uint32_t P>
void lcsAll(const SubScoringScratch& scratch, std::size_t n, const SubProfile* const* dst, std::size_t count,
            uint32_t* out) {
    std::size_t k = 0;
    for (; k + P <= count; k += P) lcsBatch<W, P>(scratch.masks.data(), n, scratch.slotOf.data(), dst + k, out + k);
    for (; k < count; ++k) lcsBatch<W, 1>(scratch.masks.data(), n, scratch.slotOf.data(), dst + k, out + k);
}

// Lists up to this long are kept sorted while they fill.
constexpr std::size_t kSortedListLimit = 16;

// The score of a pair from its common length, computed as the plain similarity
// computes it, so that the same double comes out.
double candidateScore(uint32_t common, std::size_t ns, std::size_t nd, bool withBytes, double byteSim) {
    const double sim = 2.0 * static_cast<double>(common) / static_cast<double>(ns + nd);
    return withBytes ? 0.85 * sim + 0.15 * byteSim : sim;
}

uint32_t wordsFor(std::size_t n) { return static_cast<uint32_t>((n + 63) / 64); }

// One past the highest pattern id of the profiles.
uint32_t patternLimit(const std::vector<SubProfile>& profiles) {
    uint32_t limit = 0;
    for (const SubProfile& p : profiles)
        if (!p.distinctPatterns.empty()) limit = std::max(limit, p.distinctPatterns.back() + 1);
    return limit;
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

// A is the better reverse candidate: higher score, equal scores by the lower source index.
bool reverseBetter(double score, uint32_t source, double bestScore, uint32_t bestSource) {
    if (bestSource == kNoReverse) return true;
    if (score != bestScore) return score > bestScore;
    return source < bestSource;
}

void prepareScratch(SubScoringScratch& scratch, std::size_t dstCount, uint32_t limit, bool trackReverse) {
    scratch.shared.assign(dstCount, 0);
    scratch.touched.clear();
    scratch.touched.reserve(dstCount);
    scratch.slotOf.assign(limit, 0);
    scratch.trackReverse = trackReverse;
    if (trackReverse) {
        scratch.reverseScore.assign(dstCount, 0.0);
        scratch.reverseSource.assign(dstCount, kNoReverse);
    }
    scratch.counts = SubScoringCounts();
}

// Lists in scratch.touched every destination that shares at least minShared of the
// source's distinct patterns through the index. With the index as bits and a
// threshold of one or two, the counts are kept as two bit planes (at least once,
// at least twice), a word of destinations at a time, over the run of ranks that
// the length gate lets through; otherwise they are counted. True when every
// listed destination is known to pass the length gate.
bool gatherCandidates(const SubScoringContext& context, SubScoringScratch& scratch, const SubProfile& src) {
    std::vector<uint32_t>& touched = scratch.touched;
    touched.clear();
    const PatternIndex& index = context.index;
    if (context.bits != nullptr && context.minShared <= 2) {
        const DestinationBits& bits = *context.bits;
        // The ranks whose lengths pass the gate: one run when they are contiguous,
        // else every rank, gated one by one.
        const std::size_t ns = src.patterns.size();
        std::size_t firstAllowed = bits.lengths.size();
        std::size_t lastAllowed = 0;
        std::size_t allowedCount = 0;
        for (std::size_t k = 0; k < bits.lengths.size(); ++k) {
            if (!passesLengthGate(ns, bits.lengths[k], context.tolerance)) continue;
            firstAllowed = std::min(firstAllowed, k);
            lastAllowed = k;
            ++allowedCount;
        }
        if (allowedCount == 0) return true;
        const bool contiguous = lastAllowed - firstAllowed + 1 == allowedCount;
        const uint32_t lo = contiguous ? bits.firstRank[firstAllowed] : 0;
        const uint32_t hi = contiguous ? bits.firstRank[lastAllowed + 1] : bits.firstRank.back();
        const uint32_t firstWord = lo / 64;
        const uint32_t endWord = (hi + 63) / 64;
        scratch.once.assign(bits.words, 0);
        scratch.twice.assign(bits.words, 0);
        uint64_t* once = scratch.once.data();
        uint64_t* twice = scratch.twice.data();
        for (uint32_t pattern : src.distinctPatterns) {
            if (pattern >= index.size()) continue;
            const int32_t row = bits.rowOf[pattern];
            if (row >= 0) {
                const uint64_t* holders = bits.rows.data() + static_cast<std::size_t>(row) * bits.words;
                for (uint32_t w = firstWord; w < endWord; ++w) {
                    twice[w] |= once[w] & holders[w];
                    once[w] |= holders[w];
                }
            } else {
                for (uint32_t d : index[pattern]) {
                    const uint32_t r = bits.rankOf[d];
                    const uint64_t bit = 1ull << (r % 64);
                    twice[r / 64] |= once[r / 64] & bit;
                    once[r / 64] |= bit;
                }
            }
        }
        const uint64_t* chosen = context.minShared <= 1 ? once : twice;
        for (uint32_t w = firstWord; w < endWord; ++w) {
            uint64_t x = chosen[w];
            // Only the ranks of the run.
            if (w == firstWord && lo % 64 != 0) x &= ~0ull << (lo % 64);
            if (w == endWord - 1 && hi % 64 != 0) x &= (1ull << (hi % 64)) - 1;
            for (; x != 0; x &= x - 1) touched.push_back(bits.byRank[w * 64 + static_cast<uint32_t>(__builtin_ctzll(x))]);
        }
        return contiguous;
    }
    // Counts in a flat array, with the touched destinations listed so that only
    // they are read and cleared.
    std::vector<int32_t>& shared = scratch.shared;
    std::vector<uint32_t>& counted = scratch.spare;
    counted.clear();
    for (uint32_t pattern : src.distinctPatterns) {
        if (pattern >= index.size()) continue;
        for (uint32_t d : index[pattern])
            if (shared[d]++ == 0) counted.push_back(d);
    }
    for (uint32_t d : counted) {
        if (shared[d] >= context.minShared) touched.push_back(d);
        shared[d] = 0;
    }
    return false;
}

// Runs scoreOneSubroutine over every source profile; with trackReverse, merges the
// workers' reverse candidates into reverse (one source index per destination).
void runScoring(const SubScoringContext& context, uint32_t threads, bool trackReverse,
                std::vector<uint32_t>* reverse, SubScoringCounts* counts) {
    const uint32_t count = static_cast<uint32_t>(context.srcProfiles.size());
    const uint32_t workers = parallelWorkerCount(count, threads);
    const uint32_t limit = std::max(patternLimit(context.srcProfiles), patternLimit(context.dstProfiles));
    const DestinationBits bits = destinationBits(context.index, context.dstProfiles);
    SubScoringContext withBits = context;
    withBits.bits = &bits;
    std::vector<SubScoringScratch> scratch(workers);
    for (SubScoringScratch& one : scratch) prepareScratch(one, context.dstProfiles.size(), limit, trackReverse);
    parallelForWorkers(
        count, [&withBits, &scratch](uint32_t worker, uint32_t i) { scoreOneSubroutine(withBits, scratch[worker], i); },
        threads);
    if (counts != nullptr) {
        *counts = SubScoringCounts();
        for (const SubScoringScratch& one : scratch) {
            counts->examined += one.counts.examined;
            counts->compared += one.counts.compared;
        }
    }
    if (!trackReverse || reverse == nullptr) return;
    reverse->assign(context.dstProfiles.size(), kNoReverse);
    std::vector<double> best(context.dstProfiles.size(), 0.0);
    // The order of the workers does not matter: the better candidate is a total order.
    for (const SubScoringScratch& one : scratch)
        for (std::size_t d = 0; d < context.dstProfiles.size(); ++d) {
            const uint32_t source = one.reverseSource[d];
            if (source != kNoReverse && reverseBetter(one.reverseScore[d], source, best[d], (*reverse)[d])) {
                best[d] = one.reverseScore[d];
                (*reverse)[d] = source;
            }
        }
}

} // namespace

DestinationBits destinationBits(const PatternIndex& index, const std::vector<SubProfile>& dstProfiles) {
    DestinationBits bits;
    const std::size_t dstCount = dstProfiles.size();
    bits.words = static_cast<uint32_t>((dstCount + 63) / 64);
    bits.byRank.resize(dstCount);
    for (std::size_t d = 0; d < dstCount; ++d) bits.byRank[d] = static_cast<uint32_t>(d);
    std::stable_sort(bits.byRank.begin(), bits.byRank.end(), [&dstProfiles](uint32_t a, uint32_t b) {
        return dstProfiles[a].patterns.size() < dstProfiles[b].patterns.size();
    });
    bits.rankOf.resize(dstCount);
    for (std::size_t r = 0; r < dstCount; ++r) {
        bits.rankOf[bits.byRank[r]] = static_cast<uint32_t>(r);
        const uint32_t length = static_cast<uint32_t>(dstProfiles[bits.byRank[r]].patterns.size());
        if (bits.lengths.empty() || bits.lengths.back() != length) {
            bits.lengths.push_back(length);
            bits.firstRank.push_back(static_cast<uint32_t>(r));
        }
    }
    bits.firstRank.push_back(static_cast<uint32_t>(dstCount));

    bits.rowOf.assign(index.size(), -1);
    // A row costs a word per 64 destinations, a list an element per holder: a row
    // pays only for patterns held by more destinations than it has words.
    int32_t rows = 0;
    for (const std::vector<uint32_t>& holders : index)
        if (holders.size() > bits.words) ++rows;
    bits.rows.assign(static_cast<std::size_t>(rows) * bits.words, 0);
    int32_t next = 0;
    for (std::size_t p = 0; p < index.size(); ++p) {
        if (index[p].size() <= bits.words) continue;
        bits.rowOf[p] = next;
        uint64_t* row = bits.rows.data() + static_cast<std::size_t>(next) * bits.words;
        for (uint32_t d : index[p]) row[bits.rankOf[d] / 64] |= 1ull << (bits.rankOf[d] % 64);
        ++next;
    }
    return bits;
}

uint32_t internPattern(PatternTable& table, const std::string& pattern) {
    auto found = table.ids.find(pattern);
    if (found != table.ids.end()) return found->second;
    const uint32_t id = static_cast<uint32_t>(table.ids.size());
    table.ids.emplace(pattern, id);
    return id;
}

SubProfile makeSubProfile(uint32_t address, uint32_t end, bool hasEnd, std::vector<uint32_t> patterns) {
    SubProfile profile;
    profile.address = address;
    profile.end = end;
    profile.hasEnd = hasEnd;
    profile.distinctPatterns = patterns;
    std::sort(profile.distinctPatterns.begin(), profile.distinctPatterns.end());
    profile.distinctPatterns.erase(std::unique(profile.distinctPatterns.begin(), profile.distinctPatterns.end()),
                                   profile.distinctPatterns.end());
    profile.patterns = std::move(patterns);
    return profile;
}

std::vector<SubProfile> buildSubProfiles(const Listing& listing, const std::string& name, PatternTable& table) {
    std::vector<SubProfile> profiles;
    auto byName = listing.labelsByName.find(name);
    if (byName == listing.labelsByName.end()) return profiles;
    profiles.reserve(byName->second.size());
    std::string pattern;
    for (uint32_t address : byName->second) {
        const LabelInfo& label = listing.labels.at(address);
        const auto span = rangeLineSpan(listing, label.address, label.end, label.hasEnd);
        if (span.second <= span.first) continue;
        std::vector<uint32_t> ids;
        ids.reserve(span.second - span.first);
        for (std::size_t i = span.first; i < span.second; ++i) {
            const ListingLine& line = listing.lines[listing.lineIndex.at(listing.lineAddresses[i])];
            instructionPattern(line.mnemonic, line.operands, pattern);
            ids.push_back(internPattern(table, pattern));
        }
        profiles.push_back(makeSubProfile(label.address, label.end, label.hasEnd, std::move(ids)));
    }
    return profiles;
}

PatternIndex patternIndex(const std::vector<SubProfile>& profiles, const std::vector<bool>* skip) {
    PatternIndex index(patternLimit(profiles));
    for (std::size_t j = 0; j < profiles.size(); ++j) {
        if (flagged(skip, j)) continue;
        for (uint32_t pattern : profiles[j].distinctPatterns) index[pattern].push_back(static_cast<uint32_t>(j));
    }
    return index;
}

uint32_t lcsLength(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    if (a.empty() || b.empty()) return 0;
    // Rows for the distinct elements of a; every element of b that a lacks reads row 0.
    std::vector<uint32_t> distinct = a;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    const auto rowOf = [&distinct](uint32_t element) -> uint32_t {
        auto it = std::lower_bound(distinct.begin(), distinct.end(), element);
        return it != distinct.end() && *it == element ? static_cast<uint32_t>(it - distinct.begin() + 1) : 0;
    };
    const uint32_t words = wordsFor(a.size());
    std::vector<uint64_t> masks((distinct.size() + 1) * words, 0);
    for (std::size_t pos = 0; pos < a.size(); ++pos) masks[rowOf(a[pos]) * words + pos / 64] |= 1ull << (pos % 64);
    // b as rows, read through the identity.
    std::vector<uint32_t> rows(b.size());
    for (std::size_t j = 0; j < b.size(); ++j) rows[j] = rowOf(b[j]);
    std::vector<uint32_t> identity(distinct.size() + 1);
    for (std::size_t k = 0; k < identity.size(); ++k) identity[k] = static_cast<uint32_t>(k);
    std::vector<uint64_t> vector(words);
    return lcsFromMasks(masks.data(), words, a.size(), rows.data(), rows.size(), identity.data(), vector.data());
}

double lcsSimilarity(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    const std::size_t n = a.size();
    const std::size_t m = b.size();
    if (n == 0 || m == 0) return 0.0;
    const double common = static_cast<double>(lcsLength(a, b));
    return 2.0 * common / static_cast<double>(n + m);
}

double lcsSimilarity(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    PatternTable table;
    std::vector<uint32_t> ia;
    std::vector<uint32_t> ib;
    ia.reserve(a.size());
    ib.reserve(b.size());
    for (const std::string& pattern : a) ia.push_back(internPattern(table, pattern));
    for (const std::string& pattern : b) ib.push_back(internPattern(table, pattern));
    return lcsSimilarity(ia, ib);
}

void scoreOneSubroutine(const SubScoringContext& context, SubScoringScratch& scratch, uint32_t i) {
    std::vector<SubCandidate>& list = context.lists[i];
    list.clear();
    if (flagged(context.skip, i)) return;
    const SubProfile& src = context.srcProfiles[i];
    const std::size_t ns = src.patterns.size();

    const bool gated = gatherCandidates(context, scratch, src);
    std::vector<const SubProfile*>& examined = scratch.examined;
    std::vector<uint32_t>& indices = scratch.examinedIndices;
    examined.clear();
    indices.clear();
    for (uint32_t d : scratch.touched) {
        const SubProfile& dst = context.dstProfiles[d];
        if (!gated && !passesLengthGate(ns, dst.patterns.size(), context.tolerance)) continue;
        examined.push_back(&dst);
        indices.push_back(d);
    }
    scratch.counts.examined += examined.size();
    scratch.counts.compared += examined.size();
    if (examined.empty()) return;

    const uint32_t words = wordsFor(ns);
    buildMasks(src, scratch);
    std::vector<uint32_t>& common = scratch.common;
    common.resize(examined.size());
    switch (words) {
    case 1: lcsAll<1, 4>(scratch, ns, examined.data(), examined.size(), common.data()); break;
    case 2: lcsAll<2, 2>(scratch, ns, examined.data(), examined.size(), common.data()); break;
    case 3: lcsAll<3, 2>(scratch, ns, examined.data(), examined.size(), common.data()); break;
    default:
        for (std::size_t k = 0; k < examined.size(); ++k)
            common[k] = lcsFromMasks(scratch.masks.data(), words, ns, examined[k]->patterns.data(),
                                     examined[k]->patterns.size(), scratch.slotOf.data(), scratch.vector.data());
    }
    clearMasks(src, scratch);

    const bool withBytes = context.srcImage != nullptr && context.dstImage != nullptr;
    const std::size_t K = context.K;
    // Small lists are kept sorted as they fill, so that a candidate is compared with
    // the K-th kept one instead of sorting every candidate at the end.
    const bool keepSorted = K <= kSortedListLimit;
    for (std::size_t k = 0; k < examined.size(); ++k) {
        const SubProfile& dst = *examined[k];
        const uint32_t d = indices[k];
        const std::size_t nd = dst.patterns.size();
        const double byteSim =
            withBytes ? byteSimilarity(*context.srcImage, src.address, *context.dstImage, dst.address, ns, nd) : 0.0;
        const double score = candidateScore(common[k], ns, nd, withBytes, byteSim);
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

std::vector<std::vector<SubCandidate>> scoreSubCandidates(
    const std::vector<SubProfile>& srcProfiles, const std::vector<SubProfile>& dstProfiles,
    const PatternIndex& index, uint32_t K, double tolerance, int32_t minShared,
    const std::vector<uint8_t>* srcImage, const std::vector<uint8_t>* dstImage,
    const std::vector<bool>* skip, uint32_t threads, SubScoringCounts* counts) {
    std::vector<std::vector<SubCandidate>> lists(srcProfiles.size());
    const SubScoringContext context{srcProfiles, dstProfiles, index,    K,    tolerance,
                                    minShared,   srcImage,    dstImage, skip, lists};
    runScoring(context, threads, false, nullptr, counts);
    return lists;
}

void greedyAssign(const std::vector<SubProfile>& srcProfiles, const std::vector<SubProfile>& dstProfiles,
                  const std::vector<std::vector<SubCandidate>>& lists, int32_t pass,
                  std::vector<bool>& srcUsed, std::vector<bool>& dstUsed,
                  std::unordered_map<uint32_t, SubMatch>& matches) {
    struct Entry {
        double score;
        uint32_t src;
        uint32_t dst;
    };
    std::vector<Entry> entries;
    for (std::size_t s = 0; s < lists.size(); ++s)
        for (const SubCandidate& c : lists[s]) entries.push_back(Entry{c.score, static_cast<uint32_t>(s), c.dstIndex});
    // Score descending; equal scores by ascending destination index, then ascending
    // source index. Every (source, destination) pair is listed once, so this is a total order.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.score != b.score) return a.score > b.score;
        if (a.dst != b.dst) return a.dst < b.dst;
        return a.src < b.src;
    });
    for (const Entry& e : entries) {
        if (srcUsed[e.src] || dstUsed[e.dst]) continue;
        srcUsed[e.src] = true;
        dstUsed[e.dst] = true;
        SubMatch match;
        match.dstAddress = dstProfiles[e.dst].address;
        match.score = e.score;
        match.pass = pass;
        matches[srcProfiles[e.src].address] = match;
    }
}

std::vector<uint32_t> reverseBestSources(const std::vector<SubProfile>& srcProfiles,
                                         const std::vector<SubProfile>& dstProfiles,
                                         const std::vector<uint8_t>& srcImage, const std::vector<uint8_t>& dstImage,
                                         uint32_t threads) {
    std::vector<std::vector<SubCandidate>> lists(srcProfiles.size());
    const PatternIndex index = patternIndex(dstProfiles, nullptr);
    const SubScoringContext context{srcProfiles, dstProfiles, index,     5,       0.4,
                                    2,           &srcImage,   &dstImage, nullptr, lists};
    std::vector<uint32_t> reverse;
    runScoring(context, threads, true, &reverse, nullptr);
    return reverse;
}

std::unordered_map<uint32_t, SubMatch> matchSubroutines(const std::vector<SubProfile>& srcProfiles,
                                                        const std::vector<SubProfile>& dstProfiles,
                                                        const std::vector<uint8_t>& srcImage,
                                                        const std::vector<uint8_t>& dstImage, uint32_t threads,
                                                        SubMatchingCounts* counts) {
    std::unordered_map<uint32_t, SubMatch> matches;
    std::vector<bool> srcUsed(srcProfiles.size(), false);
    std::vector<bool> dstUsed(dstProfiles.size(), false);

    // Pass 1, strict. The reverse pass compares exactly these pairs with the roles
    // swapped (the same shared-pattern count, a symmetric length gate, and a score
    // symmetric in its two routines), so its best source of every destination is
    // collected here instead of in a second scoring.
    const PatternIndex dstIndex = patternIndex(dstProfiles, nullptr);
    std::vector<std::vector<SubCandidate>> lists1(srcProfiles.size());
    std::vector<uint32_t> reverse;
    {
        const SubScoringContext context{srcProfiles, dstProfiles, dstIndex,  5,       0.4,
                                        2,           &srcImage,   &dstImage, nullptr, lists1};
        runScoring(context, threads, true, &reverse, counts ? &counts->strict : nullptr);
    }
    greedyAssign(srcProfiles, dstProfiles, lists1, 1, srcUsed, dstUsed, matches);

    // Pass 2, relaxed fill over what pass 1 left on both sides.
    const PatternIndex freeDstIndex = patternIndex(dstProfiles, &dstUsed);
    const auto lists2 = scoreSubCandidates(srcProfiles, dstProfiles, freeDstIndex, 3, 0.7, 1, &srcImage, &dstImage,
                                           &srcUsed, threads, counts ? &counts->relaxed : nullptr);
    greedyAssign(srcProfiles, dstProfiles, lists2, 2, srcUsed, dstUsed, matches);

    fillMarginsAndLengths(srcProfiles, lists1, 1, matches);
    fillMarginsAndLengths(srcProfiles, lists2, 2, matches);

    for (std::size_t s = 0; s < srcProfiles.size(); ++s) {
        auto it = matches.find(srcProfiles[s].address);
        if (it == matches.end()) continue;
        SubMatch& match = it->second;
        const std::size_t d = profileIndexOf(dstProfiles, match.dstAddress);
        match.mutualBest = d < reverse.size() && reverse[d] == s;
        match.trusted = passesTrustGate(match.score, match.margin, match.length, match.mutualBest);
    }
    return matches;
}

bool passesTrustGate(double score, double margin, int32_t length, bool mutualBest) {
    return score >= 0.55 && ((margin >= 0.08 && length >= 6) || mutualBest);
}

std::string matchQualityShort(double score, double margin, int32_t length, bool mutualBest, bool trusted) {
    return "score=" + formatFixed2(score) + " margin=" + formatFixed2(margin) + " len=" + std::to_string(length) +
           " mutual=" + (mutualBest ? "yes" : "no") + " -> " + (trusted ? "TRUSTED" : "not trusted");
}
