#pragma once
// Subroutine matching in its plain form: patterns compared as strings, shared
// counts in a hash map per routine, the two-row table of the longest common
// subsequence, and the reverse pass scored on its own. The assignment and the
// grading of the pairs are the engine's own. The fast matching of the engine must
// give exactly the same matches.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "listing/listing.h"
#include "matching/sub_matching.h"
#include "model/records.h"

namespace reference {

struct PlainProfile {
    uint32_t address = 0;
    uint32_t end = 0;
    bool hasEnd = false;
    std::vector<std::string> patterns;
    std::unordered_set<std::string> distinctPatterns;
};

using PlainPatternIndex = std::unordered_map<std::string, std::vector<uint32_t>>;

PlainProfile plainProfile(uint32_t address, uint32_t end, bool hasEnd, std::vector<std::string> patterns);
std::vector<PlainProfile> plainSubProfiles(const Listing& listing, const std::string& name);
PlainPatternIndex plainPatternIndex(const std::vector<PlainProfile>& profiles, const std::vector<bool>* skip);
// 2 * L / (n + m) with L from the table recurrence, kept in two rows.
double plainLcsSimilarity(const std::vector<std::string>& a, const std::vector<std::string>& b);
std::vector<std::vector<SubCandidate>> plainScoreSubCandidates(
    const std::vector<PlainProfile>& srcProfiles, const std::vector<PlainProfile>& dstProfiles,
    const PlainPatternIndex& index, uint32_t K, double tolerance, int32_t minShared,
    const std::vector<uint8_t>* srcImage, const std::vector<uint8_t>* dstImage, const std::vector<bool>* skip,
    uint32_t threads);
std::unordered_map<uint32_t, SubMatch> plainMatchSubroutines(const std::vector<PlainProfile>& srcProfiles,
                                                             const std::vector<PlainProfile>& dstProfiles,
                                                             const std::vector<uint8_t>& srcImage,
                                                             const std::vector<uint8_t>& dstImage, uint32_t threads);

} // namespace reference
