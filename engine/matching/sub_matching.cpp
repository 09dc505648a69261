/*
 * Pairs the subroutines of a source listing with those of a destination listing. Each routine
 * becomes a SubProfile of interned line-pattern ids plus their sorted distinct set, and ids
 * compare across profiles only when one PatternTable interned them all. matchSubroutines scores
 * with strict parameters and assigns greedily, then rescores only the sources and destinations
 * still free with relaxed ones, the srcUsed and dstUsed flags carrying over between the passes.
 * gradeMatches then records margin and length, marks a match mutual when the destination's best
 * source from pass 1 is that same source, and applies the trust gate.
 */
#include "matching/sub_matching.h"

#include <algorithm>

#include "listing/instruction_patterns.h"
#include "listing/listing_queries.h"
#include "matching/lcs_bits.h"
#include "matching/sub_scoring.h"
#include "support/number_text.h"

namespace {

// Updates only matches made in the given pass, so pass-1 matches take their margin from the pass-1
// lists and pass-2 matches from the pass-2 lists. With scores 0.9 and 0.7 first in a list the
// margin is 0.2; a list with one candidate at 0.6 gives 0.6.
void fillMarginsAndLengths(const std::vector<uint32_t>& srcAddresses, const std::vector<int32_t>& srcLengths,
                           const std::vector<std::vector<SubCandidate>>& lists, int32_t pass,
                           std::unordered_map<uint32_t, SubMatch>& matches) {
    // Index s names the same source in srcAddresses, srcLengths and lists.
    for (std::size_t s = 0; s < srcAddresses.size(); ++s) {
        auto it = matches.find(srcAddresses[s]);
        if (it == matches.end() || it->second.pass != pass) continue;
        const std::vector<SubCandidate>& list = lists[s];
        if (list.empty()) continue;  // cannot happen for a pair this pass made
        // The gap between the source's own two best, whichever one it was given.
        it->second.margin = list.size() >= 2 ? list[0].score - list[1].score : list[0].score;
        it->second.length = srcLengths[s];
    }
}

// Keeps profile order, so a source or destination index into the candidate lists is also an index
// here.
std::vector<uint32_t> addressesOf(const std::vector<SubProfile>& profiles) {
    std::vector<uint32_t> addresses;
    addresses.reserve(profiles.size());
    for (const SubProfile& p : profiles) addresses.push_back(p.address);
    return addresses;
}

} // namespace

bool flaggedProfile(const std::vector<bool>* flags, std::size_t i) {
    // A null flag vector, or an index past its end, counts as not flagged.
    return flags != nullptr && i < flags->size() && (*flags)[i];
}

// One past the highest pattern id of the profiles.
uint32_t patternLimit(const std::vector<SubProfile>& profiles) {
    // distinctPatterns is sorted ascending, so back() is its largest id: distinct {2, 9} gives 10.
    // Profiles without patterns add nothing; no profiles give 0.
    uint32_t limit = 0;
    for (const SubProfile& p : profiles)
        if (!p.distinctPatterns.empty()) limit = std::max(limit, p.distinctPatterns.back() + 1);
    return limit;
}

uint32_t internPattern(PatternTable& table, const std::string& pattern) {
    auto found = table.ids.find(pattern);
    if (found != table.ids.end()) return found->second;
    // New ids are the table size before insertion, so they run 0, 1, 2 in order of first
    // appearance and a repeated pattern returns its first id.
    const uint32_t id = static_cast<uint32_t>(table.ids.size());
    table.ids.emplace(pattern, id);
    return id;
}

void rangePatternIds(const Listing& listing, uint32_t start, uint32_t end, bool hasEnd, PatternTable& table,
                     std::vector<uint32_t>& ids, std::vector<uint32_t>& addresses) {
    // Cleared first so the caller can reuse the vectors; ids[k] and addresses[k] describe the same
    // line of the span.
    ids.clear();
    addresses.clear();
    const auto span = rangeLineSpan(listing, start, end, hasEnd);
    ids.reserve(span.second - span.first);
    addresses.reserve(span.second - span.first);
    forEachSpanPattern(listing, span, [&](const std::string& pattern, uint32_t address) {
        ids.push_back(internPattern(table, pattern));
        addresses.push_back(address);
    });
}

SubProfile makeSubProfile(uint32_t address, uint32_t end, bool hasEnd, std::vector<uint32_t> patterns) {
    SubProfile profile;
    profile.address = address;
    profile.end = end;
    profile.hasEnd = hasEnd;
    // Copied, then sorted and deduplicated: patterns {4, 1, 4, 2} give distinct {1, 2, 4}, while
    // patterns keeps the line order with repeats.
    profile.distinctPatterns = patterns;
    std::sort(profile.distinctPatterns.begin(), profile.distinctPatterns.end());
    profile.distinctPatterns.erase(std::unique(profile.distinctPatterns.begin(), profile.distinctPatterns.end()),
                                   profile.distinctPatterns.end());
    // Moved only after the copy above; moving first would build distinctPatterns from a moved-from
    // vector.
    profile.patterns = std::move(patterns);
    return profile;
}

std::vector<SubProfile> buildSubProfiles(const Listing& listing, const std::string& name, PatternTable& table) {
    std::vector<SubProfile> profiles;
    auto byName = listing.labelsByName.find(name);
    // An unknown name gives no profiles.
    if (byName == listing.labelsByName.end()) return profiles;
    profiles.reserve(byName->second.size());
    for (uint32_t address : byName->second) {
        const LabelInfo& label = listing.labels.at(address);
        const auto span = rangeLineSpan(listing, label.address, label.end, label.hasEnd);
        // Labels whose span holds no lines are skipped, so there can be fewer profiles than
        // addresses under the name.
        if (span.second <= span.first) continue;
        std::vector<uint32_t> ids;
        ids.reserve(span.second - span.first);
        forEachSpanPattern(listing, span,
                           [&](const std::string& pattern, uint32_t) { ids.push_back(internPattern(table, pattern)); });
        profiles.push_back(makeSubProfile(label.address, label.end, label.hasEnd, std::move(ids)));
    }
    return profiles;
}

PatternIndex patternIndex(const std::vector<SubProfile>& profiles, const std::vector<bool>* skip) {
    // Sized one past the highest id seen in these profiles; each entry lists the indices of the
    // profiles containing that pattern, each once since distinctPatterns has no repeats, and
    // flagged profiles are left out.
    PatternIndex index(patternLimit(profiles));
    for (std::size_t j = 0; j < profiles.size(); ++j) {
        if (flaggedProfile(skip, j)) continue;
        for (uint32_t pattern : profiles[j].distinctPatterns) index[pattern].push_back(static_cast<uint32_t>(j));
    }
    return index;
}

double lcsSimilarity(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    const std::size_t n = a.size();
    const std::size_t m = b.size();
    if (n == 0 || m == 0) return 0.0;
    const double common = static_cast<double>(lcsLength(a, b));
    // Twice the common length over the total length, in 0 to 1: a = {1, 2, 3} and b = {1, 3, 4, 5}
    // share 2, giving 4 / 7, about 0.571. Either side empty gives 0.
    return 2.0 * common / static_cast<double>(n + m);
}

double lcsSimilarity(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    // A fresh table per call, so strings become ids comparable only within this comparison.
    PatternTable table;
    std::vector<uint32_t> ia;
    std::vector<uint32_t> ib;
    ia.reserve(a.size());
    ib.reserve(b.size());
    for (const std::string& pattern : a) ia.push_back(internPattern(table, pattern));
    for (const std::string& pattern : b) ib.push_back(internPattern(table, pattern));
    return lcsSimilarity(ia, ib);
}

std::vector<std::vector<SubCandidate>> scoreSubCandidates(
    const std::vector<SubProfile>& srcProfiles, const std::vector<SubProfile>& dstProfiles,
    const PatternIndex& index, uint32_t K, double tolerance, int32_t minShared,
    const std::vector<uint8_t>* srcImage, const std::vector<uint8_t>* dstImage,
    const std::vector<bool>* skip, uint32_t threads, SubScoringCounts* counts) {
    // Passes no reverse output; the lists come back indexed by source.
    std::vector<std::vector<SubCandidate>> lists;
    runSubScoring(srcProfiles, dstProfiles, index, K, tolerance, minShared, srcImage, dstImage, skip, threads, lists,
                  nullptr, counts);
    return lists;
}

void greedyAssign(const std::vector<SubProfile>& srcProfiles, const std::vector<SubProfile>& dstProfiles,
                  const std::vector<std::vector<SubCandidate>>& lists, int32_t pass,
                  std::vector<bool>& srcUsed, std::vector<bool>& dstUsed,
                  std::unordered_map<uint32_t, SubMatch>& matches) {
    assignGreedily(addressesOf(srcProfiles), addressesOf(dstProfiles), lists, pass, srcUsed, dstUsed, matches);
}

void assignGreedily(const std::vector<uint32_t>& srcAddresses, const std::vector<uint32_t>& dstAddresses,
                    const std::vector<std::vector<SubCandidate>>& lists, int32_t pass, std::vector<bool>& srcUsed,
                    std::vector<bool>& dstUsed, std::unordered_map<uint32_t, SubMatch>& matches) {
    struct Entry {
        double score;
        uint32_t src;
        uint32_t dst;
    };
    std::vector<Entry> entries;
    // Every candidate of every source becomes one entry, so a destination may appear under many
    // sources.
    for (std::size_t s = 0; s < lists.size(); ++s)
        for (const SubCandidate& c : lists[s]) entries.push_back(Entry{c.score, static_cast<uint32_t>(s), c.dstIndex});
    // Score descending; equal scores by ascending destination index, then ascending
    // source index. Every (source, destination) pair is listed once, so this is a total order.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.score != b.score) return a.score > b.score;
        if (a.dst != b.dst) return a.dst < b.dst;
        return a.src < b.src;
    });
    // Taking a pair only when both sides are free gives each source and destination at most one
    // match, this pass's or an earlier one's. With (s0, d0, 0.9), (s1, d0, 0.8), (s1, d1, 0.7): s0
    // gets d0, the second entry is skipped, s1 gets d1.
    for (const Entry& e : entries) {
        if (srcUsed[e.src] || dstUsed[e.dst]) continue;
        srcUsed[e.src] = true;
        dstUsed[e.dst] = true;
        SubMatch match;
        match.dstAddress = dstAddresses[e.dst];
        match.score = e.score;
        match.pass = pass;
        matches[srcAddresses[e.src]] = match;
    }
}

void gradeMatches(const std::vector<uint32_t>& srcAddresses, const std::vector<int32_t>& srcLengths,
                  const std::vector<uint32_t>& dstAddresses, const std::vector<std::vector<SubCandidate>>& lists1,
                  const std::vector<std::vector<SubCandidate>>& lists2, const std::vector<uint32_t>& reverse,
                  std::unordered_map<uint32_t, SubMatch>& matches) {
    // Each fill touches only its own pass's matches, so the two calls do not overwrite each other.
    fillMarginsAndLengths(srcAddresses, srcLengths, lists1, 1, matches);
    fillMarginsAndLengths(srcAddresses, srcLengths, lists2, 2, matches);
    for (std::size_t s = 0; s < srcAddresses.size(); ++s) {
        auto it = matches.find(srcAddresses[s]);
        if (it == matches.end()) continue;
        SubMatch& match = it->second;
        // A binary search, so dstAddresses must ascend; an address not found leaves mutualBest
        // false.
        auto d = std::lower_bound(dstAddresses.begin(), dstAddresses.end(), match.dstAddress);
        const std::size_t di = static_cast<std::size_t>(d - dstAddresses.begin());
        // reverse comes from pass-1 scoring, so a pass-2 match is mutual only if its destination's
        // pass-1 best source is this same source.
        match.mutualBest = d != dstAddresses.end() && *d == match.dstAddress && di < reverse.size() && reverse[di] == s;
        match.trusted = passesTrustGate(match.score, match.margin, match.length, match.mutualBest);
    }
}

std::vector<uint32_t> reverseBestSources(const std::vector<SubProfile>& srcProfiles,
                                         const std::vector<SubProfile>& dstProfiles,
                                         const std::vector<uint8_t>& srcImage, const std::vector<uint8_t>& dstImage,
                                         uint32_t threads) {
    std::vector<std::vector<SubCandidate>> lists;
    std::vector<uint32_t> reverse;
    // The same index and parameters as pass 1 in matchSubroutines; the lists are dropped and only
    // the best source per destination is kept.
    runSubScoring(srcProfiles, dstProfiles, patternIndex(dstProfiles, nullptr), 5, 0.4, 2, &srcImage, &dstImage,
                  nullptr, threads, lists, &reverse, nullptr);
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
    std::vector<std::vector<SubCandidate>> lists1;
    std::vector<uint32_t> reverse;
    runSubScoring(srcProfiles, dstProfiles, dstIndex, 5, 0.4, 2, &srcImage, &dstImage, nullptr, threads, lists1,
                  &reverse, counts ? &counts->strict : nullptr);
    const std::vector<uint32_t> srcAddresses = addressesOf(srcProfiles);
    const std::vector<uint32_t> dstAddresses = addressesOf(dstProfiles);
    assignGreedily(srcAddresses, dstAddresses, lists1, 1, srcUsed, dstUsed, matches);

    // Pass 2, relaxed fill over what pass 1 left on both sides.
    const PatternIndex freeDstIndex = patternIndex(dstProfiles, &dstUsed);
    const auto lists2 = scoreSubCandidates(srcProfiles, dstProfiles, freeDstIndex, 3, 0.7, 1, &srcImage, &dstImage,
                                           &srcUsed, threads, counts ? &counts->relaxed : nullptr);
    assignGreedily(srcAddresses, dstAddresses, lists2, 2, srcUsed, dstUsed, matches);

    std::vector<int32_t> srcLengths;
    srcLengths.reserve(srcProfiles.size());
    // The length is the pattern count with repeats, which the trust gate needs to be at least 6
    // for a margin-based match.
    for (const SubProfile& p : srcProfiles) srcLengths.push_back(static_cast<int32_t>(p.patterns.size()));
    gradeMatches(srcAddresses, srcLengths, dstAddresses, lists1, lists2, reverse, matches);
    return matches;
}

bool passesTrustGate(double score, double margin, int32_t length, bool mutualBest) {
    // Score 0.6, margin 0.1, length 8 passes; score 0.6, margin 0.02, length 10 passes only if
    // mutual; a score below 0.55 never passes.
    return score >= 0.55 && ((margin >= 0.08 && length >= 6) || mutualBest);
}

std::string matchQualityShort(double score, double margin, int32_t length, bool mutualBest, bool trusted) {
    // Score and margin go through formatFixed2, the length as a plain integer, then the mutual
    // flag and the trust verdict.
    return "score=" + formatFixed2(score) + " margin=" + formatFixed2(margin) + " len=" + std::to_string(length) +
           " mutual=" + (mutualBest ? "yes" : "no") + " -> " + (trusted ? "TRUSTED" : "not trusted");
}
