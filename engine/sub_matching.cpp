#include "sub_matching.h"

// Skeleton; the matcher follows.
std::vector<SubProfile> buildSubProfiles(const Listing&, const std::string&) { return {}; }
PatternIndex patternIndex(const std::vector<SubProfile>&, const std::vector<bool>*) { return {}; }
double lcsSimilarity(const std::vector<std::string>&, const std::vector<std::string>&) { return 0.0; }
std::vector<std::vector<SubCandidate>> scoreSubCandidates(const std::vector<SubProfile>& srcProfiles,
                                                          const std::vector<SubProfile>&, const PatternIndex&,
                                                          uint32_t, double, int32_t, const std::vector<uint8_t>*,
                                                          const std::vector<uint8_t>*, const std::vector<bool>*,
                                                          uint32_t) {
    return std::vector<std::vector<SubCandidate>>(srcProfiles.size());
}
void scoreOneSubroutine(const SubScoringContext&, uint32_t) {}
void greedyAssign(const std::vector<SubProfile>&, const std::vector<SubProfile>&,
                  const std::vector<std::vector<SubCandidate>>&, int32_t, std::vector<bool>&, std::vector<bool>&,
                  std::unordered_map<uint32_t, SubMatch>&) {}
std::unordered_map<uint32_t, SubMatch> matchSubroutines(const std::vector<SubProfile>&,
                                                        const std::vector<SubProfile>&, const std::vector<uint8_t>&,
                                                        const std::vector<uint8_t>&, uint32_t) {
    return {};
}
std::string matchQualityShort(double, double, int32_t, bool, bool) { return {}; }
