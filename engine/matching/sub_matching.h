#pragma once
// Pairs the "Sub" routines of two listings by their instruction patterns.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "listing/listing.h"
#include "model/records.h"

// Dense ids of pattern strings, shared by both listings of one port, so that
// routines are compared as sequences of integers.
struct PatternTable {
    std::unordered_map<std::string, uint32_t> ids;  // pattern -> id, ids in order of first appearance
};

// The id of a pattern, a new one when the table has not seen it yet.
uint32_t internPattern(PatternTable& table, const std::string& pattern);

// The pattern ids and addresses of the instructions of one address range, as
// rangePatterns gives the patterns; both outputs are cleared first.
void rangePatternIds(const Listing& listing, uint32_t start, uint32_t end, bool hasEnd, PatternTable& table,
                     std::vector<uint32_t>& ids, std::vector<uint32_t>& addresses);

// One routine prepared for matching.
struct SubProfile {
    uint32_t address = 0;
    uint32_t end = 0;
    bool hasEnd = false;
    std::vector<uint32_t> patterns;          // pattern ids, one per instruction; never empty
    std::vector<uint32_t> distinctPatterns;  // each id of patterns once, ascending
};

// One scored destination routine for one source routine.
struct SubCandidate {
    double score = 0.0;
    uint32_t dstIndex = 0;  // profile index of the destination routine
};

// Pattern id -> ascending indices of the profiles that hold it.
using PatternIndex = std::vector<std::vector<uint32_t>>;

// A profile of the given pattern ids (distinctPatterns derived from them).
SubProfile makeSubProfile(uint32_t address, uint32_t end, bool hasEnd, std::vector<uint32_t> patterns);
// Profiles of every label of the given name whose range holds an instruction, ascending.
std::vector<SubProfile> buildSubProfiles(const Listing& listing, const std::string& name, PatternTable& table);
// A profile's flag in an optional list of flags by profile index (a missing list or entry is clear).
bool flaggedProfile(const std::vector<bool>* flags, std::size_t i);
// One past the highest pattern id of the profiles.
uint32_t patternLimit(const std::vector<SubProfile>& profiles);
// Profiles flagged in skip (when given) are left out.
PatternIndex patternIndex(const std::vector<SubProfile>& profiles, const std::vector<bool>* skip);
// 2 * LCS / (|a| + |b|), 0 when either is empty.
double lcsSimilarity(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b);
double lcsSimilarity(const std::vector<std::string>& a, const std::vector<std::string>& b);

// How much exact work a scoring loop did: pairs that passed the shared-pattern
// and length filters, and of those, the ones whose LCS was computed (all of
// them: no bound is sharp enough to skip any).
struct SubScoringCounts {
    uint64_t examined = 0;
    uint64_t compared = 0;
};

constexpr uint32_t kNoReverse = 0xFFFFFFFFu;

// Candidate lists of every source profile, scored on parallelFor with the given thread count.
std::vector<std::vector<SubCandidate>> scoreSubCandidates(
    const std::vector<SubProfile>& srcProfiles, const std::vector<SubProfile>& dstProfiles,
    const PatternIndex& index, uint32_t K, double tolerance, int32_t minShared,
    const std::vector<uint8_t>* srcImage, const std::vector<uint8_t>* dstImage,
    const std::vector<bool>* skip, uint32_t threads = 0, SubScoringCounts* counts = nullptr);
void greedyAssign(const std::vector<SubProfile>& srcProfiles, const std::vector<SubProfile>& dstProfiles,
                  const std::vector<std::vector<SubCandidate>>& lists, int32_t pass,
                  std::vector<bool>& srcUsed, std::vector<bool>& dstUsed,
                  std::unordered_map<uint32_t, SubMatch>& matches);

// greedyAssign over the profiles' addresses, as two ascending lists.
void assignGreedily(const std::vector<uint32_t>& srcAddresses, const std::vector<uint32_t>& dstAddresses,
                    const std::vector<std::vector<SubCandidate>>& lists, int32_t pass, std::vector<bool>& srcUsed,
                    std::vector<bool>& dstUsed, std::unordered_map<uint32_t, SubMatch>& matches);
// The closing steps of matching: each record's margin and length from the lists of
// the pass that made it, then mutual best (reverse[d]: the best source of
// destination d, or kNoReverse) and the trust gate.
void gradeMatches(const std::vector<uint32_t>& srcAddresses, const std::vector<int32_t>& srcLengths,
                  const std::vector<uint32_t>& dstAddresses, const std::vector<std::vector<SubCandidate>>& lists1,
                  const std::vector<std::vector<SubCandidate>>& lists2, const std::vector<uint32_t>& reverse,
                  std::unordered_map<uint32_t, SubMatch>& matches);

// Exact work of each pass of one matching.
struct SubMatchingCounts {
    SubScoringCounts strict;   // pass 1, which also yields the reverse pass
    SubScoringCounts relaxed;  // pass 2
};

std::unordered_map<uint32_t, SubMatch> matchSubroutines(const std::vector<SubProfile>& srcProfiles,
                                                        const std::vector<SubProfile>& dstProfiles,
                                                        const std::vector<uint8_t>& srcImage,
                                                        const std::vector<uint8_t>& dstImage,
                                                        uint32_t threads = 0, SubMatchingCounts* counts = nullptr);
// The reverse pass on its own, as pass 1 yields it: for every destination profile,
// the best source profile (score descending, then ascending source index), or
// kNoReverse. Equal to scoreSubCandidates with the roles swapped and K = 1.
std::vector<uint32_t> reverseBestSources(const std::vector<SubProfile>& srcProfiles,
                                         const std::vector<SubProfile>& dstProfiles,
                                         const std::vector<uint8_t>& srcImage, const std::vector<uint8_t>& dstImage,
                                         uint32_t threads = 0);
// score >= 0.55 and (margin >= 0.08 and length >= 6, or mutual best).
bool passesTrustGate(double score, double margin, int32_t length, bool mutualBest);
// "score=0.91 margin=0.12 len=14 mutual=yes -> TRUSTED"
std::string matchQualityShort(double score, double margin, int32_t length, bool mutualBest, bool trusted);
