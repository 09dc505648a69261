/*
 * Matches subroutines of a source listing to those of a destination by their sequences of
 * instruction patterns. A profile holds a routine's patterns in order plus their distinct set. An
 * index from pattern to destination profiles narrows each source down to the destinations sharing
 * enough patterns. Those are gated on length, scored by longest common subsequence and optionally
 * by raw bytes, and cut to the best K. plainMatchSubroutines runs a broad pass, a stricter pass
 * over what is left and a reverse pass, then hands the lists to assignGreedily and gradeMatches.
 */
#include "plain_sub_matching.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "listing/instruction_patterns.h"
#include "support/parallel_for.h"

namespace reference {

namespace {

// A null vector, or an index past its end, counts as not flagged, so callers can pass nullptr to
// skip nothing.
bool flagged(const std::vector<bool>* flags, std::size_t i) { return flags != nullptr && i < flags->size() && (*flags)[i]; }

// Higher score comes first. Equal scores fall back to the lower destination index, which keeps the
// order independent of the hash map's iteration order.
bool candidateBefore(const SubCandidate& a, const SubCandidate& b) {
    if (a.score != b.score) return a.score > b.score;
    return a.dstIndex < b.dstIndex;
}

std::size_t bytesFrom(const std::vector<uint8_t>& image, uint32_t start) {
    return start < image.size() ? image.size() - start : 0;
}

// Returns the fraction of equal bytes, compared position by position from both start addresses. It
// compares n = min(2*ns, 2*nd, 64) bytes, cut to what both images still hold: ns = 10 and nd = 40
// compare 20 bytes, and 15 equal bytes give 0.75. A start past the end of either image gives 0.
double byteSimilarity(const std::vector<uint8_t>& src, uint32_t srcStart, const std::vector<uint8_t>& dst,
                      uint32_t dstStart, std::size_t ns, std::size_t nd) {
    std::size_t n = std::min<std::size_t>({2 * ns, 2 * nd, 64});
    const std::size_t srcAvail = bytesFrom(src, srcStart);
    const std::size_t dstAvail = bytesFrom(dst, dstStart);
    if (n > srcAvail || n > dstAvail) n = std::min(srcAvail, dstAvail);
    if (n == 0) return 0.0;
    std::size_t same = 0;
    for (std::size_t k = 0; k < n; ++k)
        if (src[srcStart + k] == dst[dstStart + k]) ++same;
    return static_cast<double>(same) / static_cast<double>(n);
}

// Rejects pairs whose pattern counts differ by more than tolerance times the longer count,
// truncated, with an allowance never below 4. With tolerance 0.4, counts 10 and 20 allow 8 and
// fail on a gap of 10, while 3 and 7 allow 4 and pass.
bool passesLengthGate(std::size_t ns, std::size_t nd, double tolerance) {
    const double longer = static_cast<double>(std::max(ns, nd));
    const int64_t allowed = std::max<int64_t>(static_cast<int64_t>(std::trunc(longer * tolerance)), 4);
    const int64_t gap = std::llabs(static_cast<int64_t>(nd) - static_cast<int64_t>(ns));
    return gap <= allowed;
}

void scoreOne(const std::vector<PlainProfile>& srcProfiles, const std::vector<PlainProfile>& dstProfiles,
              const PlainPatternIndex& index, uint32_t K, double tolerance, int32_t minShared,
              const std::vector<uint8_t>* srcImage, const std::vector<uint8_t>* dstImage,
              const std::vector<bool>* skip, uint32_t i, std::vector<SubCandidate>& list) {
    // A skipped source ends with an empty list. Each call writes only its own source's list, so
    // parallel calls for different indexes never share data.
    list.clear();
    if (flagged(skip, i)) return;
    const PlainProfile& src = srcProfiles[i];
    // Counts, for each destination index, how many of the source's distinct patterns it also has.
    // Because both sides use distinct sets, a repeated pattern never counts twice.
    std::unordered_map<uint32_t, int32_t> shared;
    for (const std::string& pattern : src.distinctPatterns) {
        auto hit = index.find(pattern);
        if (hit == index.end()) continue;
        for (uint32_t d : hit->second) ++shared[d];
    }
    const bool withBytes = srcImage != nullptr && dstImage != nullptr;
    const std::size_t ns = src.patterns.size();
    for (const auto& entry : shared) {
        if (entry.second < minShared) continue;
        const PlainProfile& dst = dstProfiles[entry.first];
        const std::size_t nd = dst.patterns.size();
        if (!passesLengthGate(ns, nd, tolerance)) continue;
        const double sim = plainLcsSimilarity(src.patterns, dst.patterns);
        double score = sim;
        // When both images are given, byte likeness makes up 15 percent of the score. Without them
        // the score is the sequence similarity alone.
        if (withBytes) score = 0.85 * sim + 0.15 * byteSimilarity(*srcImage, src.address, *dstImage, dst.address, ns, nd);
        list.push_back(SubCandidate{score, entry.first});
    }
    std::sort(list.begin(), list.end(), candidateBefore);
    if (list.size() > K) list.resize(K);
}

std::vector<uint32_t> addressesOf(const std::vector<PlainProfile>& profiles) {
    std::vector<uint32_t> addresses;
    for (const PlainProfile& p : profiles) addresses.push_back(p.address);
    return addresses;
}

} // namespace

// The distinct set is filled before the vector is moved into the profile. In the other order it
// would be built from an emptied vector.
PlainProfile plainProfile(uint32_t address, uint32_t end, bool hasEnd, std::vector<std::string> patterns) {
    PlainProfile profile;
    profile.address = address;
    profile.end = end;
    profile.hasEnd = hasEnd;
    profile.distinctPatterns.insert(patterns.begin(), patterns.end());
    profile.patterns = std::move(patterns);
    return profile;
}

// Gives one profile per label with this name, in the order of labelsByName. Labels whose range
// yields no patterns are left out, so profile indexes need not line up with that label list.
std::vector<PlainProfile> plainSubProfiles(const Listing& listing, const std::string& name) {
    std::vector<PlainProfile> profiles;
    auto byName = listing.labelsByName.find(name);
    if (byName == listing.labelsByName.end()) return profiles;
    std::vector<std::string> patterns;
    std::vector<uint32_t> addresses;
    for (uint32_t address : byName->second) {
        const LabelInfo& label = listing.labels.at(address);
        rangePatterns(listing, label.address, label.end, label.hasEnd, patterns, addresses);
        if (patterns.empty()) continue;
        profiles.push_back(plainProfile(label.address, label.end, label.hasEnd, patterns));
    }
    return profiles;
}

// For each pattern, lists the indexes of the unflagged profiles that have it. Indexes are in
// ascending order and appear at most once, since only distinct patterns are walked.
PlainPatternIndex plainPatternIndex(const std::vector<PlainProfile>& profiles, const std::vector<bool>* skip) {
    PlainPatternIndex index;
    for (std::size_t j = 0; j < profiles.size(); ++j) {
        if (flagged(skip, j)) continue;
        for (const std::string& pattern : profiles[j].distinctPatterns) index[pattern].push_back(static_cast<uint32_t>(j));
    }
    return index;
}

// Example: a = x y z and b = x z have a common subsequence of length 2, giving 2*2/5 = 0.8. The
// rows are swapped after each pass, so when the loop ends the last row filled is in previous.
double plainLcsSimilarity(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    const std::size_t n = a.size();
    const std::size_t m = b.size();
    if (n == 0 || m == 0) return 0.0;
    std::vector<uint32_t> previous(m + 1, 0);
    std::vector<uint32_t> current(m + 1, 0);
    for (std::size_t i = 1; i <= n; ++i) {
        current[0] = 0;
        for (std::size_t j = 1; j <= m; ++j)
            current[j] = a[i - 1] == b[j - 1] ? previous[j - 1] + 1 : std::max(previous[j], current[j - 1]);
        previous.swap(current);
    }
    const double common = static_cast<double>(previous[m]);
    return 2.0 * common / static_cast<double>(n + m);
}

std::vector<std::vector<SubCandidate>> plainScoreSubCandidates(
    const std::vector<PlainProfile>& srcProfiles, const std::vector<PlainProfile>& dstProfiles,
    const PlainPatternIndex& index, uint32_t K, double tolerance, int32_t minShared,
    const std::vector<uint8_t>* srcImage, const std::vector<uint8_t>* dstImage, const std::vector<bool>* skip,
    uint32_t threads) {
    std::vector<std::vector<SubCandidate>> lists(srcProfiles.size());
    // parallelFor runs scoreOne once per source index. lists is sized beforehand, so no thread
    // ever grows it.
    parallelFor(
        static_cast<uint32_t>(srcProfiles.size()),
        [&](uint32_t i) {
            scoreOne(srcProfiles, dstProfiles, index, K, tolerance, minShared, srcImage, dstImage, skip, i, lists[i]);
        },
        threads);
    return lists;
}

std::unordered_map<uint32_t, SubMatch> plainMatchSubroutines(const std::vector<PlainProfile>& srcProfiles,
                                                             const std::vector<PlainProfile>& dstProfiles,
                                                             const std::vector<uint8_t>& srcImage,
                                                             const std::vector<uint8_t>& dstImage, uint32_t threads) {
    std::unordered_map<uint32_t, SubMatch> matches;
    std::vector<bool> srcUsed(srcProfiles.size(), false);
    std::vector<bool> dstUsed(dstProfiles.size(), false);

    const std::vector<uint32_t> srcAddresses = addressesOf(srcProfiles);
    const std::vector<uint32_t> dstAddresses = addressesOf(dstProfiles);

    const PlainPatternIndex dstIndex = plainPatternIndex(dstProfiles, nullptr);
    // First pass: all destinations, up to 5 candidates each, length tolerance 0.4 and at least 2
    // shared patterns.
    const auto lists1 = plainScoreSubCandidates(srcProfiles, dstProfiles, dstIndex, 5, 0.4, 2, &srcImage, &dstImage,
                                                nullptr, threads);
    assignGreedily(srcAddresses, dstAddresses, lists1, 1, srcUsed, dstUsed, matches);

    // Second pass: destinations already taken are left out of the index and matched sources are
    // skipped. It keeps up to 3 candidates, with a looser tolerance of 0.7 and just 1 shared
    // pattern.
    const PlainPatternIndex freeDstIndex = plainPatternIndex(dstProfiles, &dstUsed);
    const auto lists2 = plainScoreSubCandidates(srcProfiles, dstProfiles, freeDstIndex, 3, 0.7, 1, &srcImage,
                                                &dstImage, &srcUsed, threads);
    assignGreedily(srcAddresses, dstAddresses, lists2, 2, srcUsed, dstUsed, matches);

    // The reverse pass scored on its own: the destinations in the source role, K = 1.
    const PlainPatternIndex srcIndex = plainPatternIndex(srcProfiles, nullptr);
    const auto reverseLists = plainScoreSubCandidates(dstProfiles, srcProfiles, srcIndex, 1, 0.4, 2, &dstImage,
                                                      &srcImage, nullptr, threads);
    std::vector<uint32_t> reverse;
    // Records each destination's best source index, or kNoReverse when it found none. These picks
    // ignore which routines the earlier passes already took.
    for (const std::vector<SubCandidate>& list : reverseLists)
        reverse.push_back(list.empty() ? kNoReverse : list[0].dstIndex);

    // Source lengths are pattern counts. They go to gradeMatches together with both forward lists
    // and the reverse picks.
    std::vector<int32_t> srcLengths;
    for (const PlainProfile& p : srcProfiles) srcLengths.push_back(static_cast<int32_t>(p.patterns.size()));
    gradeMatches(srcAddresses, srcLengths, dstAddresses, lists1, lists2, reverse, matches);
    return matches;
}

} // namespace reference
