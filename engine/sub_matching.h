#pragma once
// Pairs the "Sub" routines of two listings by their instruction patterns.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "listing.h"
#include "records.h"

// One routine prepared for matching.
struct SubProfile {
    uint32_t address = 0;
    uint32_t end = 0;
    bool hasEnd = false;
    std::vector<std::string> patterns;  // never empty
    std::unordered_set<std::string> distinctPatterns;
};

// One scored destination routine for one source routine.
struct SubCandidate {
    double score = 0.0;
    uint32_t dstIndex = 0;  // profile index of the destination routine
};

using PatternIndex = std::unordered_map<std::string, std::vector<uint32_t>>;

// Profiles of every label of the given name whose range holds an instruction, ascending.
std::vector<SubProfile> buildSubProfiles(const Listing& listing, const std::string& name);
// Pattern -> ascending profile indices; profiles flagged in skip (when given) are left out.
PatternIndex patternIndex(const std::vector<SubProfile>& profiles, const std::vector<bool>* skip);
// 2 * LCS / (|a| + |b|), 0 when either is empty.
double lcsSimilarity(const std::vector<std::string>& a, const std::vector<std::string>& b);

// Everything one scoring loop reads, and the lists it writes (one per source profile).
struct SubScoringContext {
    const std::vector<SubProfile>& srcProfiles;
    const std::vector<SubProfile>& dstProfiles;
    const PatternIndex& index;
    uint32_t K;
    double tolerance;
    int32_t minShared;
    const std::vector<uint8_t>* srcImage;  // nullptr turns the byte comparison off
    const std::vector<uint8_t>* dstImage;
    const std::vector<bool>* skip;          // flags over srcProfiles, or nullptr
    std::vector<std::vector<SubCandidate>>& lists;
};

// Candidate lists of every source profile, scored on parallelFor with the given thread count.
std::vector<std::vector<SubCandidate>> scoreSubCandidates(
    const std::vector<SubProfile>& srcProfiles, const std::vector<SubProfile>& dstProfiles,
    const PatternIndex& index, uint32_t K, double tolerance, int32_t minShared,
    const std::vector<uint8_t>* srcImage, const std::vector<uint8_t>* dstImage,
    const std::vector<bool>* skip, uint32_t threads = 0);
// Loop body: computes and stores the list of source profile i.
void scoreOneSubroutine(const SubScoringContext& context, uint32_t i);
void greedyAssign(const std::vector<SubProfile>& srcProfiles, const std::vector<SubProfile>& dstProfiles,
                  const std::vector<std::vector<SubCandidate>>& lists, int32_t pass,
                  std::vector<bool>& srcUsed, std::vector<bool>& dstUsed,
                  std::unordered_map<uint32_t, SubMatch>& matches);
std::unordered_map<uint32_t, SubMatch> matchSubroutines(const std::vector<SubProfile>& srcProfiles,
                                                        const std::vector<SubProfile>& dstProfiles,
                                                        const std::vector<uint8_t>& srcImage,
                                                        const std::vector<uint8_t>& dstImage,
                                                        uint32_t threads = 0);
// score >= 0.55 and (margin >= 0.08 and length >= 6, or mutual best).
bool passesTrustGate(double score, double margin, int32_t length, bool mutualBest);
// "score=0.91 margin=0.12 len=14 mutual=yes -> TRUSTED"
std::string matchQualityShort(double score, double margin, int32_t length, bool mutualBest, bool trusted);
