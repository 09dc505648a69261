#include "sub_matching.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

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

} // namespace

std::vector<SubProfile> buildSubProfiles(const Listing& listing, const std::string& name) {
    std::vector<SubProfile> profiles;
    auto byName = listing.labelsByName.find(name);
    if (byName == listing.labelsByName.end()) return profiles;
    std::vector<uint32_t> addresses;
    for (uint32_t address : byName->second) {
        const LabelInfo& label = listing.labels.at(address);
        SubProfile profile;
        rangePatterns(listing, label.address, label.end, label.hasEnd, profile.patterns, addresses);
        if (profile.patterns.empty()) continue;
        profile.address = label.address;
        profile.end = label.end;
        profile.hasEnd = label.hasEnd;
        profile.distinctPatterns.insert(profile.patterns.begin(), profile.patterns.end());
        profiles.push_back(std::move(profile));
    }
    return profiles;
}

PatternIndex patternIndex(const std::vector<SubProfile>& profiles, const std::vector<bool>* skip) {
    PatternIndex index;
    for (std::size_t j = 0; j < profiles.size(); ++j) {
        if (flagged(skip, j)) continue;
        for (const std::string& pattern : profiles[j].distinctPatterns)
            index[pattern].push_back(static_cast<uint32_t>(j));
    }
    return index;
}

double lcsSimilarity(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    const std::size_t n = a.size();
    const std::size_t m = b.size();
    if (n == 0 || m == 0) return 0.0;
    // Two rows of the table are enough: each row reads only the one above.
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

void scoreOneSubroutine(const SubScoringContext& context, uint32_t i) {
    std::vector<SubCandidate>& list = context.lists[i];
    list.clear();
    if (flagged(context.skip, i)) return;
    const SubProfile& src = context.srcProfiles[i];

    std::unordered_map<uint32_t, int32_t> shared;
    for (const std::string& pattern : src.distinctPatterns) {
        auto hit = context.index.find(pattern);
        if (hit == context.index.end()) continue;
        for (uint32_t d : hit->second) ++shared[d];
    }

    const bool withBytes = context.srcImage != nullptr && context.dstImage != nullptr;
    const std::size_t ns = src.patterns.size();
    for (const auto& entry : shared) {
        if (entry.second < context.minShared) continue;
        const SubProfile& dst = context.dstProfiles[entry.first];
        const std::size_t nd = dst.patterns.size();
        if (!passesLengthGate(ns, nd, context.tolerance)) continue;
        const double sim = lcsSimilarity(src.patterns, dst.patterns);
        double score = sim;
        if (withBytes) {
            const double byteSim =
                byteSimilarity(*context.srcImage, src.address, *context.dstImage, dst.address, ns, nd);
            score = 0.85 * sim + 0.15 * byteSim;
        }
        list.push_back(SubCandidate{score, entry.first});
    }
    // Score descending, ties by ascending destination index; the shared counts come
    // from a hash map, so this order is the only one the result may depend on.
    std::sort(list.begin(), list.end(), candidateBefore);
    if (list.size() > context.K) list.resize(context.K);
}

std::vector<std::vector<SubCandidate>> scoreSubCandidates(
    const std::vector<SubProfile>& srcProfiles, const std::vector<SubProfile>& dstProfiles,
    const PatternIndex& index, uint32_t K, double tolerance, int32_t minShared,
    const std::vector<uint8_t>* srcImage, const std::vector<uint8_t>* dstImage,
    const std::vector<bool>* skip, uint32_t threads) {
    std::vector<std::vector<SubCandidate>> lists(srcProfiles.size());
    const SubScoringContext context{srcProfiles, dstProfiles, index,    K,    tolerance,
                                    minShared,   srcImage,    dstImage, skip, lists};
    parallelFor(
        static_cast<uint32_t>(srcProfiles.size()), [&context](uint32_t i) { scoreOneSubroutine(context, i); },
        threads);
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

std::unordered_map<uint32_t, SubMatch> matchSubroutines(const std::vector<SubProfile>& srcProfiles,
                                                        const std::vector<SubProfile>& dstProfiles,
                                                        const std::vector<uint8_t>& srcImage,
                                                        const std::vector<uint8_t>& dstImage, uint32_t threads) {
    std::unordered_map<uint32_t, SubMatch> matches;
    std::vector<bool> srcUsed(srcProfiles.size(), false);
    std::vector<bool> dstUsed(dstProfiles.size(), false);

    // Pass 1, strict.
    const PatternIndex dstIndex = patternIndex(dstProfiles, nullptr);
    const auto lists1 =
        scoreSubCandidates(srcProfiles, dstProfiles, dstIndex, 5, 0.4, 2, &srcImage, &dstImage, nullptr, threads);
    greedyAssign(srcProfiles, dstProfiles, lists1, 1, srcUsed, dstUsed, matches);

    // Pass 2, relaxed fill over what pass 1 left on both sides.
    const PatternIndex freeDstIndex = patternIndex(dstProfiles, &dstUsed);
    const auto lists2 = scoreSubCandidates(srcProfiles, dstProfiles, freeDstIndex, 3, 0.7, 1, &srcImage, &dstImage,
                                           &srcUsed, threads);
    greedyAssign(srcProfiles, dstProfiles, lists2, 2, srcUsed, dstUsed, matches);

    // Pass 3, reverse: the best source routine of every destination routine.
    const PatternIndex srcIndex = patternIndex(srcProfiles, nullptr);
    const auto reverse =
        scoreSubCandidates(dstProfiles, srcProfiles, srcIndex, 1, 0.4, 2, &dstImage, &srcImage, nullptr, threads);

    fillMarginsAndLengths(srcProfiles, lists1, 1, matches);
    fillMarginsAndLengths(srcProfiles, lists2, 2, matches);

    for (std::size_t s = 0; s < srcProfiles.size(); ++s) {
        auto it = matches.find(srcProfiles[s].address);
        if (it == matches.end()) continue;
        SubMatch& match = it->second;
        const std::size_t d = profileIndexOf(dstProfiles, match.dstAddress);
        match.mutualBest = d < reverse.size() && !reverse[d].empty() && reverse[d][0].dstIndex == s;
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
